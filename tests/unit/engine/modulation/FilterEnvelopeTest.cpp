// The shared filter envelope: stages, curves and hand-over between notes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/modulation/FilterEnvelope.h"

namespace
{
struct TestVoice
{
    int note;
    bool gate;
};

constexpr double kRate = 48000.0;

// Ticks until the stage changes or the limit is hit; returns the tick count.
int tickUntilStageChanges(FilterEnvelopeState& env, bool sid, float a, float d, float s, float r, int limit)
{
    const int stage = env.stage;
    for (int n = 1; n <= limit; ++n)
    {
        tickFilterEnvelope(env, sid, a, d, s, r, kRate);
        if (env.stage != stage)
            return n;
    }
    return limit + 1;
}
} // namespace

TEST(FilterEnvelope, ChipAttackReachesTheTopAfter48Ticks)
{
    FilterEnvelopeState env;
    triggerFilterEnvelope(env, 60, 1);
    EXPECT_EQ(env.stage, FilterEnvelopeState::attack);
    EXPECT_EQ(tickUntilStageChanges(env, true, 0.001f, 0.1f, 0.5f, 0.1f, 100), 48);
    EXPECT_EQ(env.level, 1.0f);
    EXPECT_EQ(env.stage, FilterEnvelopeState::decaySustain);
}

TEST(FilterEnvelope, LayeredAttackClosesTheGapExponentially)
{
    FilterEnvelopeState env;
    triggerFilterEnvelope(env, 60, 1);
    const double c = 1.0 - std::exp(-1.0 / 48.0);
    EXPECT_NEAR(tickFilterEnvelope(env, false, 0.001f, 0.1f, 0.5f, 0.1f, kRate), c, 1e-6);
    EXPECT_NEAR(tickFilterEnvelope(env, false, 0.001f, 0.1f, 0.5f, 0.1f, kRate), c + (1 - c) * c, 1e-6);
}

TEST(FilterEnvelope, SustainLevels)
{
    struct Case
    {
        bool sid;
        float sustain;
        double settle;
    };
    const Case cases[] = {{true, 0.5f, 8.0 / 15.0}, {false, 0.5f, 0.5}, {true, 0.8f, 12.0 / 15.0}, {true, 0.1f, 2.0 / 15.0}};
    for (const Case& c : cases)
    {
        FilterEnvelopeState env;
        triggerFilterEnvelope(env, 60, 1);
        for (int n = 0; n < 48000; ++n)
            tickFilterEnvelope(env, c.sid, 0.001f, 0.01f, c.sustain, 0.1f, kRate);
        EXPECT_EQ(env.stage, FilterEnvelopeState::decaySustain);
        EXPECT_NEAR(env.level, c.settle, 1e-4) << (c.sid ? "SID " : "Layer ") << c.sustain;
    }
}

TEST(FilterEnvelope, ZeroSustainReleasesToIdleWhileHeld)
{
    for (bool sid : {true, false})
    {
        FilterEnvelopeState env;
        triggerFilterEnvelope(env, 60, 1);
        tickUntilStageChanges(env, sid, 0.001f, 0.1f, 0.0f, 0.01f, 100000);
        EXPECT_EQ(env.stage, FilterEnvelopeState::release) << "attack ends straight in release";
        tickUntilStageChanges(env, sid, 0.001f, 0.1f, 0.0f, 0.01f, 100000);
        EXPECT_EQ(env.stage, FilterEnvelopeState::idle);
        EXPECT_EQ(env.level, 0.0f) << "release ends at exactly 0";
        EXPECT_EQ(tickFilterEnvelope(env, sid, 0.001f, 0.1f, 0.0f, 0.01f, kRate), 0.0f) << "idle holds";

        // A new note attacks from 0.
        triggerFilterEnvelope(env, 62, 1);
        EXPECT_GT(tickFilterEnvelope(env, sid, 0.001f, 0.1f, 0.0f, 0.01f, kRate), 0.0f);
    }
}

TEST(FilterEnvelope, RetriggerStartsFromTheCurrentLevel)
{
    FilterEnvelopeState env;
    env.level = 0.4f;
    env.stage = FilterEnvelopeState::release;
    triggerFilterEnvelope(env, 64, 3);
    EXPECT_EQ(env.level, 0.4f);
    EXPECT_EQ(env.note, 64);
    EXPECT_EQ(env.channel, 3);
    EXPECT_NEAR(tickFilterEnvelope(env, true, 0.001f, 0.1f, 0.5f, 0.1f, kRate), 0.4 + 1.0 / 48, 1e-6);
}

TEST(FilterEnvelope, HandOverBetweenHeldNotes)
{
    // A (60) then B (64), both on channel 1.
    std::vector<TestVoice> voices = {{60, true}, {64, true}};
    FilterEnvelopeState env;
    triggerFilterEnvelope(env, 60, 1);
    triggerFilterEnvelope(env, 64, 1);

    // Releasing A while B owns the envelope changes nothing.
    voices[0].gate = false;
    moveFilterEnvelopeOnRelease(env, voices, 60, 1);
    EXPECT_EQ(env.note, 64);
    EXPECT_EQ(env.stage, FilterEnvelopeState::attack);
    voices[0].gate = true;

    // Releasing B hands over to A, which holds at sustain.
    voices[1].gate = false;
    moveFilterEnvelopeOnRelease(env, voices, 64, 1);
    EXPECT_EQ(env.note, 60);
    EXPECT_EQ(env.stage, FilterEnvelopeState::decaySustain);

    // Releasing A then starts the release.
    voices[0].gate = false;
    moveFilterEnvelopeOnRelease(env, voices, 60, 1);
    EXPECT_EQ(env.stage, FilterEnvelopeState::release);
}

TEST(FilterEnvelope, HandOverStageRulesAndHeirChoice)
{
    const int stages[] = {FilterEnvelopeState::idle, FilterEnvelopeState::attack, FilterEnvelopeState::decaySustain,
                          FilterEnvelopeState::release};
    for (int stage : stages)
    {
        FilterEnvelopeState env;
        env.stage = stage;
        env.note = 60;
        handOverFilterEnvelope(env, 67);
        EXPECT_EQ(env.stage, FilterEnvelopeState::decaySustain) << "from stage " << stage;
        EXPECT_EQ(env.note, 67);
    }

    // The newest gated voice with another note wins; same-note voices are skipped.
    const std::vector<TestVoice> voices = {{50, true}, {55, true}, {60, true}, {62, false}};
    EXPECT_EQ(findFilterEnvelopeHeir(voices, 60), 55);
    EXPECT_EQ(findFilterEnvelopeHeir(voices, 70), 60);
    EXPECT_EQ(findFilterEnvelopeHeir(std::vector<TestVoice>{{60, true}, {61, false}}, 60), -1);
}

TEST(FilterEnvelope, OtherChannelDoesNotMoveTheEnvelope)
{
    // 64 on channel 2, then 60 on channel 1 owns the envelope.
    std::vector<TestVoice> voices = {{64, true}, {60, true}};
    FilterEnvelopeState env;
    triggerFilterEnvelope(env, 64, 2);
    triggerFilterEnvelope(env, 60, 1);

    // A note-off of 60 on channel 2 leaves it alone.
    moveFilterEnvelopeOnRelease(env, voices, 60, 2);
    EXPECT_EQ(env.stage, FilterEnvelopeState::attack);

    // Releasing 60 on channel 1 hands over to 64; the channel stays 1 ...
    voices[1].gate = false;
    moveFilterEnvelopeOnRelease(env, voices, 60, 1);
    EXPECT_EQ(env.note, 64);
    EXPECT_EQ(env.channel, 1);

    // ... so the note-off of 64 on channel 2 does not release it.
    voices[0].gate = false;
    moveFilterEnvelopeOnRelease(env, voices, 64, 2);
    EXPECT_EQ(env.stage, FilterEnvelopeState::decaySustain);
}
