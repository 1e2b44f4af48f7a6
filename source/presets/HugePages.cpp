/*
 * On Linux, advises the kernel to back the 2 MiB-aligned stretch inside a buffer with huge pages.
 * On other systems it does nothing.
 */
#include "presets/HugePages.h"

#include <juce_core/juce_core.h>

#include <cstdint>

#if JUCE_LINUX
 #include <sys/mman.h>
#endif

void preferHugePages (void* data, size_t sizeInBytes)
{
   #if JUCE_LINUX
    constexpr std::uintptr_t hugePage = 2 * 1024 * 1024;
    // The start rounds up and the end rounds down, so only whole huge pages inside the block are
    // advised.
    const auto start = (reinterpret_cast<std::uintptr_t> (data) + hugePage - 1) & ~(hugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t> (data) + sizeInBytes) & ~(hugePage - 1);
    if (end > start)
        ::madvise (reinterpret_cast<void*> (start), end - start, MADV_HUGEPAGE);
   #else
    juce::ignoreUnused (data, sizeInBytes);
   #endif
}
