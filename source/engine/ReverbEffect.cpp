// Reverb channel stage.
#include "engine/ReverbEffect.h"

#include "engine/DelayLine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace
{
// Comb delays in seconds before size scaling; at 48000 Hz and factor 1 the first is 1392 samples.
constexpr float combTimes[4] { 0.029f, 0.037f, 0.043f, 0.051f };
constexpr float combBaseFeedback[4] { 0.72f, 0.68f, 0.64f, 0.60f };
constexpr float allpassGain = 0.74f;

// Clamps a delay in samples to at least 1 and at most the line length minus 2 (never below 2): a
// line of 100 with delay 250 gives 98.
float limitedDelay (float delay, int lineLength)
{
    return delay < 1.0f ? 1.0f : std::min (static_cast<float> (std::max (lineLength - 2, 2)), delay);
}

int lengthOf (const std::vector<float>& line)
{
    return static_cast<int> (line.size());
}

// Reads the all-pass's delayed sample, writes the new one and returns the output.
float processAllpass (float in, std::vector<float>& line, int& writeIndex, float delay)
{
    // Reads before writing so the read sees the older sample. The output is delayed − 0.74 × in,
    // and 0.74 × output + in is stored.
    const float y = readDelayInterpolated (line, writeIndex, limitedDelay (delay, lengthOf (line))) - in * allpassGain;
    line[static_cast<size_t> (writeIndex)] = y * allpassGain + in;
    writeIndex = nextLineIndex (writeIndex, lengthOf (line));
    return y;
}

// Every comb and all-pass line must pass isUsableLine, or the callers leave the signal untouched.
bool usableLines (const ReverbChannel& lines)
{
    return std::all_of (lines.combs.begin(), lines.combs.end(), isUsableLine)
           && std::all_of (lines.allpasses.begin(), lines.allpasses.end(), isUsableLine);
}

// The right channel's all-pass times are slightly longer than the left's, so the two channels
// differ.
float allpassTime (int index, int channel)
{
    const bool right = channel == 1;
    return index == 0 ? (right ? 0.007f : 0.006f) : (right ? 0.0032f : 0.0024f);
}
} // namespace

// Piecewise linear: sizes below 0.1 give 0.18, 0.1..0.58 maps to 0.18..0.58, and 0.58..1 maps to
// 0.58..5.5, with sizes above 1 giving 5.5. Size 0.79 gives 3.04.
float reverbSizeFactor (float size)
{
    if (size < 0.1f)
        return 0.18f;
    const float s = std::min (size, 1.0f);
    if (s <= 0.58f)
        return (s - 0.1f) * 0.4f / 0.48f + 0.18f;
    return (s - 0.58f) * 4.92f / 0.42f + 0.58f;
}

// Damping 0.5 gives, in field order, 0.61, 0.725 and 0.9. The first is clamped to 0..0.98 and the
// last to 0..1.
ReverbDamping reverbDampingFor (float damping)
{
    return { std::clamp (damping * 0.62f + 0.3f, 0.0f, 0.98f), 0.9f - damping * 0.35f,
             std::clamp (damping * 0.1f + 0.85f, 0.0f, 1.0f) };
}

// Per-sample form: four parallel combs with damped feedback are summed and scaled by 0.24, then
// pass two all-passes in series. The result is clamped to ±1 and blended with the dry input by
// mix.
float processReverbChannel (float x, ReverbChannel lines, float mix, float size, float damping, int channel,
                            float sampleRate)
{
    if (! usableLines (lines))
        return x;

    const float e = reverbSizeFactor (size);
    const ReverbDamping d = reverbDampingFor (damping);

    float sum = 0.0f;
    for (int k = 0; k < 4; ++k)
    {
        auto& comb = lines.combs[static_cast<size_t> (k)];
        int& w = lines.combWriteIndex[k];
        float& state = lines.combDampingState[k];

        const float delay = limitedDelay (sampleRate * combTimes[k] * e, lengthOf (comb));
        const float r = readDelayInterpolated (comb, w, delay);
        // A one-pole low-pass in the feedback path; the ±2 clamp bounds the state.
        state = std::clamp ((1.0f - d.smoothing) * r + d.smoothing * state, -2.0f, 2.0f);

        // Size 0.5 and damping 0.5 give 0.09 + 0.72 − 0.06 = 0.75 for the first comb, capped at
        // 0.95.
        const float feedback = std::clamp (size * 0.18f + combBaseFeedback[k] - damping * 0.12f, 0.0f, 0.95f);
        comb[static_cast<size_t> (w)] = state * feedback + x;
        w = nextLineIndex (w, lengthOf (comb));

        sum += d.combGain * state;
    }

    const float in = sum * 0.24f;
    const float y0 = processAllpass (in, lines.allpasses[0], lines.allpassWriteIndex[0],
                                     sampleRate * allpassTime (0, channel) * e);
    const float y1 = processAllpass (y0, lines.allpasses[1], lines.allpassWriteIndex[1],
                                     sampleRate * allpassTime (1, channel) * e);

    // Mix 0 returns the dry input; mix 1 returns the clamped wet signal alone.
    return std::clamp (y1, -1.0f, 1.0f) * d.wetGain * mix + (1.0f - mix) * x;
}

namespace
{
// What one size sets for one channel: every line's tap and every comb's
// feedback, and the longest sub-run that reads nothing it writes.
struct ReverbTaps
{
    DelayTap comb[4];
    float feedback[4];
    DelayTap allpass[2];
    int longestRun;
};

// Computes once per size the delays and feedbacks that processReverbChannel works out per sample.
// longestRun is the smallest whole delay of the six lines, capped at longestLineRun.
ReverbTaps reverbTapsFor (const ReverbChannel& lines, float size, float damping, int channel, float sampleRate)
{
    ReverbTaps taps {};
    const float e = reverbSizeFactor (size);
    int longest = longestLineRun;
    for (int k = 0; k < 4; ++k)
    {
        const int n = lengthOf (lines.combs[static_cast<size_t> (k)]);
        taps.comb[k] = delayTapFor (n, limitedDelay (sampleRate * combTimes[k] * e, n));
        taps.feedback[k] = std::clamp (size * 0.18f + combBaseFeedback[k] - damping * 0.12f, 0.0f, 0.95f);
        longest = std::min (longest, taps.comb[k].whole);
    }
    for (int a = 0; a < 2; ++a)
    {
        const int n = lengthOf (lines.allpasses[static_cast<size_t> (a)]);
        taps.allpass[a] = delayTapFor (n, limitedDelay (sampleRate * allpassTime (a, channel) * e, n));
        longest = std::min (longest, taps.allpass[a].whole);
    }
    taps.longestRun = longest;
    return taps;
}

// The first sample of a sub-run of `count` samples reads `older` from the
// sample floor(D) + 1 behind its write index on.
const float* olderSamples (const std::vector<float>& line, int writeIndex, DelayTap tap, int count, float* scratch)
{
    // Interpolating between older[t] and older[t + 1] means count outputs need count + 1 stored
    // samples.
    return lineSpan (line, lineIndexBefore (writeIndex, tap.whole + 1, lengthOf (line)), count + 1, scratch);
}

// processAllpass over a sub-run in place, reading `older` (olderSamples).
void allpassRun (float* samples, int count, std::vector<float>& line, int& writeIndex, DelayTap tap, const float* older)
{
    // Writes are gathered here and stored in one span after the loop; reads come only from older,
    // which was taken before.
    float written[longestLineRun];
    const float newerWeight = 1.0f - tap.frac;
    for (int t = 0; t < count; ++t)
    {
        const float in = samples[t];
        // Frac 0.25 gives 0.25 × older[t] + 0.75 × older[t + 1].
        const float y = (tap.frac * older[t] + newerWeight * older[t + 1]) - in * allpassGain;
        written[t] = y * allpassGain + in;
        samples[t] = y;
    }
    writeIndex = writeLineSpan (line, writeIndex, written, count);
}

// One channel over a sub-run of one size, no longer than taps.longestRun.
// The reads and writes of the lines go a whole sub-run at a time; only the
// combs' damping states run from sample to sample, the four side by side.
void reverbSubRun (float* x, int count, ReverbChannel& lines, const ReverbTaps& taps, const ReverbDamping& d, float mix,
                   bool settingsInRange)
{
    // Scratch for lineSpan, one row per line, count + 1 long.
    float scratch[6][longestLineRun + 1];
    const float* older[6];
    for (int k = 0; k < 4; ++k)
        older[k] = olderSamples (lines.combs[static_cast<size_t> (k)], lines.combWriteIndex[k], taps.comb[k], count,
                                 scratch[k]);
    for (int a = 0; a < 2; ++a)
        older[4 + a] = olderSamples (lines.allpasses[static_cast<size_t> (a)], lines.allpassWriteIndex[a], taps.allpass[a],
                                     count, scratch[4 + a]);

    // With zero input, zero damping states, zero reads and finite settings, the full path would
    // only write zeros and leave x as it is, so it just writes silentRun and advances the indexes.
    // Positive zero is required so that leaving x unchanged gives the same bits.
    bool silent = settingsInRange && allPositiveZero (x, count) && allPositiveZero (lines.combDampingState, 4);
    for (int k = 0; k < 6 && silent; ++k)
        silent = allPositiveZero (older[k], count + 1);
    if (silent)
    {
        for (int k = 0; k < 4; ++k)
            lines.combWriteIndex[k] = writeLineSpan (lines.combs[static_cast<size_t> (k)], lines.combWriteIndex[k], silentRun, count);
        for (int a = 0; a < 2; ++a)
            lines.allpassWriteIndex[a] = writeLineSpan (lines.allpasses[static_cast<size_t> (a)], lines.allpassWriteIndex[a],
                                                        silentRun, count);
        return;
    }

    // Take is folded into the reads, so the sequential loop below is only keep × s + pulled.
    const float take = 1.0f - d.smoothing;
    float pulled[4][longestLineRun]; // take × each comb's interpolated read
    for (int k = 0; k < 4; ++k)
    {
        const float frac = taps.comb[k].frac, newerWeight = 1.0f - frac;
        for (int t = 0; t < count; ++t)
            pulled[k][t] = take * (frac * older[k][t] + newerWeight * older[k][t + 1]);
    }

    float states[4][longestLineRun];
    float s0 = lines.combDampingState[0], s1 = lines.combDampingState[1], s2 = lines.combDampingState[2],
          s3 = lines.combDampingState[3];
    const float keep = d.smoothing;
    // The damping states are the only sample-to-sample dependency, so the four combs advance
    // together in one loop.
    for (int t = 0; t < count; ++t)
    {
        states[0][t] = s0 = std::clamp (pulled[0][t] + keep * s0, -2.0f, 2.0f);
        states[1][t] = s1 = std::clamp (pulled[1][t] + keep * s1, -2.0f, 2.0f);
        states[2][t] = s2 = std::clamp (pulled[2][t] + keep * s2, -2.0f, 2.0f);
        states[3][t] = s3 = std::clamp (pulled[3][t] + keep * s3, -2.0f, 2.0f);
    }
    lines.combDampingState[0] = s0;
    lines.combDampingState[1] = s1;
    lines.combDampingState[2] = s2;
    lines.combDampingState[3] = s3;

    float wet[longestLineRun];
    std::fill_n (wet, count, 0.0f);
    for (int k = 0; k < 4; ++k)
    {
        float written[longestLineRun];
        const float feedback = taps.feedback[k];
        for (int t = 0; t < count; ++t)
        {
            // As in the per-sample form, the comb stores state × feedback + input.
            written[t] = states[k][t] * feedback + x[t];
            wet[t] += d.combGain * states[k][t];
        }
        auto& w = lines.combWriteIndex[k];
        w = writeLineSpan (lines.combs[static_cast<size_t> (k)], w, written, count);
    }
    for (int t = 0; t < count; ++t)
        wet[t] *= 0.24f;

    // The two all-passes run in series, in place on wet.
    allpassRun (wet, count, lines.allpasses[0], lines.allpassWriteIndex[0], taps.allpass[0], older[4]);
    allpassRun (wet, count, lines.allpasses[1], lines.allpassWriteIndex[1], taps.allpass[1], older[5]);

    const float dry = 1.0f - mix;
    for (int t = 0; t < count; ++t)
    {
        const float low = wet[t] < -1.0f ? -1.0f : wet[t]; // std::clamp, in a form the compiler runs four at a time
        const float clamped = 1.0f < low ? 1.0f : low;
        x[t] = clamped * d.wetGain * mix + dry * x[t];
    }
}

// Bitwise comparison: 0.0 and −0.0 differ, and a NaN matches the same NaN bits, so a repeated size
// always continues the run.
bool sameBits (float a, float b) noexcept
{
    return std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b);
}

// Splits the block into sub-runs of bit-identical size, each no longer than taps.longestRun, and
// hands each to reverbSubRun. Taps are recomputed only when the size changes.
void reverbChannelRun (float* x, int count, ReverbChannel lines, float mix, const float* sizes, float damping,
                       int channel, float sampleRate)
{
    if (! usableLines (lines))
        return;

    const ReverbDamping d = reverbDampingFor (damping);
    // A NaN damping or a mix outside 0..1 turns the silent shortcut off.
    const bool dampingInRange = std::isfinite (damping) && d.smoothing >= 0.0f && d.smoothing <= 1.0f
                                && std::isfinite (d.combGain) && std::isfinite (d.wetGain) && mix >= 0.0f && mix <= 1.0f;
    ReverbTaps taps {};
    float tapsSize = 0.0f;
    for (int start = 0; start < count;)
    {
        const float size = sizes[start];
        // start == 0 forces taps on the first pass, since a real size could equal the initial
        // tapsSize of 0.
        if (start == 0 || ! sameBits (size, tapsSize))
        {
            taps = reverbTapsFor (lines, size, damping, channel, sampleRate);
            tapsSize = size;
        }
        // Count 256 with longestRun 100 and a constant size gives runs of 100, 100 and 56.
        const int most = std::min (count - start, taps.longestRun);
        int length = 1;
        while (length < most && sameBits (sizes[start + length], size))
            ++length;
        // The feedbacks must be finite too for the shortcut.
        const bool settingsInRange = dampingInRange && std::all_of (std::begin (taps.feedback), std::end (taps.feedback),
                                                                    [] (float f) { return std::isfinite (f); });
        reverbSubRun (x + start, length, lines, taps, d, mix, settingsInRange);
        start += length;
    }
}
} // namespace

// Left uses the channel 0 all-pass times and right uses channel 1; both follow the same sizes.
void processReverbRun (float* left, float* right, int count, ReverbChannel leftLines, ReverbChannel rightLines,
                       float mix, const float* sizes, float damping, float sampleRate)
{
    reverbChannelRun (left, count, leftLines, mix, sizes, damping, 0, sampleRate);
    reverbChannelRun (right, count, rightLines, mix, sizes, damping, 1, sampleRate);
}
