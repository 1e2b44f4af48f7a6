// Whole-file reads of regular files only, bounded in size.
#include "presets/LimitedFileReading.h"

#include "presets/HugePages.h"

namespace
{
LimitedFileContents tooLarge (juce::int64 maxBytes)
{
    LimitedFileContents contents;
    contents.failure = "larger than " + (maxBytes % (1 << 20) == 0 ? juce::String (maxBytes >> 20) + " MiB"
                                                                  : juce::String (maxBytes) + " bytes");
    return contents;
}
} // namespace

#if JUCE_WINDOWS
LimitedFileContents readLimitedRegularFile (const juce::File& file, juce::int64 maxBytes)
{
    LimitedFileContents contents;

    if (! file.existsAsFile())
    {
        contents.result = LimitedFileRead::notARegularFile;
        return contents;
    }

    juce::FileInputStream in (file);
    if (! in.openedOk())
    {
        contents.failure = in.getStatus().getErrorMessage();
        return contents;
    }

    if (in.getTotalLength() > maxBytes)
        return tooLarge (maxBytes);

    in.readIntoMemoryBlock (contents.bytes, maxBytes + 1);
    if (static_cast<juce::int64> (contents.bytes.getSize()) > maxBytes)
        return tooLarge (maxBytes);

    contents.result = LimitedFileRead::read;
    return contents;
}
#else
 #include <cerrno>
 #include <cstring>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>

namespace
{
struct ScopedDescriptor
{
    explicit ScopedDescriptor (int d) : descriptor (d) {}
    ~ScopedDescriptor()
    {
        if (descriptor >= 0)
            ::close (descriptor);
    }
    ScopedDescriptor (const ScopedDescriptor&) = delete;
    ScopedDescriptor& operator= (const ScopedDescriptor&) = delete;

    const int descriptor;
};

// Reads to the end or past maxBytes; false on a read error. Room for the
// expected size is made first: grown as it fills, the block would be copied
// again and again (by at most 1 MiB a step), and a 16 MiB file copied some
// 130 MB.
bool readAtMost (int descriptor, juce::int64 maxBytes, juce::int64 expectedBytes, juce::MemoryBlock& bytes)
{
    bytes.ensureSize (static_cast<size_t> (juce::jlimit (juce::int64 { 0 }, maxBytes, expectedBytes) + 1));
    preferHugePages (bytes.getData(), bytes.getSize());
    juce::MemoryOutputStream out (bytes, false);
    char buffer[65536];

    while (static_cast<juce::int64> (out.getDataSize()) <= maxBytes)
    {
        const auto count = ::read (descriptor, buffer, sizeof (buffer));

        if (count == 0)
            return true;

        if (count < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }

        out.write (buffer, static_cast<size_t> (count));
    }

    return true;
}
} // namespace

LimitedFileContents readLimitedRegularFile (const juce::File& file, juce::int64 maxBytes)
{
    LimitedFileContents contents;
    const auto path = file.getFullPathName();
    struct stat info {};

    if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
    {
        contents.result = LimitedFileRead::notARegularFile;
        return contents;
    }

    if (info.st_size > maxBytes)
        return tooLarge (maxBytes);

    // The path may have been replaced since the check: O_NONBLOCK keeps the
    // open from waiting on a pipe, and fstat looks at what was really opened.
    const ScopedDescriptor opened (::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (opened.descriptor < 0)
    {
        contents.failure = std::strerror (errno);
        return contents;
    }

    if (::fstat (opened.descriptor, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        contents.result = LimitedFileRead::notARegularFile;
        return contents;
    }

    if (info.st_size > maxBytes)
        return tooLarge (maxBytes);

    if (! readAtMost (opened.descriptor, maxBytes, info.st_size, contents.bytes))
    {
        contents.failure = std::strerror (errno);
        return contents;
    }

    if (static_cast<juce::int64> (contents.bytes.getSize()) > maxBytes)
        return tooLarge (maxBytes);

    contents.result = LimitedFileRead::read;
    return contents;
}
#endif
