// Free-running noise register steps.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/NoiseRegister.h"

TEST(NoiseRegister, StepShiftsInBit22XorBit17WithoutMask)
{
    struct Case
    {
        std::uint32_t before;
        std::uint32_t after;
    };
    const Case cases[] = {
        {1u << 22, (1u << 23) | 1u},             // 1 XOR 0
        {1u << 17, (1u << 18) | 1u},             // 0 XOR 1
        {(1u << 22) | (1u << 17), (1u << 23) | (1u << 18)}, // 1 XOR 1
        {0xFFFFFFFF, 0xFFFFFFFE},                // top bit shifted out, no mask
        {0, 0},                                  // no zero guard
    };
    for (const Case& c : cases)
    {
        std::uint32_t r = c.before;
        stepNoiseLfsr(r);
        EXPECT_EQ(r, c.after) << std::hex << c.before;
        EXPECT_EQ(noiseFeedbackBit(c.before), c.after & 1u);
    }
}

TEST(NoiseRegister, SamplesFollowTheBits)
{
    std::uint32_t r = 1u << 22;
    EXPECT_EQ(nextNoiseSample(r), 1.0f);
    EXPECT_EQ(r, (1u << 23) | 1u);
    r = (1u << 22) | (1u << 17);
    EXPECT_EQ(nextNoiseSample(r), -1.0f);

    EXPECT_EQ(lfsrBitSample(0x10, 4), 1.0f);
    EXPECT_EQ(lfsrBitSample(0x10, 3), -1.0f);
    EXPECT_EQ(lfsrBitSample(0x80000000u, 31), 1.0f);
}

TEST(NoiseRegister, SequenceIsBalanced)
{
    // Over a long run the register must not get stuck and must give both signs.
    std::uint32_t r = 0xC0FFEE;
    int positive = 0;
    const int n = 100000;
    for (int i = 0; i < n; ++i)
        positive += nextNoiseSample(r) > 0.0f ? 1 : 0;
    EXPECT_NEAR(positive, n / 2, n / 50);
}

// Up to eighteen steps worked out at once give the register that stepping it
// one at a time gives, for every count, from registers with every bit pattern.
TEST(NoiseRegister, StepsAtOnceMatchSingleSteps)
{
    std::uint32_t seed = 0x9E3779B9u;
    for (int trial = 0; trial < 2000; ++trial)
    {
        seed = seed * 1664525u + 1013904223u;
        std::uint32_t stepped = trial == 0 ? 0xFFFFFFFFu : (trial == 1 ? 1u : seed);
        const std::uint32_t start = stepped;
        for (int steps = 1; steps <= noiseLfsrStepsAtOnce; ++steps)
        {
            stepNoiseLfsr(stepped);
            ASSERT_EQ(noiseLfsrAfterSteps(start, steps), stepped) << "register " << start << ", steps " << steps;
        }
    }
}
