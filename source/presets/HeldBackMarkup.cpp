#include "presets/HeldBackMarkup.h"

#include <cstring>
#include <string_view>

namespace
{
// Where the piece of markup that starts with the '<' at `open` ends, for the
// scan: past its end for a comment, processing instruction or CDATA section,
// which the parser holds back whole and which may hold a '<' of their own
// (the end of the text when unclosed); just past the '<' for a tag, which
// holds none; 0 for anything else ("<!DOCTYPE", a cut-off "<!"), whose
// course the scan does not follow.
size_t pieceEndAt (const char* text, size_t open, size_t sizeInBytes)
{
    const std::string_view rest (text + open, sizeInBytes - open);
    const auto endAt = [&] (size_t from, std::string_view close)
    {
        const auto found = rest.find (close, from);
        return found == std::string_view::npos ? sizeInBytes : open + found + close.size();
    };

    if (rest.starts_with ("<?"))
        return endAt (2, "?>");
    if (rest.starts_with ("<!--"))
        return endAt (4, "-->");
    if (rest.starts_with ("<![CDATA["))
        return endAt (9, "]]>");
    if (rest.starts_with ("<!"))
        return 0;
    return open + 1;
}
} // namespace

bool markupHeldBackStaysWithin (const char* text, size_t sizeInBytes, size_t chunkBytes, size_t limitBytes,
                                size_t maxPieces)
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

        const auto end = pieceEndAt (text, open, sizeInBytes);
        if (end == 0 || maxPieces-- == 0)
            return false;

        anyOpen = true;
        lastOpen = open;
        at = end;
    }
}
