// Per-voice state-variable filter of the layered voice model.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/layer/StateVariableFilter.h"

#include <juce_core/juce_core.h>

#include <array>

TEST(StateVariableFilter, OneTickPerMode)
{
    // x = 1, f = 0.5, q = 1 from zero state: high 1, band' 0.5, low' 0.25.
    struct Case
    {
        int mode;
        bool saturate;
        double expected;
    };
    // Without saturation, both new states are scaled by 0.9985. With saturation, each becomes
    // tanh(1.01 * value) * 0.99.
    const double leakLow = 0.25 * 0.9985, leakBand = 0.5 * 0.9985;
    const double satLow = std::tanh(0.25 * 1.01) * 0.99, satBand = std::tanh(0.5 * 1.01) * 0.99;
    // Notch is high plus low, so 1 + low. Mode 7 matches no named mode and gives the low-pass
    // output.
    const Case cases[] = {
        {FilterMode::lowPass, false, leakLow}, {FilterMode::bandPass, false, leakBand},
        {FilterMode::highPass, false, 1.0},    {FilterMode::notch, false, 1.0 + leakLow},
        {7, false, leakLow},                   {FilterMode::lowPass, true, satLow},
        {FilterMode::bandPass, true, satBand}, {FilterMode::highPass, true, 1.0},
        {FilterMode::notch, true, 1.0 + satLow},
    };
    for (const Case& c : cases)
    {
        // Every case starts from zero state. The stored low and band must come out the same for
        // every mode, because the state update does not depend on the mode chosen.
        float low = 0.0f, band = 0.0f;
        EXPECT_NEAR(processStateVariableFilter(1.0f, 0.5f, 1.0f, low, band, c.mode, c.saturate), c.expected, 1e-6)
            << "mode " << c.mode << (c.saturate ? " saturated" : "");
        EXPECT_NEAR(low, c.saturate ? satLow : leakLow, 1e-6);
        EXPECT_NEAR(band, c.saturate ? satBand : leakBand, 1e-6);
    }
}

TEST(StateVariableFilter, SecondTickUsesTheStoredState)
{
    float low = 0.1f, band = -0.2f;
    // high = (0.5 - 0.1) - (-0.2)(0.8) = 0.56; band' = 0.56 * 0.3 - 0.2 = -0.032; low' = -0.0096 + 0.1
    const float out = processStateVariableFilter(0.5f, 0.3f, 0.8f, low, band, FilterMode::highPass, false);
    EXPECT_NEAR(out, 0.56, 1e-6);
    // The leak applies to the stored band and low after the update. The returned high output of
    // 0.56 is not scaled.
    EXPECT_NEAR(band, -0.032 * 0.9985, 1e-6);
    EXPECT_NEAR(low, (0.1 - 0.0096) * 0.9985, 1e-6);
}

TEST(StateVariableFilter, StatesStayWithinLimits)
{
    for (bool saturate : {false, true})
        for (int mode = 0; mode < 4; ++mode)
        {
            float low = 0.0f, band = 0.0f;
            for (int n = 0; n < 2000; ++n)
            {
                // Inputs alternate between +1e6 and -3e5, with coefficient 1 and damping 0.001, to
                // push the states as hard as possible. Every mode must keep both states within ±32
                // and the output finite.
                const float x = (n % 2 ? 1.0e6f : -3.0e5f);
                const float out = processStateVariableFilter(x, 1.0f, 0.001f, low, band, mode, saturate);
                ASSERT_TRUE(std::isfinite(out));
                ASSERT_LE(std::fabs(low), 32.0f);
                ASSERT_LE(std::fabs(band), 32.0f);
            }
        }
}

TEST(StateVariableFilter, StereoTickMatchesTwoChannelTicksExactly)
{
    // The fixed seed makes the input sequence repeatable.
    juce::Random random(7);
    for (bool saturate : {false, true})
        for (int mode = 0; mode < 4; ++mode)
        {
            // The four entries are, in order, low left, band left, low right and band right, as
            // the final comparison shows.
            std::array<float, 4> stereo{};
            float lowLeft = 0.0f, bandLeft = 0.0f, lowRight = 0.0f, bandRight = 0.0f;
            for (int i = 0; i < 2000; ++i)
            {
                // Loud input and a high resonance drive the states through
                // every range of the saturation.
                const float left = (random.nextFloat() * 2.0f - 1.0f) * 6.0f;
                const float right = (random.nextFloat() * 2.0f - 1.0f) * 0.1f;
                const float coefficient = 0.05f + random.nextFloat() * 0.8f, damping = 0.05f + random.nextFloat();
                const auto out = processStateVariableFilterStereo(left, right, coefficient, damping, stereo, mode, saturate);
                // ASSERT_EQ rather than NEAR: the stereo path must give bit-identical outputs and
                // states to two separate mono ticks.
                ASSERT_EQ(out.left, processStateVariableFilter(left, coefficient, damping, lowLeft, bandLeft, mode, saturate));
                ASSERT_EQ(out.right,
                          processStateVariableFilter(right, coefficient, damping, lowRight, bandRight, mode, saturate));
                ASSERT_EQ(stereo, (std::array<float, 4>{lowLeft, bandLeft, lowRight, bandRight})) << i;
            }
        }
}
