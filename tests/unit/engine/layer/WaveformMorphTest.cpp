// Cyclic waveform morph of the layered voices.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/layer/WaveformMorph.h"

namespace
{
// The top 12 bits of 0x900000 are 0x900. This is above the 2048 width, so the pulse is high.
constexpr std::uint32_t kAccumulator = 0x900000; // pulse high at width 2048, saw index 0x900
const float kPulse = 0.5f;
const float kSaw = 0x900 / 2048.0f - 1.0f;
// Bit 23 of the accumulator is set, so the triangle uses the inverted index, 0x6FF.
const float kTriangle = (~0x900u & 0xFFFu) / 2048.0f - 1.0f;
} // namespace

TEST(WaveformMorph, ListFollowsTheSwitchOrder)
{
    // Each enabled switch adds its own index in switch order, and count is the number enabled.
    // This makes pulse 0, saw 1, triangle 2 and noise 3.
    const WaveformList all = makeWaveformList(true, true, true, true);
    EXPECT_EQ(all.count, 4);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(all.types[i], static_cast<int>(i));
    const WaveformList some = makeWaveformList(false, true, false, true);
    ASSERT_EQ(some.count, 2);
    EXPECT_EQ(some.types[0], 1);
    EXPECT_EQ(some.types[1], 3);
    EXPECT_EQ(makeWaveformList(false, false, false, false).count, 0);
}

TEST(WaveformMorph, PositionsAroundTheRing)
{
    struct Case
    {
        WaveformList list;
        float position;
        float expected;
    };
    const WaveformList pulseSaw = makeWaveformList(true, true, false, false);
    const WaveformList three = makeWaveformList(true, true, true, false);
    // The position is scaled by the list count. The integer part picks an entry and the fraction
    // crossfades it into the next, with the last entry wrapping to the first. For three entries,
    // 0.5 gives 1.5, halfway from saw to triangle, and 5/6 gives 2.5, halfway from triangle to
    // pulse. A single entry plays alone, and an empty list gives 0.
    const Case cases[] = {
        {pulseSaw, 0.0f, kPulse},
        {pulseSaw, 0.25f, (kPulse + kSaw) / 2},
        {pulseSaw, 0.5f, kSaw},
        {pulseSaw, 0.75f, (kSaw + kPulse) / 2},
        {pulseSaw, -0.25f, (kSaw + kPulse) / 2}, // out of range wraps like 0.75
        {three, 0.5f, (kSaw + kTriangle) / 2},
        {three, 5.0f / 6.0f, (kTriangle + kPulse) / 2}, // last fades into the first
        {makeWaveformList(false, false, true, false), 0.6f, kTriangle},
        {makeWaveformList(false, false, false, false), 0.3f, 0.0f},
    };
    for (const Case& c : cases)
    {
        std::uint32_t r = 0x12345;
        EXPECT_NEAR(renderMorphedWaveform(kAccumulator, 2048, r, c.position, c.list), c.expected, 1e-6)
            << "position " << c.position << ", " << c.list.count << " waveforms";
        // None of these lists holds noise, so the register must come back unchanged.
        EXPECT_EQ(r, 0x12345u) << "no noise, no step";
    }
}

TEST(WaveformMorph, NoiseNeighbourStepsTheRegisterOncePerSample)
{
    const WaveformList sawNoise = makeWaveformList(false, true, false, true);
    for (float position : {0.0f, 0.3f, 0.5f, 0.9f})
    {
        // Bit 22 set, bit 17 clear: the bit about to be shifted in is 1.
        std::uint32_t r = 1u << 22;
        const float out = renderMorphedWaveform(kAccumulator, 2048, r, position, sawNoise);
        // This repeats the crossfade for two entries: x is in [0, 2), and below 1 saw fades toward
        // noise, otherwise noise fades toward saw.
        const float x = position * 2.0f;
        const float frac = x - static_cast<float>(static_cast<int>(x));
        const bool sawFirst = x < 1.0f;
        const float s1 = sawFirst ? kSaw : 1.0f;
        const float s2 = sawFirst ? 1.0f : kSaw;
        EXPECT_NEAR(out, (s2 - s1) * frac + s1, 1e-6) << position;
        // Whether noise is weighted fully, partly or not at all, the register steps once per
        // rendered sample.
        EXPECT_EQ(r, (1u << 23) | 1u) << "stepped exactly once at " << position;
    }

    // A single noise entry plays the stepped register.
    std::uint32_t r = 1u << 22;
    // The output of 1.0 is the bit just shifted in.
    EXPECT_EQ(renderMorphedWaveform(0, 0, r, 0.4f, makeWaveformList(false, false, false, true)), 1.0f);
    EXPECT_EQ(r, (1u << 23) | 1u);
}
