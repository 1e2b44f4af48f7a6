/*
 * Turns short UTF-8 byte runs into shared juce::String objects through an open-addressed hash
 * table with linear probing, keyed by `keyedHash`. `of` hashes the bytes and walks at most
 * `maxProbes` slots from the hashed one, returning a stored string with equal hash, length and
 * bytes, or filling the first empty slot. Once more than half the slots are used, `grow` doubles
 * the table and reinserts the kept texts. The table size must stay a power of two, because slots
 * are picked with a mask; it starts at 1024 and only doubles.
 */
#include "presets/SharedTexts.h"

#include <cstring>

namespace
{
std::uint64_t load64 (const char* bytes) noexcept
{
    std::uint64_t word;
    std::memcpy (&word, bytes, 8);
    return word;
}

// For 8 bytes or more, compares 8-byte words and then the last 8 bytes, which may overlap the
// words already compared. For 13 bytes: the loop checks bytes 0..7 and stops at 8 (16 is not below
// 13), then bytes 5..12 are checked.
bool sameBytes (const char* a, const char* b, size_t length) noexcept
{
    if (length >= 8)
    {
        for (size_t at = 0; at + 8 < length; at += 8)
            if (load64 (a + at) != load64 (b + at))
                return false;
        return load64 (a + length - 8) == load64 (b + length - 8);
    }

    return std::memcmp (a, b, length) == 0;
}
} // namespace

juce::String SharedTexts::of (const char* text, size_t length)
{
    // An empty entry text marks a free slot, so the empty text is returned without touching the
    // table.
    if (length == 0)
        return {};

    if (length > maxSharedBytes)
        return juce::String::fromUTF8 (text, static_cast<int> (length));

    const auto hash = keyedHash (key, text, length);
    const auto mask = entries.size() - 1;
    auto at = static_cast<size_t> (hash) & mask;

    for (size_t probe = 0; probe < maxProbes; ++probe, at = (at + 1) & mask)
    {
        auto& entry = entries[at];

        if (entry.text.isEmpty())
        {
            entry.hash = hash;
            entry.length = length;
            entry.text = juce::String::fromUTF8 (text, static_cast<int> (length));
            // Copied before `grow`, which swaps the vector away and leaves `entry` referring into
            // the old one.
            const auto made = entry.text;
            // With 1024 slots, the 513th kept text triggers the doubling.
            if (++used * 2 > entries.size())
                grow();
            return made;
        }

        if (entry.hash == hash && entry.length == length
            && sameBytes (entry.text.toRawUTF8(), text, length))
            return entry.text;
    }

    // Every probed slot held another text, so the string is made but not kept.
    return juce::String::fromUTF8 (text, static_cast<int> (length));
}

void SharedTexts::grow()
{
    used = 0;
    // The doubled vector is swapped in, so `entries` is the new table and `old` holds the previous
    // slots to reinsert; `used` is recounted from zero.
    std::vector<Entry> old (entries.size() * 2);
    old.swap (entries);
    const auto mask = entries.size() - 1;

    for (auto& entry : old)
    {
        if (entry.text.isEmpty())
            continue;

        // A text that finds no free place within reach is dropped: the
        // table only saves work, and the strings handed out live on.
        auto at = static_cast<size_t> (entry.hash) & mask;
        for (size_t probe = 0; probe < maxProbes; ++probe, at = (at + 1) & mask)
            if (entries[at].text.isEmpty())
            {
                entries[at] = std::move (entry);
                ++used;
                break;
            }
    }
}
