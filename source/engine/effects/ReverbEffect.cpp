// Reverb channel stage.
#include "engine/effects/ReverbEffect.h"

#include "engine/effects/DelayLine.h"
#include "engine/effects/EffectMath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace
{
constexpr float combTimes[4] { 0.029f, 0.037f, 0.043f, 0.051f };
constexpr float combBaseFeedback[4] { 0.72f, 0.68f, 0.64f, 0.60f };
constexpr float allpassGain = 0.74f;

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
    const float y = readDelayInterpolated (line, writeIndex, limitedDelay (delay, lengthOf (line))) - in * allpassGain;
    line[static_cast<size_t> (writeIndex)] = y * allpassGain + in;
    writeIndex = nextLineIndex (writeIndex, lengthOf (line));
    return y;
}

bool usableLines (const ReverbChannel& lines)
{
    return std::all_of (lines.combs.begin(), lines.combs.end(), isUsableLine)
           && std::all_of (lines.allpasses.begin(), lines.allpasses.end(), isUsableLine);
}

float allpassTime (int index, int channel)
{
    const bool right = channel == 1;
    return index == 0 ? (right ? 0.007f : 0.006f) : (right ? 0.0032f : 0.0024f);
}
} // namespace

float reverbSizeFactor (float size)
{
    if (size < 0.1f)
        return 0.18f;
    const float s = std::min (size, 1.0f);
    if (s <= 0.58f)
        return (s - 0.1f) * 0.4f / 0.48f + 0.18f;
    return (s - 0.58f) * 4.92f / 0.42f + 0.58f;
}

ReverbDamping reverbDampingFor (float damping)
{
    return { std::clamp (damping * 0.62f + 0.3f, 0.0f, 0.98f), 0.9f - damping * 0.35f,
             std::clamp (damping * 0.1f + 0.85f, 0.0f, 1.0f) };
}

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
        state = std::clamp ((1.0f - d.smoothing) * r + d.smoothing * state, -2.0f, 2.0f);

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
    return lineSpan (line, lineIndexBefore (writeIndex, tap.whole + 1, lengthOf (line)), count + 1, scratch);
}

// processAllpass over a sub-run in place, reading `older` (olderSamples).
void allpassRun (float* samples, int count, std::vector<float>& line, int& writeIndex, DelayTap tap, const float* older)
{
    float written[longestLineRun];
    const float newerWeight = 1.0f - tap.frac;
    for (int t = 0; t < count; ++t)
    {
        const float in = samples[t];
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
    float scratch[6][longestLineRun + 1];
    const float* older[6];
    for (int k = 0; k < 4; ++k)
        older[k] = olderSamples (lines.combs[static_cast<size_t> (k)], lines.combWriteIndex[k], taps.comb[k], count,
                                 scratch[k]);
    for (int a = 0; a < 2; ++a)
        older[4 + a] = olderSamples (lines.allpasses[static_cast<size_t> (a)], lines.allpassWriteIndex[a], taps.allpass[a],
                                     count, scratch[4 + a]);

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

    // The combs' damping states run from sample to sample, the four combs as
    // the lanes of one register; their reads, writes and the wet sum go four
    // samples at a time, turned to and from that form.
    const float take = 1.0f - d.smoothing;
    const float keep = d.smoothing;
    float written[4][longestLineRun];
    float wet[longestLineRun];
    float states[4] { lines.combDampingState[0], lines.combDampingState[1], lines.combDampingState[2],
                      lines.combDampingState[3] };
    int t = 0;
#if KORVELLE_DELAY_LINE_SSE2
    {
        const __m128 take4 = _mm_set1_ps (take), keep4 = _mm_set1_ps (keep), gain4 = _mm_set1_ps (d.combGain);
        const __m128 low = _mm_set1_ps (-2.0f), high = _mm_set1_ps (2.0f);
        __m128 s = _mm_loadu_ps (states);
        for (; t + 4 <= count; t += 4)
        {
            __m128 pulled[4]; // take × each comb's interpolated read, one comb per register
            for (int k = 0; k < 4; ++k)
            {
                const __m128 frac = _mm_set1_ps (taps.comb[k].frac), newerWeight = _mm_set1_ps (1.0f - taps.comb[k].frac);
                pulled[k] = _mm_mul_ps (take4, _mm_add_ps (_mm_mul_ps (frac, _mm_loadu_ps (older[k] + t)),
                                                           _mm_mul_ps (newerWeight, _mm_loadu_ps (older[k] + t + 1))));
            }
            _MM_TRANSPOSE4_PS (pulled[0], pulled[1], pulled[2], pulled[3]);
            __m128 stepped[4]; // one sample per register, the combs as lanes
            for (int i = 0; i < 4; ++i)
                stepped[i] = s = _mm_min_ps (high, _mm_max_ps (low, _mm_add_ps (pulled[i], _mm_mul_ps (keep4, s))));
            _MM_TRANSPOSE4_PS (stepped[0], stepped[1], stepped[2], stepped[3]);
            const __m128 in = _mm_loadu_ps (x + t);
            __m128 sum = _mm_setzero_ps();
            for (int k = 0; k < 4; ++k)
            {
                _mm_storeu_ps (written[k] + t, _mm_add_ps (_mm_mul_ps (stepped[k], _mm_set1_ps (taps.feedback[k])), in));
                sum = _mm_add_ps (sum, _mm_mul_ps (gain4, stepped[k]));
            }
            _mm_storeu_ps (wet + t, _mm_mul_ps (sum, _mm_set1_ps (0.24f)));
        }
        _mm_storeu_ps (states, s);
    }
#endif
    for (; t < count; ++t)
    {
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            const float frac = taps.comb[k].frac;
            const float pulled = take * (frac * older[k][t] + (1.0f - frac) * older[k][t + 1]);
            states[k] = clampLikeStd (pulled + keep * states[k], -2.0f, 2.0f);
            written[k][t] = states[k] * taps.feedback[k] + x[t];
            sum += d.combGain * states[k];
        }
        wet[t] = sum * 0.24f;
    }
    for (int k = 0; k < 4; ++k)
    {
        lines.combDampingState[k] = states[k];
        auto& w = lines.combWriteIndex[k];
        w = writeLineSpan (lines.combs[static_cast<size_t> (k)], w, written[k], count);
    }

    allpassRun (wet, count, lines.allpasses[0], lines.allpassWriteIndex[0], taps.allpass[0], older[4]);
    allpassRun (wet, count, lines.allpasses[1], lines.allpassWriteIndex[1], taps.allpass[1], older[5]);

    const float dry = 1.0f - mix;
    t = 0;
#if KORVELLE_DELAY_LINE_SSE2
    for (; t + 4 <= count; t += 4)
    {
        // clampLikeStd four at a time.
        const __m128 clamped = _mm_min_ps (_mm_set1_ps (1.0f), _mm_max_ps (_mm_set1_ps (-1.0f), _mm_loadu_ps (wet + t)));
        _mm_storeu_ps (x + t, _mm_add_ps (_mm_mul_ps (_mm_mul_ps (clamped, _mm_set1_ps (d.wetGain)), _mm_set1_ps (mix)),
                                          _mm_mul_ps (_mm_set1_ps (dry), _mm_loadu_ps (x + t))));
    }
#endif
    for (; t < count; ++t)
        x[t] = clampLikeStd (wet[t], -1.0f, 1.0f) * d.wetGain * mix + dry * x[t];
}

bool sameBits (float a, float b) noexcept
{
    return std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b);
}

void reverbChannelRun (float* x, int count, ReverbChannel lines, float mix, const float* sizes, float damping,
                       int channel, float sampleRate)
{
    if (! usableLines (lines))
        return;

    const ReverbDamping d = reverbDampingFor (damping);
    const bool dampingInRange = std::isfinite (damping) && d.smoothing >= 0.0f && d.smoothing <= 1.0f
                                && std::isfinite (d.combGain) && std::isfinite (d.wetGain) && mix >= 0.0f && mix <= 1.0f;
    ReverbTaps taps {};
    float tapsSize = 0.0f;
    for (int start = 0; start < count;)
    {
        const float size = sizes[start];
        if (start == 0 || ! sameBits (size, tapsSize))
        {
            taps = reverbTapsFor (lines, size, damping, channel, sampleRate);
            tapsSize = size;
        }
        const int most = std::min (count - start, taps.longestRun);
        const int length = sameBitsRunLength (sizes + start, most);
        const bool settingsInRange = dampingInRange && std::all_of (std::begin (taps.feedback), std::end (taps.feedback),
                                                                    [] (float f) { return std::isfinite (f); });
        reverbSubRun (x + start, length, lines, taps, d, mix, settingsInRange);
        start += length;
    }
}
} // namespace

void processReverbRun (float* left, float* right, int count, ReverbChannel leftLines, ReverbChannel rightLines,
                       float mix, const float* sizes, float damping, float sampleRate)
{
    reverbChannelRun (left, count, leftLines, mix, sizes, damping, 0, sampleRate);
    reverbChannelRun (right, count, rightLines, mix, sizes, damping, 1, sampleRate);
}
