// Delay and chorus channel stages.
#include "engine/DelayEffect.h"

#include "engine/DelayLine.h"

#include "engine/EffectMath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace
{
void advance (int& writeIndex, int n) noexcept
{
    writeIndex = nextLineIndex (writeIndex, n);
}

// Compares bit patterns rather than values, so a run groups only times that are bit-for-bit the
// same: +0 and -0 split a run, and a NaN matches only the identical NaN.
bool sameBits (float a, float b) noexcept
{
    return std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b);
}
} // namespace

// The echo is read before this sample is written, so it comes from samples already in the line.
float processDelayChannel (float x, std::vector<float>& line, int& writeIndex, float mix, float timeInSeconds,
                           float feedback, float& feedbackState, float sampleRate)
{
    const int n = static_cast<int> (line.size());
    if (n < minimumUsableLineLength)
        return x;

    // The delay is held to 1..n-2 samples. For example, 48000 Hz × 2 s = 96000 on a 50000-sample
    // line becomes 49998.
    const float delay = std::clamp (sampleRate * timeInSeconds, 1.0f, static_cast<float> (n - 2));
    const float echo = readDelayInterpolated (line, writeIndex, delay);

    // A one-pole low-pass on the echo (0.45 old state, 0.55 new echo), clamped to ±2 so the loop
    // stays bounded.
    feedbackState = std::clamp (feedbackState * 0.45f + echo * 0.55f, -2.0f, 2.0f);
    // The feedback is capped here, so a feedback of 1.5 writes with 0.92.
    line[static_cast<size_t> (writeIndex)] = std::min (maximumDelayFeedback, feedback) * feedbackState + x;
    advance (writeIndex, n);

    return (1.0f - mix) * x + echo * mix;
}

float processChorusChannel (float x, std::vector<float>& line, int& writeIndex, float mix, float delayInSamples)
{
    const int n = static_cast<int> (line.size());
    if (n < minimumUsableLineLength)
        return x;

    int whole = static_cast<int> (std::floor (delayInSamples));
    // whole is limited to 1..n-1 and frac is taken from the limited value, so one wrap by n below
    // keeps i inside the line.
    whole = whole < 1 ? 1 : std::min (n - 1, whole);
    const float frac = delayInSamples - static_cast<float> (whole);

    // For example, writeIndex 3, whole 10 and n 100 give i 93 and j 92. A delay of 10.25 then
    // reads 0.25 × line[92] + 0.75 × line[93].
    int i = writeIndex - whole;
    if (i < 0)
        i += n;
    const int j = i - 1 < 0 ? n - 1 : i - 1;
    const float delayed = frac * line[static_cast<size_t> (j)] + (1.0f - frac) * line[static_cast<size_t> (i)];

    // Written after the read. Since whole is at least 1, the read never lands on this slot.
    line[static_cast<size_t> (writeIndex)] = x;
    advance (writeIndex, n);

    return (1.0f - mix) * x + delayed * mix;
}

ChorusDelays chorusDelaysAt (float phase, float depth, float sampleRate)
{
    constexpr float halfPi = 1.5707964f;
    const float sweep = depth * 8.0f;
    const float leftMs = std::sin (phase) * sweep + 12.0f;
    // A quarter cycle separates the channels. At depth 1 the delay sweeps 4..20 ms, and 12 ms at
    // 48000 Hz is 576 samples.
    const float rightMs = std::sin (phase + halfPi) * sweep + 12.0f;
    return { leftMs * sampleRate * 0.001f, rightMs * sampleRate * 0.001f };
}

// Gives what processDelayChannel gives sample by sample, but in sub-runs that share one delay
// time.
void processDelayRun (float* samples, int count, DelayChannel channel, float mix, const float* timesInSeconds,
                      float feedback, float sampleRate)
{
    const int n = static_cast<int> (channel.line.size());
    if (n < minimumUsableLineLength)
        return;

    const float loopGain = std::min (maximumDelayFeedback, feedback);
    const float dry = 1.0f - mix;
    // The silent shortcut below is taken only when these hold, since a non-finite gain or a mix
    // outside 0..1 could turn silent input into non-zero output.
    const bool settingsInRange = std::isfinite (loopGain) && mix >= 0.0f && mix <= 1.0f;
    float state = channel.feedbackState;
    int w = channel.writeIndex;
    float scratch[longestLineRun + 1];
    float written[longestLineRun];

    // Sub-runs of one time, no longer than its delay.
    for (int start = 0; start < count;)
    {
        const float time = timesInSeconds[start];
        const DelayTap tap = delayTapFor (n, std::clamp (sampleRate * time, 1.0f, static_cast<float> (n - 2)));
        // A sub-run is no longer than the delay's whole part. For example, tap.whole 5 with 64
        // samples left gives sub-runs of at most 5, so no sample reads a value written in the same
        // sub-run, and writing the run afterwards matches writing each sample in turn.
        const int most = std::min ({ count - start, tap.whole, longestLineRun });
        int length = 1;
        while (length < most && sameBits (timesInSeconds[start + length], time))
            ++length;

        // older[t] is the sample floor(D) + 1 behind sample t, older[t + 1] the one floor(D) behind.
        const float* older = lineSpan (channel.line, lineIndexBefore (w, tap.whole + 1, n), length + 1, scratch);
        float* x = samples + start;
        // With a +0 state, silent input and a silent read, every echo, state and write is +0, so
        // zeros are written and the output is left as it is.
        if (settingsInRange && std::bit_cast<std::uint32_t> (state) == 0 && allPositiveZero (x, length)
            && allPositiveZero (older, length + 1))
        {
            w = writeLineSpan (channel.line, w, silentRun, length);
            start += length;
            continue;
        }

        const float newerWeight = 1.0f - tap.frac;
        for (int t = 0; t < length; ++t)
        {
            // frac weights the older sample, as in processDelayChannel.
            const float echo = tap.frac * older[t] + newerWeight * older[t + 1];
            state = std::clamp (state * 0.45f + echo * 0.55f, -2.0f, 2.0f);
            written[t] = loopGain * state + x[t];
            x[t] = dry * x[t] + echo * mix;
        }
        // The written values are committed only after the loop, which is sound because length is
        // at most tap.whole.
        w = writeLineSpan (channel.line, w, written, length);
        start += length;
    }

    channel.writeIndex = w;
    channel.feedbackState = state;
}

float chorusPhaseStep (float rate, float sampleRate)
{
    // The phase advance per sample: the rate times phaseTurn, divided by the sample rate.
    return rate * phaseTurn / sampleRate;
}

namespace
{
// processChorusChannel on a usable line of n samples.
float chorusSample (float x, float* line, int n, int& writeIndex, float dry, float mix, float delayInSamples)
{
    // floor(D) limited to 1..n-1; below 1 (and NaN) truncating gives the same.
    const int whole = delayInSamples >= 1.0f
                          ? (delayInSamples < static_cast<float> (n - 1) ? static_cast<int> (delayInSamples) : n - 1)
                          : 1;
    // frac comes from the limited whole, as in processChorusChannel.
    const float frac = delayInSamples - static_cast<float> (whole);

    const int i = lineIndexBefore (writeIndex, whole, n);
    const int j = i - 1 < 0 ? n - 1 : i - 1;
    const float delayed = frac * line[j] + (1.0f - frac) * line[i];

    line[writeIndex] = x;
    writeIndex = nextLineIndex (writeIndex, n);
    return dry * x + delayed * mix;
}
} // namespace

void processChorusRun (float* left, float* right, int count, ChorusChannel leftLine, ChorusChannel rightLine, float mix,
                       float depth, float& phase, float phaseStep, float sampleRate)
{
    const int nL = static_cast<int> (leftLine.line.size());
    const int nR = static_cast<int> (rightLine.line.size());
    const bool leftUsable = nL >= minimumUsableLineLength, rightUsable = nR >= minimumUsableLineLength;
    const float dry = 1.0f - mix;
    int wL = leftLine.writeIndex, wR = rightLine.writeIndex;

    // No delay is longer than the sweep's peak: a run silent on both
    // channels reads only zeros if that much of each line before it is silent.
    const float longestDelay = (depth * 8.0f + 12.0f) * sampleRate * 0.001f;
    const bool settingsInRange = mix >= 0.0f && mix <= 1.0f && depth >= 0.0f && longestDelay >= 0.0f
                                 && longestDelay < 1.0e6f && leftUsable && rightUsable;
    // Two samples past the longest delay cover the whole part plus the older neighbour j.
    const int readBackL = std::min (nL, static_cast<int> (longestDelay) + 2);
    const int readBackR = std::min (nR, static_cast<int> (longestDelay) + 2);

    // The sweep's phases and sines first, the library calls in loops of
    // their own; then both lines sample by sample.
    constexpr int piece = longestLineRun;
    float phases[piece], delayL[piece], delayR[piece];
    for (int start = 0; start < count; start += piece)
    {
        const int n = std::min (piece, count - start);
        float* l = left + start;
        float* r = right + start;
        // A piece is skipped only if it fits in both lines, the phase is finite, both inputs are
        // +0 and enough of each line behind it is silent.
        if (settingsInRange && n <= std::min (nL, nR) && std::isfinite (phase) && allPositiveZero (l, n) && allPositiveZero (r, n)
            && lineIsSilentBefore (leftLine.line, wL, readBackL) && lineIsSilentBefore (rightLine.line, wR, readBackR))
        {
            // The phase still advances sample by sample, so the sweep continues exactly as it
            // would have.
            for (int t = 0; t < n; ++t)
                phase = wrapPhase (phaseStep + phase);
            wL = writeLineSpan (leftLine.line, wL, silentRun, n);
            wR = writeLineSpan (rightLine.line, wR, silentRun, n);
            continue;
        }

        // The phases are gathered first, so the sine calls run in loops of their own.
        for (int t = 0; t < n; ++t)
        {
            phases[t] = phase;
            phase = wrapPhase (phaseStep + phase);
        }
        for (int t = 0; t < n; ++t)
            delayL[t] = chorusDelaysAt (phases[t], depth, sampleRate).left;
        for (int t = 0; t < n; ++t)
            delayR[t] = chorusDelaysAt (phases[t], depth, sampleRate).right;

        for (int t = 0; t < n; ++t)
        {
            // An unusable line leaves its channel's samples untouched.
            if (leftUsable)
                l[t] = chorusSample (l[t], leftLine.line.data(), nL, wL, dry, mix, delayL[t]);
            if (rightUsable)
                r[t] = chorusSample (r[t], rightLine.line.data(), nR, wR, dry, mix, delayR[t]);
        }
    }
    // The write positions are stored back once, after all pieces.
    leftLine.writeIndex = wL;
    rightLine.writeIndex = wR;
}
