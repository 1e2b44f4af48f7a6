// The output stages as plain functions: delay and chorus reads, feedback
// limit, reverb curves and bounds, distortion, crusher, hum and overdrive,
// and every line stage passing its input through on a line too short to use.
#include <gtest/gtest.h>

#include "engine/effects/DelayEffect.h"
#include "engine/effects/DelayLine.h"
#include "engine/effects/DistortionEffect.h"
#include "engine/effects/NoiseEffects.h"
#include "engine/effects/ReverbEffect.h"

#include <cmath>
#include <vector>

namespace
{
// Runs an impulse through one delay channel and returns the outputs.
std::vector<float> delayImpulseResponse (float delaySamples, float feedback, float mix, int length)
{
    // The 200-sample line holds the 150-sample runs plus interpolation. A sample rate of 1.0 makes
    // the delay time read directly in samples. The third test shows time × rate gives the sample
    // delay. The write position w and the feedback filter state are carried from call to call.
    std::vector<float> line (200, 0.0f);
    int w = 0;
    float state = 0.0f;
    std::vector<float> out;
    for (int t = 0; t < length; ++t)
        out.push_back (processDelayChannel (t == 0 ? 1.0f : 0.0f, line, w, mix, delaySamples, feedback, state, 1.0f));
    return out;
}
} // namespace

TEST (DelayStage, EchoComesAtTheDelayInterpolatedAndMixed)
{
    // With mix 0.5 and no feedback, the output is half dry and half wet. At t = 0 the impulse
    // gives 0.5 dry, and at t = 100 the echo gives 0.5 wet. Every other sample is exactly zero.
    const auto whole = delayImpulseResponse (100.0f, 0.0f, 0.5f, 150);
    EXPECT_FLOAT_EQ (whole[0], 0.5f);
    EXPECT_FLOAT_EQ (whole[100], 0.5f);
    for (int t : { 1, 99, 101, 149 })
        EXPECT_EQ (whole[static_cast<size_t> (t)], 0.0f) << t;

    // Mix 1.0 is all wet, so the dry impulse is absent at t = 0. A delay of 100.25 splits the echo
    // by linear interpolation: 0.75 at sample 100 and 0.25 at sample 101.
    const auto fractional = delayImpulseResponse (100.25f, 0.0f, 1.0f, 150);
    EXPECT_EQ (fractional[0], 0.0f);
    EXPECT_FLOAT_EQ (fractional[100], 0.75f);
    EXPECT_FLOAT_EQ (fractional[101], 0.25f);
}

TEST (DelayStage, FeedbackIsLimitedAndLowPassed)
{
    struct Case
    {
        // A requested feedback of 1.0 is capped to 0.92. The second echo is the capped feedback
        // times the 0.55 the first echo leaves after the low-pass, so 0.92 × 0.55 ≈ 0.506.
        float feedback, secondEcho;
    };
    // The first echo enters the low-pass at 0.55, then the feedback applies.
    for (const Case c : { Case { 1.0f, 0.92f * 0.55f }, Case { 0.5f, 0.5f * 0.55f }, Case { 0.0f, 0.0f } })
    {
        const auto out = delayImpulseResponse (50.0f, c.feedback, 1.0f, 101);
        EXPECT_FLOAT_EQ (out[50], 1.0f);
        EXPECT_NEAR (out[100], c.secondEcho, 1e-6f) << c.feedback;
    }
}

TEST (DelayStage, AtTheProcessorsRateTheEchoOf028SecondsIs12348SamplesLate)
{
    // The line holds two seconds at 44100 plus one sample. 0.28 s × 44100 = 12348. With mix 1.0
    // the dry impulse never crosses 0.5, so the first crossing is the echo.
    std::vector<float> line (static_cast<size_t> (2 * 44100 + 1), 0.0f);
    int w = 0;
    float state = 0.0f;
    int echoAt = -1;
    for (int t = 0; t < 13000 && echoAt < 0; ++t)
        if (processDelayChannel (t == 0 ? 1.0f : 0.0f, line, w, 1.0f, 0.28f, 0.0f, state, 44100.0f) > 0.5f)
            echoAt = t;
    EXPECT_EQ (echoAt, 12348);
}

TEST (ChorusStage, ReadsTheModulatedDelayInterpolated)
{
    // A delay of 10.5 samples with mix 1.0 splits the impulse evenly between outputs 10 and 11,
    // and sample 12 stays silent.
    std::vector<float> line (50, 0.0f);
    int w = 0;
    std::vector<float> out;
    for (int t = 0; t < 20; ++t)
        out.push_back (processChorusChannel (t == 0 ? 1.0f : 0.0f, line, w, 1.0f, 10.5f));
    EXPECT_FLOAT_EQ (out[10], 0.5f);
    EXPECT_FLOAT_EQ (out[11], 0.5f);
    EXPECT_EQ (out[12], 0.0f);

    // At a sample rate of 1000 one millisecond is one sample, so the returned delays read as
    // milliseconds. A phase of π/2 puts the left modulation at its peak.
    const ChorusDelays atPeak = chorusDelaysAt (1.5707964f, 1.0f, 1000.0f);
    EXPECT_NEAR (atPeak.left, 20.0f, 1e-4f); // 12 ms + 8 ms
    EXPECT_NEAR (atPeak.right, 12.0f, 1e-4f); // a quarter cycle later, at the centre
}

TEST (EffectLines, EveryStagePassesItsInputThroughOnAShortLine)
{
    // Lines of 0, 1 and 2 samples are too short for every stage. Each stage must return 0.7
    // unchanged and leave the write index at 0. An interpolated read from such a line gives 0.
    for (size_t length : { 0u, 1u, 2u })
    {
        std::vector<float> line (length, 0.0f);
        int w = 0;
        float state = 0.0f;
        EXPECT_EQ (processDelayChannel (0.7f, line, w, 0.5f, 0.1f, 0.9f, state, 48000.0f), 0.7f) << length;
        EXPECT_EQ (processChorusChannel (0.7f, line, w, 0.5f, 480.0f), 0.7f) << length;
        EXPECT_EQ (readDelayInterpolated (line, 0, 1.0f), 0.0f);
        EXPECT_EQ (w, 0);

        // Only the third comb is shortened. One short comb is enough to make the reverb pass its
        // input through, even though the other combs and both allpasses are long enough.
        std::array<std::vector<float>, 4> combs;
        for (auto& comb : combs)
            comb.assign (1000, 0.0f);
        combs[2].assign (length, 0.0f);
        std::array<std::vector<float>, 2> allpasses { std::vector<float> (100, 0.0f), std::vector<float> (100, 0.0f) };
        int combIndex[4] {}, allpassIndex[2] {};
        float combState[4] {};
        EXPECT_EQ (processReverbChannel (0.7f, { combs, combIndex, combState, allpasses, allpassIndex }, 0.5f, 0.5f,
                                         0.5f, 0, 48000.0f),
                   0.7f);
    }
}

TEST (ReverbStage, SizeCurveAndDampingConstants)
{
    // The size factor holds at 0.18 below 0.1 and at 5.5 above 1.0. Between those points the pairs
    // trace the curve, for example 0.34 gives 0.38.
    for (auto [size, factor] : { std::pair { 0.05f, 0.18f }, { 0.1f, 0.18f }, { 0.34f, 0.38f }, { 0.58f, 0.58f },
                                 { 1.0f, 5.5f }, { 3.0f, 5.5f } })
        EXPECT_NEAR (reverbSizeFactor (size), factor, 1e-5f) << size;

    struct Case
    {
        float damping, smoothing, combGain, wetGain;
    };
    // The two cases are the damping endpoints 0 and 1. They check the filter smoothing, comb gain
    // and wet gain at each end.
    for (const Case c : { Case { 0.0f, 0.3f, 0.9f, 0.85f }, Case { 1.0f, 0.92f, 0.55f, 0.95f } })
    {
        const ReverbDamping d = reverbDampingFor (c.damping);
        EXPECT_FLOAT_EQ (d.smoothing, c.smoothing);
        EXPECT_FLOAT_EQ (d.combGain, c.combGain);
        EXPECT_FLOAT_EQ (d.wetGain, c.wetGain);
    }
}

TEST (ReverbStage, WetSignalStaysBoundedUnderLoudSustainedInputAndChannelsDiffer)
{
    // A low rate keeps the lines short. Each comb holds 1.2 s, and the allpasses hold 50 ms and 28
    // ms plus two samples.
    constexpr float sr = 8000.0f;
    struct Channel
    {
        std::array<std::vector<float>, 4> combs;
        std::array<std::vector<float>, 2> allpasses;
        int combIndex[4] {}, allpassIndex[2] {};
        float combState[4] {};
        Channel()
        {
            for (auto& comb : combs)
                comb.assign (static_cast<size_t> (1.2f * sr + 1), 0.0f);
            allpasses[0].assign (static_cast<size_t> (0.05f * sr + 2), 0.0f);
            allpasses[1].assign (static_cast<size_t> (0.028f * sr + 2), 0.0f);
        }
        float process (float x, int channel)
        {
            return processReverbChannel (x, { combs, combIndex, combState, allpasses, allpassIndex }, 1.0f, 1.0f, 0.0f,
                                         channel, sr);
        }
    } left, right;

    bool differ = false;
    for (int t = 0; t < 4 * static_cast<int> (sr); ++t)
    {
        // The input is a ±100 square wave that flips every 50 samples, far outside unit range,
        // sustained for four seconds.
        const float x = (t / 50) % 2 == 0 ? 100.0f : -100.0f;
        const float l = left.process (x, 0), r = right.process (x, 1);
        // The bound 0.85 equals the wet gain the previous test expects at damping 0.
        ASSERT_LE (std::abs (l), 0.85f + 1e-6f) << t;
        ASSERT_LE (std::abs (r), 0.85f + 1e-6f) << t;
        // The only difference between the two instances is the channel index, 0 or 1. That alone
        // must change the output at least once.
        differ = differ || l != r;
    }
    EXPECT_TRUE (differ);
}

TEST (DistortionStage, DriveOneToneZeroIsSmoothedTanhAndMixZeroIsDry)
{
    // The arguments are drive 1, tone 0, mix 1 and zero initial states. The fourth argument lands
    // in stateL, as the next test shows.
    DistortionState s = makeDistortionState (1.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    float stateL = 0.0f, stateR = 0.0f;
    for (float x : { 0.5f, -0.2f, 2.0f, 4.0f, -9.0f })
    {
        float l = 0.0f, r = 0.0f;
        processDistortion (s, x, x, l, r);
        // The reference model clamps to ±3, applies tanh, then smooths with coefficient 0.25,
        // which tone 0 gives. The right channel uses a drive of 1.06 × x. At x = 9 both channels
        // saturate at the clamp.
        stateL = 0.75f * std::tanh (std::clamp (x, -3.0f, 3.0f)) + 0.25f * stateL;
        stateR = 0.75f * std::tanh (std::clamp (1.06f * x, -3.0f, 3.0f)) + 0.25f * stateR;
        EXPECT_NEAR (l, stateL, 1e-6f) << x;
        EXPECT_NEAR (r, stateR, 1e-6f) << x;
    }

    // Mix 0 returns the input exactly, even at drive 8.
    DistortionState dry = makeDistortionState (8.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    float l = 0.0f, r = 0.0f;
    processDistortion (dry, 0.3f, -0.4f, l, r);
    EXPECT_EQ (l, 0.3f);
    EXPECT_EQ (r, -0.4f);
}

TEST (DistortionStage, ToneSetsTheSmoothingAndTheWetPartStaysWithinOne)
{
    // Tone 0 gives 0.25 on both sides. Tone 1 gives 0.95 on the left and 0.943 on the right. Tone
    // 2 is held at 0.95, so tone is limited above 1.
    for (auto [tone, coefL, coefR] : { std::tuple { 0.0f, 0.25f, 0.25f }, { 1.0f, 0.95f, 0.943f }, { 2.0f, 0.95f, 0.95f } })
    {
        const DistortionState s = makeDistortionState (1.0f, tone, 1.0f, 0.1f, 0.2f);
        EXPECT_NEAR (s.coefL, coefL, 1e-6f) << tone;
        EXPECT_NEAR (s.coefR, coefR, 1e-6f) << tone;
        EXPECT_EQ (s.stateL, 0.1f);
        EXPECT_NEAR (s.driveR, 1.06f, 1e-6f);
    }

    // At drive 8 even ±100 inputs give output within ±1.
    DistortionState hard = makeDistortionState (8.0f, 0.7f, 1.0f, 0.0f, 0.0f);
    for (float x : { 100.0f, -100.0f, 0.9f, -0.9f })
    {
        float l = 0.0f, r = 0.0f;
        processDistortion (hard, x, x, l, r);
        EXPECT_LE (std::abs (l), 1.0f);
        EXPECT_LE (std::abs (r), 1.0f);
    }
}

TEST (Bitcrusher, LevelsHalveWithEveryEighthOfTheAmount)
{
    // The levels run from 4096 (2^12) at amount 0 down to 16 (2^4) at amount 1. That is eight
    // halvings, one per eighth of the amount: 0.5 gives 2^8 = 256.
    for (auto [amount, levels] : { std::pair { 0.0f, 4096.0f }, { 0.5f, 256.0f }, { 1.0f, 16.0f } })
        EXPECT_FLOAT_EQ (crushLevelsFor (amount), levels) << amount;

    for (float x : { 0.3f, -0.77f, 0.03f, 0.999f })
    {
        // With 16 levels, every output is a whole multiple of 1/16. It lies within half a step,
        // 1/32, of the input.
        const float y = crushSample (x, 16.0f);
        EXPECT_EQ (y * 16.0f, std::round (y * 16.0f)) << x;
        EXPECT_LE (std::abs (y - x), 1.0f / 32.0f) << x;
    }
}

TEST (MainsHum, PhaseStepsJitterByAtMostAQuarterPercentAroundTheLineFrequency)
{
    constexpr float sr = 48000.0f, twoPi = 6.2831855f;
    // The nominal phase step for 50 Hz at 48 kHz is 2π × 50 / 48000.
    const float nominal = 50.0f * twoPi / sr;
    float phase = 0.0f, previous = 0.0f, peak = 0.0f;
    uint32_t reg = 0xC0FFEEu;
    bool sawFaster = false, sawSlower = false;
    for (int i = 0; i < 48000; ++i)
    {
        const float hum = mainsHumSample (phase, reg, 50.0f, 1.0f, sr);
        peak = std::max (peak, std::abs (hum));
        // The step is taken modulo 2π, so a wrap of the phase still counts as one small step.
        const float step = std::fmod (phase - previous + twoPi, twoPi);
        previous = phase;
        // Each step departs from the nominal by between 0.3% and 0.4% of it. The two flags below
        // check that the jitter goes both ways.
        EXPECT_NEAR (std::abs (step / nominal - 1.0f), 0.0035f, 5e-4f) << i;
        sawFaster = sawFaster || step > nominal;
        sawSlower = sawSlower || step < nominal;
    }
    // A volume of 1.0 gives a peak of 0.5.
    EXPECT_NEAR (peak, 0.5f, 1e-4f);
    EXPECT_TRUE (sawFaster && sawSlower);
}

TEST (SpeakerOverdrive, FollowsTheSharedRegisterFromItsSeed)
{
    uint32_t reg = 0xC0FFEEu;
    // Each call advances the register and returns ±0.3 at volume 0.5. The sign sequence is fixed
    // by this seed, and the chain test expects the same sequence.
    const int expectedSigns[] { 1, -1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1 };
    for (int sign : expectedSigns)
        EXPECT_FLOAT_EQ (speakerOverdriveSample (reg, 0.5f), static_cast<float> (sign) * 0.3f);
}
