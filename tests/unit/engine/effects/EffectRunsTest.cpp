// The output stages over runs of samples against the same stages sample by
// sample, bit for bit: runs of every length, delays shorter than a run,
// gliding delay times and reverb sizes, wraps at the lines' ends and of the
// sweep phases, and the whole chain with its switches and glides.
#include <gtest/gtest.h>

#include "ParameterTestHelpers.h"
#include "engine/effects/DelayEffect.h"
#include "engine/effects/DelayLine.h"
#include "engine/effects/DistortionEffect.h"
#include "engine/effects/EffectMath.h"
#include "engine/effects/EffectSettings.h"
#include "engine/effects/NoiseEffects.h"
#include "engine/effects/ReverbEffect.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace
{
// Phases are wrapped at this float value. The references use it as the std::fmod modulus.
constexpr float twoPi = 6.2831855f;

// Loud enough to drive the feedback paths into their limits now and then.
std::vector<float> testSignal (int length, std::uint32_t seed)
{
    // A linear congruential generator. Its top 24 bits are scaled to [0, 1) and mapped to [-1.5,
    // 1.5), so each seed gives the same signal every time.
    std::vector<float> x (static_cast<size_t> (length));
    for (auto& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float> (seed >> 8) / 16777216.0f * 3.0f - 1.5f;
    }
    return x;
}

// Silence with two bursts in it, and a few -0 samples, which are not
// silence to the stages' shortcuts.
std::vector<float> burstSignal (int length, std::uint32_t seed)
{
    auto x = testSignal (length, seed);
    for (int t = 0; t < length; ++t)
    {
        // For length 5000, the bursts cover samples 500 to 549 and 2500 to 2519. The -0 samples
        // fall at 5, 1002, 1999 and so on.
        const bool burst = (t >= length / 10 && t < length / 10 + 50) || (t >= length / 2 && t < length / 2 + 20);
        if (! burst)
            x[(size_t) t] = t % 997 == 5 ? -0.0f : 0.0f;
    }
    return x;
}

// Every stage is compared on both kinds of input.
std::vector<float> signalOfKind (int kind, int length, std::uint32_t seed)
{
    return kind == 0 ? testSignal (length, seed) : burstSignal (length, seed);
}

::testing::AssertionResult sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
    for (size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<std::uint32_t> (a[i]) != std::bit_cast<std::uint32_t> (b[i]))
            return ::testing::AssertionFailure() << "at " << i << ": " << a[i] << " and " << b[i];
    return ::testing::AssertionSuccess();
}

// Calls f (start, length) over [0, total) in runs of uneven lengths, some
// longer than a chunk.
template <typename F>
void inRuns (int total, F&& f)
{
    // One cycle of these lengths covers 345 samples. The last run is cut to whatever remains.
    constexpr int lengths[] { 1, 3, 64, 17, 100, 2, 64, 64, 31 };
    for (int start = 0, k = 0; start < total; ++k)
    {
        const int length = std::min (lengths[k % 9], total - start);
        f (start, length);
        start += length;
    }
}

// A value gliding from `from` to `to` per sample as the processor glides,
// jumping back to `from` halfway.
std::vector<float> glided (float from, float to, float coefficient, int length)
{
    // The value is stepped before it is stored, so the first entry is already from + (to - from) *
    // coefficient. A coefficient of 0 holds from throughout.
    std::vector<float> values;
    float g = from;
    for (int t = 0; t < length; ++t)
    {
        if (t == length / 2)
            g = from;
        g += (to - g) * coefficient;
        values.push_back (g);
    }
    return values;
}
} // namespace

// wrapPhase must match std::fmod by twoPi, roundHalfAwayFromZero must match std::round, and
// clampLikeStd must match std::clamp. Each is checked over special values, a sweep from -20 to 20,
// and every float near one and two periods.
TEST (EffectRuns, PhaseWrapRoundingAndClampAreTheLibraryCallsBitForBit)
{
    std::vector<float> xs { 0.0f, -0.0f, 0.5f, -0.5f, 1.5f, -2.5f, 0.49999997f, 8388607.5f, -8388608.0f, 1.0e9f,
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min() };
    // The step is 1e-4 of |x|, but never less than 1e-4.
    for (float x = -20.0f; x < 20.0f; x += std::max (std::abs (x) * 1.0e-4f, 1.0e-4f))
        xs.push_back (x);
    for (float edge : { twoPi, 2.0f * twoPi })
        for (float x = edge, below = edge; x < edge * 1.0001f; x = std::nextafter (x, 100.0f))
        {
            xs.push_back (x);
            xs.push_back (below = std::nextafter (below, 0.0f));
        }

    std::vector<float> wrapped, fmodded, rounded, libraryRounded, clamped, libraryClamped;
    for (float x : xs)
    {
        wrapped.push_back (wrapPhase (x));
        fmodded.push_back (std::fmod (x, twoPi));
        rounded.push_back (roundHalfAwayFromZero (x * 4096.0f));
        libraryRounded.push_back (std::round (x * 4096.0f));
        // The range from -0 to +0 checks which signed zero the clamp returns.
        for (auto [lo, hi] : { std::pair { -2.0f, 2.0f }, { 0.0f, 0.95f }, { -0.0f, 0.0f } })
        {
            clamped.push_back (clampLikeStd (x, lo, hi));
            libraryClamped.push_back (std::clamp (x, lo, hi));
        }
    }
    EXPECT_TRUE (sameBits (wrapped, fmodded));
    EXPECT_TRUE (sameBits (rounded, libraryRounded));
    EXPECT_TRUE (sameBits (clamped, libraryClamped));
}

namespace
{
struct DelayCase
{
    const char* name;
    float sampleRate;
    size_t lineLength;
    float timeFrom, timeTo, glide, feedback, mix;
};
// At these rates, "below one sample" is a delay of 0.2 samples. "delay shorter than a run" glides
// from 5 to 7.1 samples. "beyond the line" asks for 24000 samples of a 500-sample line.
const DelayCase delayCases[] {
    { "long delay, the line wraps", 48000.0f, 2000, 0.02f, 0.02f, 0.0f, 0.9f, 0.5f },
    { "delay shorter than a run", 1000.0f, 300, 0.005f, 0.0071f, 0.3f, 0.8f, 1.0f },
    { "below one sample", 1000.0f, 300, 0.0002f, 0.0002f, 0.0f, 0.5f, 0.7f },
    { "beyond the line", 48000.0f, 500, 0.5f, 0.5f, 0.0f, 1.0f, 0.5f },
    { "gliding time", 8000.0f, 4000, 0.01f, 0.3f, 0.01f, 0.6f, 0.4f },
    { "gliding down through short delays", 2000.0f, 900, 0.2f, 0.0f, 0.02f, 0.92f, 0.6f },
    { "no feedback: silent again after each burst", 8000.0f, 4000, 0.05f, 0.05f, 0.0f, 0.0f, 0.5f },
};

// One channel's delay sample by sample: its output, line, write index and state.
struct DelayChannelRender
{
    std::vector<float> out, line;
    int writeIndex = 0;
    float state = 0.0f;
};

// Carries the line, write index and state from sample to sample as the per-sample stage does, with
// the delay time taken for each sample.
DelayChannelRender delaySampleBySample (const DelayCase& c, size_t lineLength, const std::vector<float>& x,
                                        const std::vector<float>& times)
{
    DelayChannelRender r;
    r.line.assign (lineLength, 0.0f);
    for (size_t t = 0; t < x.size(); ++t)
        r.out.push_back (processDelayChannel (x[t], r.line, r.writeIndex, c.mix, times[t], c.feedback, r.state, c.sampleRate));
    return r;
}

// Compares the output, the line contents, the write index and the state bits.
void expectSameChannel (const DelayChannelRender& a, const DelayChannelRender& b)
{
    EXPECT_TRUE (sameBits (a.out, b.out));
    EXPECT_TRUE (sameBits (a.line, b.line));
    EXPECT_EQ (a.writeIndex, b.writeIndex);
    EXPECT_EQ (std::bit_cast<std::uint32_t> (a.state), std::bit_cast<std::uint32_t> (b.state));
}
} // namespace

TEST (EffectRuns, DelayRunIsTheChannelStageSampleBySample)
{
    for (const DelayCase& c : delayCases)
    for (int kind : { 0, 1 })
    {
        SCOPED_TRACE (testing::Message() << c.name << ", input " << kind);
        constexpr int length = 5000;
        const auto x = signalOfKind (kind, length, 7);
        const auto times = glided (c.timeFrom, c.timeTo, c.glide, length);

        const auto expected = delaySampleBySample (c, c.lineLength, x, times);

        // The output starts as a copy of the input because the run form works in place. The line
        // starts zeroed, and the write index and state start at 0.
        DelayChannelRender runs { x, std::vector<float> (c.lineLength, 0.0f) };
        inRuns (length, [&] (int start, int count) {
            // Times are offset by start, so each run sees the same per-sample times as the
            // reference.
            processDelayRun (runs.out.data() + start, count, { runs.line, runs.writeIndex, runs.state }, c.mix,
                             times.data() + start, c.feedback, c.sampleRate);
        });
        expectSameChannel (expected, runs);
    }
}

TEST (EffectRuns, StereoDelayRunIsEachChannelsStageSampleBySample)
{
    // The channels step side by side where their lines match: one loud while
    // the other holds bursts and silence, and lines of two lengths, where
    // each channel runs on its own.
    for (const DelayCase& c : delayCases)
    for (size_t rightLonger : { 0u, 1u })
    {
        SCOPED_TRACE (testing::Message() << c.name << (rightLonger ? ", lines of two lengths" : ""));
        constexpr int length = 5000;
        // Left is noise with seed 7, right is bursts with seed 11.
        const auto xL = signalOfKind (0, length, 7), xR = signalOfKind (1, length, 11);
        const auto times = glided (c.timeFrom, c.timeTo, c.glide, length);
        const auto expectedL = delaySampleBySample (c, c.lineLength, xL, times);
        // The right line is one sample longer when rightLonger is 1.
        const auto expectedR = delaySampleBySample (c, c.lineLength + rightLonger, xR, times);

        DelayChannelRender left { xL, std::vector<float> (c.lineLength, 0.0f) };
        DelayChannelRender right { xR, std::vector<float> (c.lineLength + rightLonger, 0.0f) };
        inRuns (length, [&] (int start, int count) {
            processDelayRunStereo (left.out.data() + start, right.out.data() + start, count,
                                   { left.line, left.writeIndex, left.state }, { right.line, right.writeIndex, right.state },
                                   c.mix, times.data() + start, c.feedback, c.sampleRate);
        });
        expectSameChannel (expectedL, left);
        expectSameChannel (expectedR, right);
    }
}

TEST (EffectRuns, ChorusRunIsTheChannelStagesAndPhaseStepSampleBySample)
{
    struct Case
    {
        const char* name;
        float sampleRate;
        size_t leftLength, rightLength;
        float depth, rate, mix;
    };
    // A 2-sample right line leaves the right channel with no usable delay.
    const Case cases[] {
        { "processor's lines", 48000.0f, 4801, 4801, 1.0f, 5.0f, 0.5f },
        { "short delays, many phase wraps", 1000.0f, 30, 30, 1.0f, 180.0f, 0.8f },
        { "delays beyond the line", 1000.0f, 12, 9, 0.7f, 3.0f, 1.0f },
        { "right line unusable", 8000.0f, 200, 2, 0.3f, 1.0f, 0.5f },
        { "silent runs write over an older burst", 8000.0f, 801, 801, 0.2f, 2.0f, 0.5f },
    };
    for (const Case& c : cases)
    for (int kind : { 0, 1 })
    {
        SCOPED_TRACE (testing::Message() << c.name << ", input " << kind);
        constexpr int length = 3000;
        const auto inLeft = signalOfKind (kind, length, 11), inRight = signalOfKind (kind, length, 12);

        std::vector<float> lineLA (c.leftLength, 0.0f), lineRA (c.rightLength, 0.0f), leftA, rightA;
        int wLA = 0, wRA = 0;
        float phaseA = 0.0f;
        for (size_t t = 0; t < (size_t) length; ++t)
        {
            // Delays are taken from the phase before it advances. The phase is then stepped and
            // wrapped with std::fmod.
            const ChorusDelays delays = chorusDelaysAt (phaseA, c.depth, c.sampleRate);
            leftA.push_back (processChorusChannel (inLeft[t], lineLA, wLA, c.mix, delays.left));
            rightA.push_back (processChorusChannel (inRight[t], lineRA, wRA, c.mix, delays.right));
            phaseA = std::fmod (c.rate * twoPi / c.sampleRate + phaseA, twoPi);
        }

        std::vector<float> lineLB (c.leftLength, 0.0f), lineRB (c.rightLength, 0.0f), leftB (inLeft), rightB (inRight);
        int wLB = 0, wRB = 0;
        float phaseB = 0.0f;
        inRuns (length, [&] (int start, int count) {
            // The run form advances phaseB itself by chorusPhaseStep each sample. It must end with
            // the same bits as the fmod reference.
            processChorusRun (leftB.data() + start, rightB.data() + start, count, { lineLB, wLB }, { lineRB, wRB },
                              c.mix, c.depth, phaseB, chorusPhaseStep (c.rate, c.sampleRate), c.sampleRate);
        });

        EXPECT_TRUE (sameBits (leftA, leftB));
        EXPECT_TRUE (sameBits (rightA, rightB));
        EXPECT_TRUE (sameBits (lineLA, lineLB));
        EXPECT_TRUE (sameBits (lineRA, lineRB));
        EXPECT_EQ (wLA, wLB);
        EXPECT_EQ (wRA, wRB);
        EXPECT_EQ (std::bit_cast<std::uint32_t> (phaseA), std::bit_cast<std::uint32_t> (phaseB));
    }
}

namespace
{
// One channel's reverb: four combs with their indices and filter states, and two all-passes with
// their indices.
struct ReverbLines
{
    std::array<std::vector<float>, 4> combs;
    std::array<std::vector<float>, 2> allpasses;
    int combIndex[4] {}, allpassIndex[2] {};
    float combState[4] {};

    // The processor's line lengths for the rate, the combs `combLength` long
    // where given; `stale` samples just ahead of the write index hold an old
    // signal, which the first samples overwrite before anything reads them.
    ReverbLines (float sampleRate, size_t combLength = 0, size_t stale = 0)
    {
        for (auto& comb : combs)
            comb.assign (combLength > 0 ? combLength : static_cast<size_t> (1.2 * sampleRate) + 1, 0.0f);
        allpasses[0].assign (static_cast<size_t> (0.05 * sampleRate) + 2, 0.0f);
        allpasses[1].assign (static_cast<size_t> (0.028 * sampleRate) + 2, 0.0f);
        for (auto* lines : { combs.data(), combs.data() + 1, combs.data() + 2, combs.data() + 3, allpasses.data(),
                             allpasses.data() + 1 })
            std::fill_n (lines->begin(), std::min (stale, lines->size()), 0.5f);
    }

    // Hands this object's lines, indices and comb states to the reverb stage as one channel.
    ReverbChannel channel() { return { combs, combIndex, combState, allpasses, allpassIndex }; }

    void expectSameAs (const ReverbLines& other) const
    {
        for (size_t k = 0; k < 4; ++k)
        {
            EXPECT_TRUE (sameBits (combs[k], other.combs[k])) << "comb " << k;
            EXPECT_EQ (combIndex[k], other.combIndex[k]);
            EXPECT_EQ (std::bit_cast<std::uint32_t> (combState[k]), std::bit_cast<std::uint32_t> (other.combState[k]));
        }
        for (size_t a = 0; a < 2; ++a)
        {
            EXPECT_TRUE (sameBits (allpasses[a], other.allpasses[a])) << "all-pass " << a;
            EXPECT_EQ (allpassIndex[a], other.allpassIndex[a]);
        }
    }
};
} // namespace

TEST (EffectRuns, ReverbRunIsTheChannelStageSampleBySample)
{
    struct Case
    {
        const char* name;
        float sampleRate;
        size_t combLength;
        float sizeFrom, sizeTo, glide, damping, mix;
        int length;
        // Defaults to no stale samples, so the earlier cases leave it out.
        size_t stale = 0;
    };
    const Case cases[] {
        { "processor's lines, one size", 48000.0f, 0, 0.58f, 0.58f, 0.0f, 0.3f, 0.5f, 3000 },
        { "smallest size: all-passes shorter than a run, lines wrap", 8000.0f, 0, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 20000 },
        { "gliding size", 16000.0f, 0, 0.05f, 1.0f, 0.001f, 0.0f, 0.7f, 6000 },
        { "size jumping", 8000.0f, 0, 1.0f, 0.3f, 1.0f, 0.5f, 0.5f, 4000 },
        { "combs shorter than their delays", 48000.0f, 100, 1.0f, 1.0f, 0.0f, 0.2f, 0.6f, 3000 },
        { "silent runs write over older samples", 48000.0f, 0, 0.58f, 0.58f, 0.0f, 0.3f, 0.5f, 3000, 200 },
    };
    // The channels run side by side: both loud, both in bursts, and one loud
    // while the other is silent between its bursts.
    const std::pair<int, int> inputKinds[] { { 0, 0 }, { 1, 1 }, { 0, 1 } };
    for (const Case& c : cases)
    for (const auto& [kindLeft, kindRight] : inputKinds)
    {
        SCOPED_TRACE (testing::Message() << c.name << ", inputs " << kindLeft << " and " << kindRight);
        const auto inLeft = signalOfKind (kindLeft, c.length, 21), inRight = signalOfKind (kindRight, c.length, 22);
        const auto sizes = glided (c.sizeFrom, c.sizeTo, c.glide, c.length);

        // rightA is copied from leftA, so both channels start from the same lines.
        ReverbLines leftA (c.sampleRate, c.combLength, c.stale), rightA (leftA);
        std::vector<float> outLeftA, outRightA;
        for (size_t t = 0; t < (size_t) c.length; ++t)
        {
            outLeftA.push_back (
                processReverbChannel (inLeft[t], leftA.channel(), c.mix, sizes[t], c.damping, 0, c.sampleRate));
            outRightA.push_back (
                processReverbChannel (inRight[t], rightA.channel(), c.mix, sizes[t], c.damping, 1, c.sampleRate));
        }

        ReverbLines leftB (c.sampleRate, c.combLength, c.stale), rightB (leftB);
        std::vector<float> outLeftB (inLeft), outRightB (inRight);
        inRuns (c.length, [&] (int start, int count) {
            processReverbRun (outLeftB.data() + start, outRightB.data() + start, count, leftB.channel(),
                              rightB.channel(), c.mix, sizes.data() + start, c.damping, c.sampleRate);
        });

        EXPECT_TRUE (sameBits (outLeftA, outLeftB));
        EXPECT_TRUE (sameBits (outRightA, outRightB));
        leftA.expectSameAs (leftB);
        rightA.expectSameAs (rightB);
    }
}

// With only 2 samples in its second all-pass, the right channel must come back bit for bit dry,
// even at mix 1. The left channel, with full lines, must change.
TEST (EffectRuns, ReverbRunPassesAChannelWithAShortLineThrough)
{
    ReverbLines left (8000.0f), right (8000.0f);
    right.allpasses[1].assign (2, 0.0f);
    auto l = testSignal (100, 3), r = testSignal (100, 4);
    const auto dryRight = r;
    const std::vector<float> sizes (100, 0.5f);
    processReverbRun (l.data(), r.data(), 100, left.channel(), right.channel(), 1.0f, sizes.data(), 0.5f, 8000.0f);
    EXPECT_TRUE (sameBits (r, dryRight));
    EXPECT_FALSE (sameBits (l, testSignal (100, 3)));
}

TEST (EffectRuns, DistortionCrusherAndNoiseRunsAreTheirStagesSampleBySample)
{
    constexpr int length = 6000;
    const auto inLeft = testSignal (length, 31), inRight = testSignal (length, 32);

    for (int kind : { 0, 1 })
    {
        SCOPED_TRACE (kind);
        // Kind 1 sets the last two arguments to 0. Both states start equal, since b is a copy of
        // a.
        DistortionState a = makeDistortionState (5.0f, 0.6f, 0.8f, kind == 0 ? 0.1f : 0.0f, kind == 0 ? -0.2f : 0.0f);
        DistortionState b = a;
        // The right channel's bursts come later than the left's.
        std::vector<float> leftA = signalOfKind (kind, length, 33), rightA = signalOfKind (kind, length + 400, 34);
        rightA.erase (rightA.begin(), rightA.begin() + 400);
        std::vector<float> leftB (leftA), rightB (rightA);
        for (size_t t = 0; t < (size_t) length; ++t)
            processDistortion (a, leftA[t], rightA[t], leftA[t], rightA[t]);
        inRuns (length,
                [&] (int start, int count) { processDistortionRun (b, leftB.data() + start, rightB.data() + start, count); });
        EXPECT_TRUE (sameBits (leftA, leftB));
        EXPECT_TRUE (sameBits (rightA, rightB));
        EXPECT_EQ (a.stateL, b.stateL);
        EXPECT_EQ (a.stateR, b.stateR);
    }


    // Halfway points, whole numbers, signed zeros, NaN and values past 2^23
    // steps; an odd count leaves the last samples to the one-at-a-time loop.
    for (float levels : { 16.0f, 64.0f, 4096.0f, 1.0e7f })
    {
        // Drops the last sample, so 5999 samples are crushed. That odd count reaches the crusher's
        // tail loop.
        std::vector<float> special (inLeft.begin(), inLeft.end() - 1);
        for (size_t t = 0; t < 40; ++t)
            special[t] = static_cast<float> (static_cast<int> (t) - 20) / (2.0f * levels);
        special[40] = -0.0f;
        special[41] = std::numeric_limits<float>::quiet_NaN();
        // 1e30 times any level is far past 2^23 steps.
        special[42] = 1.0e30f;
        std::vector<float> libraryLeft, libraryRight;
        for (size_t t = 0; t < special.size(); ++t)
        {
            // The reference for each sample is std::round(levels * x) / levels.
            libraryLeft.push_back (std::round (levels * special[t]) / levels);
            libraryRight.push_back (std::round (levels * inRight[t]) / levels);
        }
        std::vector<float> crushedLeft (special), crushedRight (inRight.begin(), inRight.end() - 1);
        crushRun (crushedLeft.data(), crushedRight.data(), length - 1, levels);
        EXPECT_TRUE (sameBits (crushedLeft, libraryLeft)) << levels;
        EXPECT_TRUE (sameBits (crushedRight, libraryRight)) << levels;
    }

    struct Case
    {
        bool hum, overdrive;
        float lineFrequency, sampleRate;
    };
    for (const Case c : { Case { true, false, 50.0f, 48000.0f }, Case { false, true, 50.0f, 48000.0f },
                          Case { true, true, 60.0f, 44100.0f }, Case { true, true, 60.0f, 150.0f } })
    {
        SCOPED_TRACE (testing::Message() << c.hum << c.overdrive << c.lineFrequency << " " << c.sampleRate);
        // The hum as it was written before it had a run form: its phase kept by std::fmod.
        float phaseA = 0.0f;
        std::uint32_t regA = 0xC0FFEEu;
        std::vector<float> noiseA;
        for (int t = 0; t < length; ++t)
        {
            float hum = 0.0f;
            if (c.hum)
            {
                // The jitter takes one value from the register before the overdrive takes its own.
                // Both the hum and the register depend on this order.
                const float jitter = speakerOverdriveSample (regA, 1.0f / 0.6f) > 0.0f ? 1.0f : -1.0f;
                // The jitter moves the hum frequency by ±0.35%.
                phaseA = std::fmod ((jitter * 0.0035f + 1.0f) * c.lineFrequency * twoPi / c.sampleRate + phaseA, twoPi);
                hum = std::sin (phaseA) * 0.7f * 0.5f;
            }
            noiseA.push_back (hum + (c.overdrive ? speakerOverdriveSample (regA, 0.4f) : 0.0f));
        }

        float phaseB = 0.0f;
        std::uint32_t regB = 0xC0FFEEu;
        std::vector<float> noiseB (length);
        // The 0.7 and 0.4 match the constants in the reference loop above.
        const AddedNoiseSettings settings { c.hum, c.lineFrequency, 0.7f, c.overdrive, 0.4f, c.sampleRate };
        inRuns (length, [&] (int start, int count) { addedNoiseRun (noiseB.data() + start, count, settings, phaseB, regB); });
        EXPECT_TRUE (sameBits (noiseA, noiseB));
        EXPECT_EQ (regA, regB);
    }
}

namespace
{
// The chain sample by sample, as processOutputStagesBlock ran it before it
// had a run form.
void processSampleBySample (KorvelleAudioProcessor& p, const EffectSettings& fx, float* left, float* right, int n)
{
    // Switch transitions are applied before the block's distortion state is read. The state is
    // stored back only after the last sample.
    p.applyEffectSwitchTransitions (fx);
    DistortionState distortion = p.distortionForBlock (fx);
    for (int i = 0; i < n; ++i)
    {
        const OutputStageSample out = p.runOutputStages (fx, distortion, left[i], right[i]);
        // The shared noise is added to both channels.
        left[i] = out.left + out.noise;
        right[i] = out.right + out.noise;
    }
    p.storeDistortionState (fx, distortion);
}
} // namespace

TEST (EffectRuns, WholeChainOverRunsIsTheChainSampleBySample)
{
    using Settings = std::initializer_list<std::pair<const char*, float>>;
    // Applied in turn between blocks: every effect on, then times and sizes
    // that glide, a switch off and on again, the crusher and mod amounts.
    const Settings steps[] {
        { { "distortion_enable", 1 }, { "chorus_enable", 1 }, { "delay_enable", 1 }, { "reverb_enable", 1 },
          { "line_noise_enable", 1 }, { "speaker_overdrive_enable", 1 }, { "bitcrusher_amount", 0.3f },
          { "delay_feedback", 0.8f }, { "delay_mix", 0.5f }, { "reverb_mix", 0.6f }, { "chorus_mix", 0.5f } },
        { { "delay_time", 0.01f }, { "reverb_size", 0.0f } },
        { { "reverb_size", 1.0f }, { "reverb_damping", 0.9f }, { "chorus_depth", 1.0f }, { "chorus_rate", 8.0f } },
        { { "delay_enable", 0 }, { "reverb_enable", 0 }, { "distortion_tone", 0.9f } },
        { { "delay_enable", 1 }, { "reverb_enable", 1 }, { "delay_time", 0.5f }, { "bitcrusher_amount", 0.0f } },
    };
    // The same block sizes run after each settings step. They include 1 and odd lengths, so glides
    // and phases cross block edges.
    const int blockSizes[] { 512, 1, 37, 64, 200 };

    for (const double rate : { 48000.0, 8000.0 })
    {
        SCOPED_TRACE (rate);
        // Two processors, prepared alike, are given the same settings. One runs the block form and
        // the other the sample-by-sample chain.
        KorvelleAudioProcessor runs, samples;
        runs.prepareToPlay (rate, 512);
        samples.prepareToPlay (rate, 512);
        std::uint32_t seed = 41;
        for (const Settings& step : steps)
        {
            setPlainValues (runs, step);
            setPlainValues (samples, step);
            // The effect settings are read from the runs processor. The same values were set on
            // both processors.
            const EffectSettings fx = readEffectSettings (runs.engineParameters.effects, {}, rate);
            for (int blockSize : blockSizes)
            {
                // Noisy blocks and silent ones, the silent ones +0 except where
                // one channel holds a -0.
                auto leftA = testSignal (blockSize, ++seed), rightA = testSignal (blockSize, ++seed);
                // Every third seed gives a silent block. The right channel is -0 when the seed is
                // odd.
                if (seed % 3 == 0)
                {
                    std::fill (leftA.begin(), leftA.end(), 0.0f);
                    std::fill (rightA.begin(), rightA.end(), seed % 2 == 0 ? 0.0f : -0.0f);
                }
                auto leftB = leftA, rightB = rightA;
                processSampleBySample (samples, fx, leftA.data(), rightA.data(), blockSize);
                runs.processOutputStagesBlock (fx, leftB.data(), rightB.data(), blockSize);
                ASSERT_TRUE (sameBits (leftA, leftB)) << blockSize;
                ASSERT_TRUE (sameBits (rightA, rightB)) << blockSize;
            }
        }
        // After all steps, the delay and reverb glides, the chorus phase and the noise register
        // must also match.
        EXPECT_EQ (runs.glidedDelayTime, samples.glidedDelayTime);
        EXPECT_EQ (runs.glidedReverbSize, samples.glidedReverbSize);
        EXPECT_EQ (runs.chorusPhase, samples.chorusPhase);
        EXPECT_EQ (runs.sharedNoiseRegister, samples.sharedNoiseRegister);
    }
}
