// Reading a whole file that comes from outside, without blocking on special
// files and without reading more than a limit.
#pragma once

#include <juce_core/juce_core.h>

enum class LimitedFileRead
{
    read,
    notARegularFile, // missing, a folder, a pipe, a device or a socket
    unreadable,      // cannot be opened or read, or is over the limit
};

struct LimitedFileContents
{
    LimitedFileRead result = LimitedFileRead::unreadable;
    juce::MemoryBlock bytes;
    juce::String failure; // why an unreadable file was not read, to show the user
};

// The file's bytes when it is a regular file (symbolic links followed) of at
// most maxBytes. A pipe would block the read until a writer appears, and a
// device may never end, so the type is checked before opening, the file is
// opened without blocking, and the type is checked again on what was opened.
LimitedFileContents readLimitedRegularFile (const juce::File& file, juce::int64 maxBytes);
