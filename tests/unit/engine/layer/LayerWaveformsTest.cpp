// Weighted waveform mix, shifted waveforms and noise colours of the layered
// voices.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/layer/LayerWaveforms.h"

namespace
{
constexpr std::uint32_t kAccumulator = 0x300000; // saw index 0x300, below the pulse width
constexpr int kPulseWidth = 2048;
// Index 0x300 is 768, so the saw value is 768 / 2048 - 1 = -0.625.
const float kSaw = 0x300 / 2048.0f - 1.0f;
// The index, 0x300 or 768, is below the pulse width of 2048, so the pulse sits at its low level.
const float kPulse = -0.5f;
const float kTriangle = 0x300 / 2048.0f - 1.0f; // bit 23 clear: no fold

// The register value before a step that leaves bits 22, 20, 18 and 16 set,
// bits 14, 12, 10 and 8 clear, and shifts in a 1.
constexpr std::uint32_t kPreStep = 0x2A8000;
// This is kPreStep shifted left by one with a 1 in bit 0. Under noiseNext's taps, bit 22 is clear
// and bit 17 is set in kPreStep, which gives that 1.
constexpr std::uint32_t kPostStep = 0x550001;

float noiseNext(std::uint32_t r)
{
    // Bits 22 and 17 of the register give the next noise bit, which maps to +1 or -1.
    return (((r >> 22) ^ (r >> 17)) & 1u) ? 1.0f : -1.0f;
}
} // namespace

TEST(LayerWaveforms, WeightedMix)
{
    struct Case
    {
        const char* name;
        LayerWaveformSettings settings;
        float expected;
    };
    // The arguments come in pairs, on-flag then weight, for pulse, saw and triangle.
    auto make = [](bool p, float pw, bool s, float sw, bool t, float tw) {
        LayerWaveformSettings x;
        x.pulseOn = p;
        x.pulseWeight = pw;
        x.sawOn = s;
        x.sawWeight = sw;
        x.triangleOn = t;
        x.triangleWeight = tw;
        return x;
    };
    // Weights are divided by their total only when the total exceeds 1. 0.3 + 0.5 = 0.8 is left as
    // it is, while 0.7 + 0.6 = 1.3 divides the mix by 1.3, and three at full weight divide by 3.
    const Case cases[] = {
        {"saw alone at 100 %", make(false, 1, true, 1, false, 1), kSaw},
        {"saw alone at 50 % plays at half level", make(false, 1, true, 0.5f, false, 1), 0.5f * kSaw},
        {"pulse and saw at 100 % are averaged", make(true, 1, true, 1, false, 1), (kPulse + kSaw) / 2},
        {"weights below 1 in total are not normalised", make(true, 0.3f, true, 0.5f, false, 1),
         0.3f * kPulse + 0.5f * kSaw},
        {"three at 100 %", make(true, 1, true, 1, true, 1), (kPulse + kSaw + kTriangle) / 3},
        {"weights above 1 in total are normalised", make(true, 0.7f, true, 0.6f, false, 1),
         (0.7f * kPulse + 0.6f * kSaw) / 1.3f},
        {"switched on at zero weight is silent", make(false, 1, true, 0.0f, false, 1), 0.0f},
        {"nothing on", make(false, 1, false, 1, false, 1), 0.0f},
    };
    for (const Case& c : cases)
    {
        std::uint32_t r = kPreStep;
        EXPECT_NEAR(renderWeightedWaveformMix(kAccumulator, kPulseWidth, r, c.settings), c.expected, 1e-6) << c.name;
        // With noise off, the shared register is left unchanged.
        EXPECT_EQ(r, kPreStep) << c.name << ": no noise, no step";
    }
}

TEST(LayerWaveforms, AllFourAtFullWeightGiveTheirMean)
{
    LayerWaveformSettings s;
    s.pulseOn = s.sawOn = s.triangleOn = s.noiseOn = true;
    s.noiseColour = NoiseColour::chipLike;
    std::uint32_t r = kPreStep;
    const float out = renderWeightedWaveformMix(kAccumulator, kPulseWidth, r, s);
    // Noise adds +1 here, from the stepped register, so the four values are averaged over 4.
    EXPECT_NEAR(out, (kPulse + kSaw + kTriangle + 1.0f) / 4, 1e-6);
    EXPECT_EQ(r, kPostStep) << "noise steps the shared register once";
}

TEST(LayerWaveforms, ShiftedWaveforms)
{
    // Saw an octave up at 0x900000 reads the saw at 0x200000.
    EXPECT_EQ(renderShiftedWaveformSample(1, 0x900000, 0, 0, 12), 0x200 / 2048.0f - 1.0f);
    // The pulse compares the shifted index (0x600) with the unshifted width.
    EXPECT_EQ(renderShiftedWaveformSample(0, 0x300000, 0x500, 0, 12), 0.5f);
    // Unshifted, the index 0x300 is below the width 0x500, which gives the low level. Shifted by
    // 12 the index becomes 0x600, which gives the high level, as the line above shows.
    EXPECT_EQ(renderShiftedWaveformSample(0, 0x300000, 0x500, 0, 0), -0.5f);
    // Noise reads the next bit without stepping.
    EXPECT_EQ(renderShiftedWaveformSample(3, 0, 0, kPreStep, 19), noiseNext(kPreStep));

    LayerWaveformSettings s;
    s.sawOn = true;
    s.sawShift = 12;
    std::uint32_t r = 0;
    // The mix applies sawShift from the settings and gives the same value as the direct call with
    // shift 12.
    EXPECT_EQ(renderWeightedWaveformMix(0x900000, 0, r, s), 0x200 / 2048.0f - 1.0f);
}

TEST(LayerWaveforms, NoiseColoursFromAKnownRegister)
{
    struct Case
    {
        int colour;
        float expected;
    };
    // After the step: bits 22, 20, 18, 16 set; 14, 12, 10, 8 clear; bit 0 set.
    const Case cases[] = {
        {NoiseColour::darkest, 0.0f}, {NoiseColour::darker, 1.0f}, {NoiseColour::dark, 1.0f},
        {NoiseColour::chipLike, 1.0f}, {9, 1.0f},
    };
    for (const Case& c : cases)
    {
        std::uint32_t r = kPreStep;
        EXPECT_EQ(renderNoiseColour(r, c.colour), c.expected) << "colour " << c.colour;
        // Every colour steps the register exactly once.
        EXPECT_EQ(r, kPostStep);
    }
}

TEST(LayerWaveforms, DarkerColoursHaveMoreLevels)
{
    // The level counts are darkest 9, darker 5, dark 3 and chipLike 2.
    const int expectedLevels[4] = {9, 5, 3, 2};
    for (int colour = 0; colour < 4; ++colour)
    {
        bool seen[9] = {};
        std::uint32_t r = 0xC0FFEE;
        for (int i = 0; i < 20000; ++i)
        {
            const float v = renderNoiseColour(r, colour);
            ASSERT_GE(v, -1.0f);
            ASSERT_LE(v, 1.0f);
            // Values are multiples of 0.25 in -1..1, which map to slots 0..8. For example, -0.25
            // maps to slot 3.
            const float slot = (v + 1.0f) * 4.0f;
            ASSERT_EQ(slot, static_cast<float>(static_cast<int>(slot))) << "levels are steps of 0.25";
            seen[static_cast<int>(slot)] = true;
        }
        int levels = 0;
        for (bool b : seen)
            levels += b ? 1 : 0;
        EXPECT_EQ(levels, expectedLevels[colour]) << "colour " << colour;
    }
}
