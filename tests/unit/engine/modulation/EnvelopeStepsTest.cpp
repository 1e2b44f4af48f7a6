// Envelope steps of both voice models.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/modulation/AmplitudeEnvelope.h"
#include "engine/modulation/EnvelopeSteps.h"
#include "engine/modulation/FilterEnvelope.h"

TEST(EnvelopeSteps, ChipAttackIsLinear)
{
    // 1 ms at 48 kHz: 1/48 per sample, reaching the top after 48 samples.
    float level = 0.0f;
    for (int n = 1; n <= 47; ++n)
    {
        level = envelopeAttackStep(level, 0.001f, 48000.0);
        ASSERT_NEAR(level, n / 48.0, 1e-5);
    }
    EXPECT_LT(level, 0.999f);
    level = envelopeAttackStep(level, 0.001f, 48000.0);
    EXPECT_GE(level, 0.999f);
    EXPECT_EQ(envelopeAttackStep(0.99f, 0.001f, 48000.0), 1.0f) << "capped at 1";
    // Times below 0.4 ms use 0.4 ms.
    EXPECT_NEAR(envelopeAttackStep(0.0f, 0.0f, 48000.0), 1.0 / 19.2, 1e-6);
}

TEST(EnvelopeSteps, ChipDecayRateFollowsTheLevel)
{
    // Release 0.2 s at 48 kHz: base step 1/9600.
    struct Case
    {
        float level;
        double step;
    };
    const Case cases[] = {
        {1.0f, 1.0 / 9600}, {0.75f, 1.0 / 9600}, {0.74f, 0.5 / 9600}, {0.5f, 0.5 / 9600},
        {0.3f, 0.25 / 9600}, {0.25f, 0.25 / 9600}, {0.2f, 0.125 / 9600},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(envelopeDecayStep(c.level, 0.0f, 0.2f, 48000.0), c.level - c.step, 1e-7) << c.level;

    // Never past the target, in either direction; times below 1 ms use 1 ms.
    EXPECT_EQ(envelopeDecayStep(0.50001f, 0.5f, 0.2f, 48000.0), 0.5f);
    EXPECT_EQ(envelopeDecayStep(0.49999f, 0.5f, 0.2f, 48000.0), 0.5f);
    EXPECT_NEAR(envelopeDecayStep(0.1f, 0.5f, 0.2f, 48000.0), 0.1 + 0.125 / 9600, 1e-7) << "rises to a target";
    EXPECT_NEAR(envelopeDecayStep(1.0f, 0.0f, 0.0f, 48000.0), 1.0 - 1.0 / 48, 1e-6);
}

TEST(EnvelopeSteps, SustainHasSixteenLevels)
{
    const std::pair<float, double> cases[] = {
        {0.5f, 8 / 15.0}, {0.0f, 0.0}, {1.0f, 1.0}, {-0.3f, 0.0}, {1.7f, 1.0}, {0.1f, 2 / 15.0}, {0.3f, 5 / 15.0},
    };
    for (const auto& [x, expected] : cases)
        EXPECT_NEAR(quantiseTo16Levels(x), expected, 1e-7) << x;
}

TEST(EnvelopeSteps, OnePoleCoefficient)
{
    EXPECT_EQ(onePoleCoefficient(0.0f, 48000.0), 1.0f);
    EXPECT_EQ(onePoleCoefficient(-1.0f, 48000.0), 1.0f);
    EXPECT_NEAR(onePoleCoefficient(0.001f, 48000.0), 1.0 - std::exp(-1.0 / 48.0), 1e-7);
    EXPECT_NEAR(onePoleCoefficient(0.001f, 48000.0), 0.0206, 1e-4);
    EXPECT_NEAR(onePoleCoefficient(2.0f, 44100.0), 1.0 - std::exp(-1.0 / 88200.0), 1e-9);
}

// Long attacks at high sample rates: the float one-pole step used to round
// away near the top (attack 1 s stuck at 0.9986 at 44.1 kHz, 5 s at 0.9714
// at 192 kHz), so decay, sustain and the self-release of a zero sustain
// never came. Both envelopes of both models must end their attack, and
// follow the plain curve exactly for as long as it still moves.
TEST(EnvelopeSteps, LongAttacksEndAtEveryRateWithTheCurveUnchanged)
{
    struct Case
    {
        bool sid;
        float attack;
        double rate;
    };
    const Case cases[] = {
        {false, 0.5f, 44100.0}, {false, 1.0f, 44100.0}, {false, 5.0f, 44100.0}, {false, 0.5f, 192000.0},
        {false, 5.0f, 192000.0}, {true, 5.0f, 44100.0}, {true, 5.0f, 192000.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.sid ? "chip " : "layered ") << c.attack << " s at " << c.rate);
        // The one-pole curve crosses 0.999 after ln(1000) time constants.
        const long limit = static_cast<long>(std::ceil(7.0 * c.attack * c.rate)) + 10;

        AmplitudeEnvelopeSettings settings;
        settings.attack = c.attack;
        settings.decay = 0.3f;
        settings.sustain = 0.5f;
        settings.release = 0.2f;
        deriveEnvelopeSteps(settings, c.rate);

        float level = 0.0f;
        uint8_t stage = 1;
        long n = 0;
        for (; n < limit && stage == 1; ++n)
        {
            const float plain = level + (1.0f - level) * settings.attackCoefficient;
            const bool plainMoves = plain != level;
            stepEnvelopeLevel(level, stage, true, settings, c.sid);
            if (! c.sid && plainMoves && stage == 1)
            {
                ASSERT_EQ(level, plain) << "sample " << n;
            }
        }
        EXPECT_EQ(stage, 2) << "amplitude attack still running after " << n << " samples";
        EXPECT_EQ(level, 1.0f);

        FilterEnvelopeState filter;
        triggerFilterEnvelope(filter, 60, 1);
        for (n = 0; n < limit && filter.stage == FilterEnvelopeState::attack; ++n)
            tickFilterEnvelope(filter, c.sid, c.attack, 0.3f, 0.5f, 0.2f, c.rate);
        EXPECT_EQ(filter.stage, FilterEnvelopeState::decaySustain) << "filter attack still running";
        EXPECT_EQ(filter.level, 1.0f);
    }
}
