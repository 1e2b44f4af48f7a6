// The shared-text table under a fixed key, with texts aimed at one of its
// places: each still comes back as its own text, those that found a place are
// shared, and the rest, however many, are made afresh instead of lengthening
// the search for everyone after them.
#include <gtest/gtest.h>

#include "presets/SharedTexts.h"

#include <string>
#include <vector>

TEST (SharedTexts, TextsAimedAtOnePlaceComeBackAsThemselves)
{
    const HashKey key { 0x0123456789ABCDEFu, 0xFEDCBA9876543210u };
    std::vector<std::string> aimed;
    for (int n = 0; aimed.size() < 300; ++n)
    {
        const auto text = "0." + std::to_string (n);
        if ((keyedHash (key, text.data(), text.size()) & 1023) == 77)
            aimed.push_back (text);
    }

    SharedTexts texts (key);
    std::vector<juce::String> first;
    for (const auto& text : aimed)
        first.push_back (texts.of (text.data(), text.size()));

    for (size_t i = 0; i < aimed.size(); ++i)
    {
        const auto again = texts.of (aimed[i].data(), aimed[i].size());
        EXPECT_EQ (again, juce::String (aimed[i])) << aimed[i];
        EXPECT_EQ (first[i], juce::String (aimed[i])) << aimed[i];
        EXPECT_EQ (again.getCharPointer() == first[i].getCharPointer(), i < SharedTexts::maxProbes) << aimed[i];
    }
}

TEST (SharedTexts, KeyedHashDependsOnKeyAndEveryByte)
{
    const std::string text = "osc1_filter_cutoff";
    const auto hash = keyedHash ({ 1, 2 }, text.data(), text.size());
    EXPECT_NE (hash, keyedHash ({ 1, 3 }, text.data(), text.size()));
    EXPECT_NE (hash, keyedHash ({ 1, 2 }, text.data(), text.size() - 1));
    for (size_t i = 0; i < text.size(); ++i)
    {
        auto changed = text;
        changed[i] ^= 1;
        EXPECT_NE (hash, keyedHash ({ 1, 2 }, changed.data(), changed.size())) << i;
    }
}
