// LFO shapes and modulator phase stepping.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/modulation/Lfo.h"

TEST(Lfo, ShapesAtKeyPhases)
{
    struct Case
    {
        int shape;
        float phase;
        float expected;
        float tolerance;
    };
    const float pi = 3.14159265f;
    // Square is +1 below pi and -1 from pi on; 3.1415927f rounds just above pi. Saw falls as 1 -
    // phase/pi, and triangle rises as 2 * phase/pi - 1 up to pi. Shape 9 matches no shape and
    // gives 0.
    const Case cases[] = {
        {LfoShape::square, 0.0f, 1.0f, 0.0f},       {LfoShape::square, 3.1415927f, -1.0f, 0.0f},
        {LfoShape::square, 3.0f, 1.0f, 0.0f},       {LfoShape::saw, 0.0f, 1.0f, 0.0f},
        {LfoShape::saw, 3.1415927f, 0.0f, 1e-6f},   {LfoShape::saw, pi / 2, 0.5f, 1e-6f},
        {LfoShape::saw, 6.2f, 1.0f - 6.2f / pi, 1e-5f},
        {LfoShape::triangle, 0.0f, -1.0f, 0.0f},    {LfoShape::triangle, 3.1415927f, 1.0f, 1e-6f},
        {LfoShape::triangle, pi / 2, 0.0f, 1e-6f},  {LfoShape::triangle, 3 * pi / 2, 0.0f, 1e-6f},
        {LfoShape::triangle, 2.0f, 4.0f / pi - 1.0f, 1e-6f},
        // Phases past 2 pi wrap: 7.0 behaves as 7.0 - 2 pi.
        {LfoShape::saw, 7.0f, 1.0f - (7.0f - 2 * pi) / pi, 1e-5f},
        {LfoShape::triangle, 7.0f, 2 * (7.0f - 2 * pi) / pi - 1.0f, 1e-5f},
        {LfoShape::square, 7.0f, 1.0f, 0.0f},
        {9, 1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        // A fixed register value shows that no tonal shape steps it.
        std::uint32_t r = 0xC0FFEE;
        EXPECT_NEAR(lfoSample(c.shape, c.phase, r), c.expected, c.tolerance) << c.shape << " at " << c.phase;
        EXPECT_EQ(r, 0xC0FFEEu) << "only noise touches the register";
    }
}

TEST(Lfo, NoiseStepsTheSharedRegisterEverySample)
{
    // The output is the bit shifted in, as in the waveform noise: bit 22 xor bit 17 enters at the
    // bottom.
    std::uint32_t r = 1u << 22; // next bit 1
    EXPECT_EQ(lfoSample(LfoShape::noise, 0.0f, r), 1.0f);
    EXPECT_EQ(r, (1u << 23) | 1u);
    r = (1u << 22) | (1u << 17); // next bit 0
    EXPECT_EQ(lfoSample(LfoShape::noise, 0.0f, r), -1.0f);
    EXPECT_EQ(r, (1u << 23) | (1u << 18));
}

TEST(Lfo, PhaseAdvanceWraps)
{
    // 1 Hz at 4 samples per second: a quarter turn per sample.
    float phase = 0.0f;
    for (int n = 1; n <= 3; ++n)
    {
        // Each call adds 2 pi * frequency / rate, so each of these steps is a quarter turn. The
        // fourth step reaches 2 pi and wraps back to 0, below 2 pi.
        phase = advanceModulatorPhase(phase, 1.0f, 4.0f);
        EXPECT_NEAR(phase, static_cast<float>(n) * twoPiF / 4, 1e-5);
    }
    phase = advanceModulatorPhase(phase, 1.0f, 4.0f);
    EXPECT_NEAR(phase, 0.0f, 1e-5);
    EXPECT_LT(phase, twoPiF);
    // 6.0 plus about 0.0007 is still below 2 pi (about 6.283), so no wrap happens.
    EXPECT_NEAR(advanceModulatorPhase(6.0f, 5.0f, 44100.0f), 6.0f + 5.0f * twoPiF / 44100.0f, 1e-6);
}

TEST(Lfo, WrapPhaseGivesExactlyWhatFmodfGives)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {0.0f, -0.0f, 1e-30f, 3.0f, std::nextafter(twoPiF, 0.0f), twoPiF,
                            std::nextafter(twoPiF, 10.0f), 9.0f, std::nextafter(2.0f * twoPiF, 0.0f),
                            2.0f * twoPiF, 20.0f, 1e9f, -1e-7f, -3.0f, -20.0f, inf, -inf,
                            std::numeric_limits<float>::quiet_NaN()};
    for (float period : {twoPiF, 1.0f})
        for (float x : values)
        {
            // The result must match fmod bit for bit. This keeps fmod's sign rules: -0.0 stays
            // -0.0 and -3 stays -3. Infinite inputs and NaN give NaN. The bit comparison tells
            // -0.0 from 0.0.
            const float expected = std::fmod(x, period);
            const float actual = wrapPhase(x, period);
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(actual)) << x;
            else
                EXPECT_EQ(std::bit_cast<std::uint32_t>(actual), std::bit_cast<std::uint32_t>(expected)) << x;
        }

    // Every step a modulator phase takes in practice: up to one period past the wrap.
    for (float x = 0.0f; x < 2.0f * twoPiF; x = x * 1.0001f + 1e-4f)
        ASSERT_EQ(wrapPhase(x, twoPiF), std::fmod(x, twoPiF)) << x;
}
