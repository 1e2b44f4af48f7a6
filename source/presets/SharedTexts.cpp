#include "presets/SharedTexts.h"

#include <cstring>

namespace
{
// Eight bytes at a time, then the rest; enough for short texts.
std::uint64_t hashOf (const char* text, size_t length) noexcept
{
    constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15u;
    std::uint64_t hash = length * multiplier;
    size_t at = 0;

    for (; at + 8 <= length; at += 8)
    {
        std::uint64_t word;
        std::memcpy (&word, text + at, 8);
        hash = (hash ^ word) * multiplier;
        hash ^= hash >> 29;
    }

    std::uint64_t rest = 0;
    for (size_t shift = 0; at < length; ++at, shift += 8)
        rest |= static_cast<std::uint64_t> (static_cast<unsigned char> (text[at])) << shift;

    hash = (hash ^ rest) * multiplier;
    return hash ^ (hash >> 32);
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
            && std::memcmp (entry.text.toRawUTF8(), text, length) == 0)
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
