// Oscilloscope samples as text: two URL-safe characters a sample, read back
// within half a step of 4/4094, zero exactly, clamped to -2..2, non-finite as 0.
#include <gtest/gtest.h>

#include "engine/feeds/ScopeText.h"

#include <cmath>
#include <limits>
#include <vector>

TEST (ScopeText, EachSampleReadsBackWithinHalfAStepAndOutOfRangeValuesAreClamped)
{
    struct Case
    {
        float sample;
        float readBack;
    };
    // This is half of the 4/4094 step, the largest error allowed for any value that is not zero.
    // Two characters from the 64-symbol set below give 64 * 64 = 4096 codes.
    const float halfStep = 2.0f / 4094.0f;
    // Values past ±2 clamp to the range end, while infinity and NaN both read back as exactly 0
    // rather than being clamped.
    const Case cases[] {
        { 0.0f, 0.0f },
        { 0.5f, 0.5f },
        { -0.5f, -0.5f },
        { 0.0123f, 0.0123f },
        { -0.999f, -0.999f },
        { 1.3f, 1.3f },
        { 2.0f, 2.0f },
        { -2.0f, -2.0f },
        { 7.5f, 2.0f },
        { -1.0e9f, -2.0f },
        { std::numeric_limits<float>::infinity(), 0.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };

    std::vector<float> samples;
    for (const Case& c : cases)
        samples.push_back (c.sample);
    const auto text = encodeScopeSamples (samples.data(), static_cast<int> (samples.size()));

    ASSERT_EQ (text.length(), 2 * static_cast<int> (samples.size()));
    // The alphabet is the URL-safe base64 set, so the text needs no escaping.
    EXPECT_TRUE (text.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_")) << text;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto index = static_cast<int> (2 * i);
        const auto readBack = decodeScopeSample (static_cast<char> (text[index]), static_cast<char> (text[index + 1]));
        // A zero tolerance where the expected value is 0 means zero, infinity and NaN must all
        // decode to exactly 0.
        EXPECT_NEAR (readBack, cases[i].readBack, cases[i].readBack == 0.0f ? 0.0f : halfStep) << cases[i].sample;
    }
    // Zero and negative counts both give an empty string.
    EXPECT_EQ (encodeScopeSamples (samples.data(), 0), "");
    EXPECT_EQ (encodeScopeSamples (samples.data(), -3), "");
}
