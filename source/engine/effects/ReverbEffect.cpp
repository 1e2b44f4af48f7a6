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

// One channel's part in a sub-run of one size, no longer than its
// taps.longestRun: the reads of its lines, then what the combs write and the
// wet signal. The reads and writes of the lines go a whole sub-run at a time;
// only the combs' damping states run from sample to sample.
struct ReverbSubRun
{
    float* x;
    ReverbChannel* lines;
    const ReverbTaps* taps;
    const float* older[6];
    float scratch[6][longestLineRun + 1];
    float written[4][longestLineRun];
    float wet[longestLineRun];
};

// Reads the lines for `count` samples; true where the sub-run is silent (see
// allPositiveZero) and the lines then only take zeros.
bool readLines (ReverbSubRun& run, int count, bool settingsInRange)
{
    ReverbChannel& lines = *run.lines;
    for (int k = 0; k < 4; ++k)
        run.older[k] = olderSamples (lines.combs[static_cast<size_t> (k)], lines.combWriteIndex[k], run.taps->comb[k], count,
                                     run.scratch[k]);
    for (int a = 0; a < 2; ++a)
        run.older[4 + a] = olderSamples (lines.allpasses[static_cast<size_t> (a)], lines.allpassWriteIndex[a],
                                         run.taps->allpass[a], count, run.scratch[4 + a]);

    bool silent = settingsInRange && allPositiveZero (run.x, count) && allPositiveZero (lines.combDampingState, 4);
    for (int k = 0; k < 6 && silent; ++k)
        silent = allPositiveZero (run.older[k], count + 1);
    if (silent)
    {
        for (int k = 0; k < 4; ++k)
            lines.combWriteIndex[k] = writeLineSpan (lines.combs[static_cast<size_t> (k)], lines.combWriteIndex[k], silentRun, count);
        for (int a = 0; a < 2; ++a)
            lines.allpassWriteIndex[a] = writeLineSpan (lines.allpasses[static_cast<size_t> (a)], lines.allpassWriteIndex[a],
                                                        silentRun, count);
    }
    return silent;
}

// The combs of C channels: each channel's four damping states run from
// sample to sample as the lanes of one register, the channels' chains side
// by side so that they overlap; the reads, writes and the wet sum go four
// samples at a time, turned to and from that form.
template <int C>
void combRuns (ReverbSubRun* const (&runs)[C], int count, const ReverbDamping& d)
{
    const float take = 1.0f - d.smoothing;
    const float keep = d.smoothing;
    float states[C][4];
    for (int c = 0; c < C; ++c)
        for (int k = 0; k < 4; ++k)
            states[c][k] = runs[c]->lines->combDampingState[k];
    int t = 0;
#if KORVELLE_DELAY_LINE_SSE2
    {
        const __m128 take4 = _mm_set1_ps (take), keep4 = _mm_set1_ps (keep), gain4 = _mm_set1_ps (d.combGain);
        const __m128 low = _mm_set1_ps (-2.0f), high = _mm_set1_ps (2.0f);
        __m128 s[C];
        for (int c = 0; c < C; ++c)
            s[c] = _mm_loadu_ps (states[c]);
        for (; t + 4 <= count; t += 4)
        {
            __m128 pulled[C][4]; // take × each comb's interpolated read, one comb per register
            for (int c = 0; c < C; ++c)
            {
                for (int k = 0; k < 4; ++k)
                {
                    const DelayTap& tap = runs[c]->taps->comb[k];
                    const float* older = runs[c]->older[k];
                    const __m128 frac = _mm_set1_ps (tap.frac), newerWeight = _mm_set1_ps (1.0f - tap.frac);
                    pulled[c][k] = _mm_mul_ps (take4, _mm_add_ps (_mm_mul_ps (frac, _mm_loadu_ps (older + t)),
                                                                  _mm_mul_ps (newerWeight, _mm_loadu_ps (older + t + 1))));
                }
                _MM_TRANSPOSE4_PS (pulled[c][0], pulled[c][1], pulled[c][2], pulled[c][3]);
            }
            __m128 stepped[C][4]; // one sample per register, the combs as lanes
            for (int i = 0; i < 4; ++i)
                for (int c = 0; c < C; ++c)
                    stepped[c][i] = s[c] = _mm_min_ps (high, _mm_max_ps (low, _mm_add_ps (pulled[c][i], _mm_mul_ps (keep4, s[c]))));
            for (int c = 0; c < C; ++c)
            {
                _MM_TRANSPOSE4_PS (stepped[c][0], stepped[c][1], stepped[c][2], stepped[c][3]);
                const __m128 in = _mm_loadu_ps (runs[c]->x + t);
                __m128 sum = _mm_setzero_ps();
                for (int k = 0; k < 4; ++k)
                {
                    _mm_storeu_ps (runs[c]->written[k] + t,
                                   _mm_add_ps (_mm_mul_ps (stepped[c][k], _mm_set1_ps (runs[c]->taps->feedback[k])), in));
                    sum = _mm_add_ps (sum, _mm_mul_ps (gain4, stepped[c][k]));
                }
                _mm_storeu_ps (runs[c]->wet + t, _mm_mul_ps (sum, _mm_set1_ps (0.24f)));
            }
        }
        for (int c = 0; c < C; ++c)
            _mm_storeu_ps (states[c], s[c]);
    }
#endif
    for (int c = 0; c < C; ++c)
    {
        ReverbSubRun& run = *runs[c];
        for (int u = t; u < count; ++u)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
            {
                const float frac = run.taps->comb[k].frac;
                const float pulled = take * (frac * run.older[k][u] + (1.0f - frac) * run.older[k][u + 1]);
                states[c][k] = clampLikeStd (pulled + keep * states[c][k], -2.0f, 2.0f);
                run.written[k][u] = states[c][k] * run.taps->feedback[k] + run.x[u];
                sum += d.combGain * states[c][k];
            }
            run.wet[u] = sum * 0.24f;
        }
        for (int k = 0; k < 4; ++k)
            run.lines->combDampingState[k] = states[c][k];
    }
}

// Writes the combs' lines, runs the all-passes and mixes the wet signal in.
void finishSubRun (ReverbSubRun& run, int count, const ReverbDamping& d, float mix)
{
    ReverbChannel& lines = *run.lines;
    for (int k = 0; k < 4; ++k)
    {
        auto& w = lines.combWriteIndex[k];
        w = writeLineSpan (lines.combs[static_cast<size_t> (k)], w, run.written[k], count);
    }

    float* wet = run.wet;
    allpassRun (wet, count, lines.allpasses[0], lines.allpassWriteIndex[0], run.taps->allpass[0], run.older[4]);
    allpassRun (wet, count, lines.allpasses[1], lines.allpassWriteIndex[1], run.taps->allpass[1], run.older[5]);

    float* x = run.x;
    const float dry = 1.0f - mix;
    int t = 0;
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

// One channel's taps for the size at hand, worked out again where it changes.
struct ChannelTaps
{
    ReverbTaps taps {};
    float size = 0.0f;
    bool settingsInRange = false;

    void follow (const ReverbChannel& lines, float newSize, bool first, float damping, bool dampingInRange, int channel,
                 float sampleRate)
    {
        if (! first && sameBits (newSize, size))
            return;
        taps = reverbTapsFor (lines, newSize, damping, channel, sampleRate);
        size = newSize;
        settingsInRange = dampingInRange && std::all_of (std::begin (taps.feedback), std::end (taps.feedback),
                                                         [] (float f) { return std::isfinite (f); });
    }
};

// The channels with usable lines over `count` samples, both side by side
// in sub-runs no longer than either's longest.
template <int C>
void reverbChannelsRun (float* const (&x)[C], int count, ReverbChannel* const (&lines)[C], const int (&channel)[C],
                        float mix, const float* sizes, float damping, float sampleRate)
{
    const ReverbDamping d = reverbDampingFor (damping);
    const bool dampingInRange = std::isfinite (damping) && d.smoothing >= 0.0f && d.smoothing <= 1.0f
                                && std::isfinite (d.combGain) && std::isfinite (d.wetGain) && mix >= 0.0f && mix <= 1.0f;
    ChannelTaps taps[C];
    ReverbSubRun runs[C];
    for (int start = 0; start < count;)
    {
        int most = count - start;
        for (int c = 0; c < C; ++c)
        {
            taps[c].follow (*lines[c], sizes[start], start == 0, damping, dampingInRange, channel[c], sampleRate);
            most = std::min (most, taps[c].taps.longestRun);
        }
        const int length = sameBitsRunLength (sizes + start, most);

        // A channel silent on its own takes its shortcut; where both play, their combs go side by side.
        ReverbSubRun* playing[C];
        int playingCount = 0;
        for (int c = 0; c < C; ++c)
        {
            runs[c].x = x[c] + start;
            runs[c].lines = lines[c];
            runs[c].taps = &taps[c].taps;
            if (! readLines (runs[c], length, taps[c].settingsInRange))
                playing[playingCount++] = &runs[c];
        }
        if constexpr (C == 2)
        {
            if (playingCount == 2)
                combRuns<2> ({ playing[0], playing[1] }, length, d);
        }
        if (playingCount == 1)
            combRuns<1> ({ playing[0] }, length, d);
        for (int p = 0; p < playingCount; ++p)
            finishSubRun (*playing[p], length, d, mix);
        start += length;
    }
}
} // namespace

void processReverbRun (float* left, float* right, int count, ReverbChannel leftLines, ReverbChannel rightLines,
                       float mix, const float* sizes, float damping, float sampleRate)
{
    // A channel with an unusable line passes its input through.
    const bool leftUsable = usableLines (leftLines), rightUsable = usableLines (rightLines);
    if (leftUsable && rightUsable)
        reverbChannelsRun<2> ({ left, right }, count, { &leftLines, &rightLines }, { 0, 1 }, mix, sizes, damping, sampleRate);
    else if (leftUsable)
        reverbChannelsRun<1> ({ left }, count, { &leftLines }, { 0 }, mix, sizes, damping, sampleRate);
    else if (rightUsable)
        reverbChannelsRun<1> ({ right }, count, { &rightLines }, { 1 }, mix, sizes, damping, sampleRate);
}
