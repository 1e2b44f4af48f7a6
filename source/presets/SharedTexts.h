// Short texts that repeat within one document (numbers, flags), each made
// into a string once and shared after that.
#pragma once

#include "presets/KeyedHash.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

class SharedTexts
{
public:
    // Texts longer than this are made afresh each time.
    static constexpr size_t maxSharedBytes = 64;

    // Places looked at for one text. A text that finds neither itself nor a
    // free place within them is made afresh and not kept, so no choice of
    // texts makes a lookup longer, whatever the hash.
    static constexpr size_t maxProbes = 16;

    explicit SharedTexts (const HashKey& hashKey = processHashKey()) : key (hashKey) {}

    // The UTF-8 text as a string: the one made before for the same bytes, or
    // a new one, kept for the next time when it is short.
    juce::String of (const char* text, size_t length);

private:
    struct Entry
    {
        std::uint64_t hash = 0;
        size_t length = 0;
        juce::String text; // empty: a free entry (the empty text is never kept)
    };

    void grow();

    HashKey key;

    std::vector<Entry> entries = std::vector<Entry> (1024);
    size_t used = 0;
};
