/*
 * Chooses the vector path once, while the program loads. `KORVELLE_VECTOR_PATH=sse2` forces SSE2;
 * otherwise the path is AVX2 where the processor reports it. The choice sits in an atomic that the
 * audio thread reads and tests can replace. Processor checks are cached in local statics, so each
 * query runs once; off x86 both report false.
 */
#include "engine/render/VectorPath.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

bool processorHasAvx2() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool hasAvx2 = __builtin_cpu_supports ("avx2");
    return hasAvx2;
#else
    return false;
#endif
}

bool processorHasAvx512() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool hasAvx512 = __builtin_cpu_supports ("avx512f");
    return hasAvx512;
#else
    return false;
#endif
}

namespace
{
VectorPath pathAtStart() noexcept
{
    const char* wanted = std::getenv ("KORVELLE_VECTOR_PATH");
    // Any other value of the variable, or none, leaves the automatic choice.
    if (wanted != nullptr && std::strcmp (wanted, "sse2") == 0)
        return VectorPath::sse2;
    return processorHasAvx2() ? VectorPath::avx2 : VectorPath::sse2;
}

// Decided while the program or module loads, so the audio thread only reads it.
std::atomic<VectorPath> activePath { pathAtStart() };
} // namespace

VectorPath activeVectorPath() noexcept
{
    return activePath.load (std::memory_order_relaxed);
}

VectorPath forceVectorPath (VectorPath wanted) noexcept
{
    // A request for AVX2 on a processor without it falls back to SSE2, so the returned path can
    // differ from `wanted`.
    const auto path = (wanted == VectorPath::avx2 && ! processorHasAvx2()) ? VectorPath::sse2 : wanted;
    activePath.store (path, std::memory_order_relaxed);
    return path;
}
