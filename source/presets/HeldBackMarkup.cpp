#include "presets/HeldBackMarkup.h"

#include <cstring>
#include <string_view>

namespace
{
// An XML declaration at the very start that ends within the first `within`
// bytes: the only "<?" allowed, since it is over before any chunk ends.
bool isShortDeclarationAt (const char* text, size_t open, size_t sizeInBytes, size_t within)
{
    if (open != 0)
        return false;

    const std::string_view start (text, sizeInBytes < within ? sizeInBytes : within);
    return start.find ("?>", 2) != std::string_view::npos;
}
} // namespace

bool markupHeldBackStaysWithin (const char* text, size_t sizeInBytes, size_t chunkBytes, size_t limitBytes)
{
    if (sizeInBytes <= chunkBytes)
        return true; // one chunk, the last

    if (chunkBytes == 0)
        return false;

    bool anyOpen = false;
    size_t lastOpen = 0;
    size_t chunkEnd = chunkBytes;

    for (size_t at = 0;;)
    {
        const auto* found = at < sizeInBytes ? static_cast<const char*> (std::memchr (text + at, '<', sizeInBytes - at))
                                             : nullptr;
        const auto open = found != nullptr ? static_cast<size_t> (found - text) : sizeInBytes;

        // Every chunk end up to this '<' (the last chunk's end needs no check).
        for (; chunkEnd < sizeInBytes && chunkEnd <= open; chunkEnd += chunkBytes)
            if (! anyOpen || chunkEnd - lastOpen > limitBytes)
                return false;

        if (found == nullptr)
            return true;

        if (open + 1 < sizeInBytes && (text[open + 1] == '!' || text[open + 1] == '?')
            && ! (text[open + 1] == '?' && isShortDeclarationAt (text, open, sizeInBytes, chunkBytes)))
            return false;

        anyOpen = true;
        lastOpen = open;
        at = open + 1;
    }
}
