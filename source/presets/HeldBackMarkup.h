// Whether a streaming XML parser fed a text in chunks could ever hold back a
// long piece of markup at the end of a chunk, decided from the text alone.
#pragma once

#include <cstddef>

// True when, for a text fed to the parser chunkBytes at a time, no piece of
// markup can reach back more than limitBytes from the end of any chunk but
// the last. That is so when every chunk end lies at most limitBytes after the
// last '<' that starts a piece of markup before it. Start and end tags hold
// no '<'; a comment, processing instruction (the XML declaration too) or
// CDATA section may, and counts from its '<' to its end; text and references
// are reported as they come. A document type, or any other "<!", makes it
// false: false whenever in doubt. False as well past maxPieces pieces of
// markup, where the scan would cost more than the parse: a caller that
// refuses so many anyway learns it as soon from the chunks.
bool markupHeldBackStaysWithin (const char* text, size_t sizeInBytes, size_t chunkBytes, size_t limitBytes,
                                size_t maxPieces = static_cast<size_t> (-1));
