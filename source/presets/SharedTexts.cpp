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

std::uint32_t load32 (const char* bytes) noexcept
{
    std::uint32_t word;
    std::memcpy (&word, bytes, 4);
    return word;
}

// The bytes of a short text as 64-bit words, without a loop over single
// bytes: the last word overlaps the one before it, and texts under eight
// bytes are read as two overlapping halves or three single bytes.
template <typename Visit>
void forEachWord (const char* text, size_t length, Visit&& visit) noexcept
{
    if (length >= 8)
    {
        for (size_t at = 0; at + 8 < length; at += 8)
            visit (load64 (text + at));
        visit (load64 (text + length - 8));
    }
    else if (length >= 4)
    {
        visit (load32 (text) | (static_cast<std::uint64_t> (load32 (text + length - 4)) << 32));
    }
    else
    {
        const auto byte = [text] (size_t at) { return static_cast<std::uint64_t> (static_cast<unsigned char> (text[at])); };
        visit (byte (0) | (byte (length / 2) << 8) | (byte (length - 1) << 16));
    }
}

std::uint64_t hashOf (const char* text, size_t length) noexcept
{
    constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15u;
    std::uint64_t hash = length * multiplier;
    forEachWord (text, length, [&hash] (std::uint64_t word) { hash = ((hash ^ word) * multiplier) ^ (hash >> 29); });
    return hash ^ (hash >> 32);
}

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
    if (length == 0)
        return {};

    if (length > maxSharedBytes)
        return juce::String::fromUTF8 (text, static_cast<int> (length));

    const auto hash = hashOf (text, length);
    const auto mask = entries.size() - 1;

    for (auto at = static_cast<size_t> (hash) & mask;; at = (at + 1) & mask)
    {
        auto& entry = entries[at];

        if (entry.text.isEmpty())
        {
            entry.hash = hash;
            entry.length = length;
            entry.text = juce::String::fromUTF8 (text, static_cast<int> (length));
            const auto made = entry.text;
            if (++used * 2 > entries.size())
                grow();
            return made;
        }

        if (entry.hash == hash && entry.length == length
            && sameBytes (entry.text.toRawUTF8(), text, length))
            return entry.text;
    }
}

void SharedTexts::grow()
{
    std::vector<Entry> old (entries.size() * 2);
    old.swap (entries);
    const auto mask = entries.size() - 1;

    for (auto& entry : old)
    {
        if (entry.text.isEmpty())
            continue;

        auto at = static_cast<size_t> (entry.hash) & mask;
        while (entries[at].text.isNotEmpty())
            at = (at + 1) & mask;
        entries[at] = std::move (entry);
    }
}
