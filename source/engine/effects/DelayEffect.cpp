// Delay and chorus channel stages.
#include "engine/effects/DelayEffect.h"

#include "engine/effects/DelayLine.h"

#include "engine/effects/EffectMath.h"
#include "engine/effects/LibrarySin.h"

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

// The tap for the time times[0] on a usable line of n samples, and how many
// of the `count` samples from there take it: those of that time, no more than
// its delay (so nothing the sub-run writes is read back in it).
struct DelaySubRun
{
    DelayTap tap;
    int length;
};

DelaySubRun delaySubRun (int n, const float* times, int count, float sampleRate)
{
    // The delay in samples is the time scaled by the rate, held to 1..n-2; at 48000 Hz a time of
    // 0.25 s gives 12000, which a line of n = 8000 clamps to 7998.
    const DelayTap tap = delayTapFor (n, std::clamp (sampleRate * times[0], 1.0f, static_cast<float> (n - 2)));
    // Capping the length at tap.whole keeps every read behind the writes. older spans w-whole-1 ..
    // w-whole-1+length, so with length ≤ whole its last sample is at most w-1, before the first
    // slot this sub-run writes.
    return { tap, sameBitsRunLength (times, std::min ({ count, tap.whole, longestLineRun })) };
}

// Each sample's echo, between the samples floor(D) + 1 (older[t]) and
// floor(D) (older[t + 1]) behind it.
void echoRun (const DelayTap& tap, const float* older, float* echoes, int length)
{
    // With frac = 0.25, each echo is 0.25 of the sample floor(D)+1 behind and 0.75 of the one
    // floor(D) behind, which is the sample D = floor(D)+0.25 behind.
    const float newerWeight = 1.0f - tap.frac;
    for (int t = 0; t < length; ++t)
        echoes[t] = tap.frac * older[t] + newerWeight * older[t + 1];
}

// The right channel's sweep is this much ahead of the left's.
constexpr float chorusQuarterTurn = 1.5707964f;
} // namespace

float processDelayChannel (float x, std::vector<float>& line, int& writeIndex, float mix, float timeInSeconds,
                           float feedback, float& feedbackState, float sampleRate)
{
    const int n = static_cast<int> (line.size());
    // A line shorter than minimumUsableLineLength passes x through untouched, and neither
    // writeIndex nor feedbackState moves.
    if (n < minimumUsableLineLength)
        return x;

    // Clamping to 1..n-2 keeps the interpolated read at least one sample behind the write slot and
    // inside the line.
    const float delay = std::clamp (sampleRate * timeInSeconds, 1.0f, static_cast<float> (n - 2));
    const float echo = readDelayInterpolated (line, writeIndex, delay);

    // The feedback path is a one-pole smoother, 0.45 old plus 0.55 echo, held to ±2. From state 0,
    // two echoes of 1 give 0.55 and then 0.7975.
    feedbackState = std::clamp (feedbackState * 0.45f + echo * 0.55f, -2.0f, 2.0f);
    // The echo was read before this write, so even the shortest delay of 1 never returns the
    // sample stored on this call. Feedback is capped at maximumDelayFeedback before scaling.
    line[static_cast<size_t> (writeIndex)] = std::min (maximumDelayFeedback, feedback) * feedbackState + x;
    advance (writeIndex, n);

    // The mix is linear: 0 returns x alone, and 1 returns only the echo.
    return (1.0f - mix) * x + echo * mix;
}

float processChorusChannel (float x, std::vector<float>& line, int& writeIndex, float mix, float delayInSamples)
{
    const int n = static_cast<int> (line.size());
    if (n < minimumUsableLineLength)
        return x;

    int whole = static_cast<int> (std::floor (delayInSamples));
    // whole is floor(D) limited to 1..n-1, and frac is what remains. For D = 10.25, whole is 10
    // and frac 0.25.
    whole = whole < 1 ? 1 : std::min (n - 1, whole);
    const float frac = delayInSamples - static_cast<float> (whole);

    // i is the slot whole samples behind the write position, wrapped once; j is the slot one
    // further back, wrapping from 0 to n-1.
    int i = writeIndex - whole;
    if (i < 0)
        i += n;
    const int j = i - 1 < 0 ? n - 1 : i - 1;
    // frac weights the older slot j and 1-frac the newer slot i. For D = 10.25 that is 0.25 of the
    // sample 11 behind and 0.75 of the one 10 behind.
    const float delayed = frac * line[static_cast<size_t> (j)] + (1.0f - frac) * line[static_cast<size_t> (i)];

    // The input is stored only after the read, so the read never sees this call's sample.
    line[static_cast<size_t> (writeIndex)] = x;
    advance (writeIndex, n);

    return (1.0f - mix) * x + delayed * mix;
}

ChorusDelays chorusDelaysAt (float phase, float depth, float sampleRate)
{
    // The delay swings ±8·depth ms around 12 ms. At depth 0.5 and 48000 Hz that is 8..16 ms, or
    // 384..768 samples.
    const float sweep = depth * 8.0f;
    const float leftMs = std::sin (phase) * sweep + 12.0f;
    // The right delay follows a sine a quarter turn ahead of the left's, so the two channels sweep
    // out of step.
    const float rightMs = std::sin (phase + chorusQuarterTurn) * sweep + 12.0f;
    return { leftMs * sampleRate * 0.001f, rightMs * sampleRate * 0.001f };
}

void processDelayRun (float* samples, int count, DelayChannel channel, float mix, const float* timesInSeconds,
                      float feedback, float sampleRate)
{
    const int n = static_cast<int> (channel.line.size());
    if (n < minimumUsableLineLength)
        return;

    // The loop gain, dry weight and the write index and feedback state are all taken once. They
    // are kept in locals through the sub-runs and stored back into channel at the end.
    const float loopGain = std::min (maximumDelayFeedback, feedback);
    const float dry = 1.0f - mix;
    // The silent shortcut is allowed only when a zero input would surely give zeros on the full
    // path. An infinite gain would turn 0 into NaN, and the mix range test also rules out a NaN
    // mix.
    const bool settingsInRange = std::isfinite (loopGain) && mix >= 0.0f && mix <= 1.0f;
    float state = channel.feedbackState;
    int w = channel.writeIndex;
    // scratch holds one more sample than a run, because the echoes of length samples need length+1
    // stored samples.
    float scratch[longestLineRun + 1];
    float written[longestLineRun], echoes[longestLineRun];

    // Sub-runs of one time, no longer than its delay.
    for (int start = 0; start < count;)
    {
        const auto [tap, length] = delaySubRun (n, timesInSeconds + start, count - start, sampleRate);

        // older[t] is the sample floor(D) + 1 behind sample t, older[t + 1] the one floor(D) behind.
        const float* older = lineSpan (channel.line, lineIndexBefore (w, tap.whole + 1, n), length + 1, scratch);
        float* x = samples + start;
        // The test needs an exact +0 state, bit for bit, and +0 inputs and reads. Then every echo,
        // state step and written value is +0, so the full path would leave x as it is. Writing
        // silentRun and skipping ahead gives the same line and outputs.
        if (settingsInRange && std::bit_cast<std::uint32_t> (state) == 0 && allPositiveZero (x, length)
            && allPositiveZero (older, length + 1))
        {
            w = writeLineSpan (channel.line, w, silentRun, length);
            start += length;
            continue;
        }

        // Only the feedback state runs from sample to sample.
        echoRun (tap, older, echoes, length);
        for (int t = 0; t < length; ++t)
        {
            // This is the same step as processDelayChannel's, one sample at a time. It is the only
            // part that carries from one sample to the next, which is why the mix loop is split
            // off below.
            state = clampLikeStd (state * 0.45f + echoes[t] * 0.55f, -2.0f, 2.0f);
            written[t] = loopGain * state + x[t];
        }
        for (int t = 0; t < length; ++t)
            x[t] = dry * x[t] + echoes[t] * mix;
        // Writing the whole sub-run after all its reads is allowed because its length never
        // exceeds tap.whole. writeLineSpan gives back the advanced write index.
        w = writeLineSpan (channel.line, w, written, length);
        start += length;
    }

    // The write index and feedback state are stored back only once every sub-run is done.
    channel.writeIndex = w;
    channel.feedbackState = state;
}

void processDelayRunStereo (float* left, float* right, int count, DelayChannel leftLine, DelayChannel rightLine,
                            float mix, const float* timesInSeconds, float feedback, float sampleRate)
{
    const int n = static_cast<int> (leftLine.line.size());
#if KORVELLE_DELAY_LINE_SSE2
    // Lanes can be paired only when both lines have the same length and write index. Then one
    // sub-run split and one tap serve both channels.
    const bool sideBySide = n == static_cast<int> (rightLine.line.size()) && leftLine.writeIndex == rightLine.writeIndex;
#else
    const bool sideBySide = false;
#endif
    // Anything else, including a line too short to use, falls back to two independent mono runs.
    if (! sideBySide || n < minimumUsableLineLength)
    {
        processDelayRun (left, count, leftLine, mix, timesInSeconds, feedback, sampleRate);
        processDelayRun (right, count, rightLine, mix, timesInSeconds, feedback, sampleRate);
        return;
    }
#if KORVELLE_DELAY_LINE_SSE2
    // Lines of one length at one write index take the same taps and runs, so
    // the two feedback states step side by side, the low lanes of a register:
    // each channel's chain of steps then overlaps the other's. A channel that
    // is silent on its own gives +0 through the steps as its silent run would.
    const float loopGain = std::min (maximumDelayFeedback, feedback);
    const float dry = 1.0f - mix;
    const bool settingsInRange = std::isfinite (loopGain) && mix >= 0.0f && mix <= 1.0f;
    // Lane 0 holds the left feedback state and lane 1 the right; lanes 2 and 3 are unused.
    __m128 states = _mm_setr_ps (leftLine.feedbackState, rightLine.feedbackState, 0.0f, 0.0f);
    int w = leftLine.writeIndex;
    float scratchL[longestLineRun + 1], scratchR[longestLineRun + 1];
    float writtenL[longestLineRun], writtenR[longestLineRun], echoesL[longestLineRun], echoesR[longestLineRun];
    const __m128 stateWeight = _mm_set1_ps (0.45f), echoWeight = _mm_set1_ps (0.55f), gain = _mm_set1_ps (loopGain);
    const __m128 low = _mm_set1_ps (-2.0f), high = _mm_set1_ps (2.0f);

    for (int start = 0; start < count;)
    {
        const auto [tap, length] = delaySubRun (n, timesInSeconds + start, count - start, sampleRate);
        // The same start slot serves both lines because n and w match.
        const int from = lineIndexBefore (w, tap.whole + 1, n);
        const float* olderL = lineSpan (leftLine.line, from, length + 1, scratchL);
        const float* olderR = lineSpan (rightLine.line, from, length + 1, scratchR);
        float* xL = left + start;
        float* xR = right + start;
        // silent repeats processDelayRun's shortcut test for one lane: an exact +0 state plus +0
        // input and reads.
        const auto silent = [&] (int lane, const float* x, const float* older) {
            alignas (16) float laneStates[4];
            _mm_store_ps (laneStates, states);
            return std::bit_cast<std::uint32_t> (laneStates[lane]) == 0 && allPositiveZero (x, length)
                   && allPositiveZero (older, length + 1);
        };
        // The shortcut is taken only when both channels are silent. Otherwise both take the full
        // path, where a silent one still yields +0.
        if (settingsInRange && silent (0, xL, olderL) && silent (1, xR, olderR))
        {
            writeLineSpan (leftLine.line, w, silentRun, length);
            // Both lines are written from the same w, so the index returned for the right line
            // serves both.
            w = writeLineSpan (rightLine.line, w, silentRun, length);
            start += length;
            continue;
        }

        echoRun (tap, olderL, echoesL, length);
        echoRun (tap, olderR, echoesR, length);
        for (int t = 0; t < length; ++t)
        {
            // One sample from each channel goes into the low two lanes, left in lane 0 and right
            // in lane 1.
            const __m128 echoes = _mm_unpacklo_ps (_mm_load_ss (echoesL + t), _mm_load_ss (echoesR + t));
            const __m128 x = _mm_unpacklo_ps (_mm_load_ss (xL + t), _mm_load_ss (xR + t));
            // This is the scalar step on both lanes together: min(high, max(low, ·)) applies the
            // ±2 limit.
            states = _mm_min_ps (high, _mm_max_ps (low, _mm_add_ps (_mm_mul_ps (states, stateWeight), _mm_mul_ps (echoes, echoWeight))));
            const __m128 written = _mm_add_ps (_mm_mul_ps (gain, states), x);
            _mm_store_ss (writtenL + t, written);
            // The shuffle moves lane 1 to lane 0 so _mm_store_ss can store the right channel's
            // value.
            _mm_store_ss (writtenR + t, _mm_shuffle_ps (written, written, 1));
        }
        for (int t = 0; t < length; ++t)
        {
            xL[t] = dry * xL[t] + echoesL[t] * mix;
            xR[t] = dry * xR[t] + echoesR[t] * mix;
        }
        writeLineSpan (leftLine.line, w, writtenL, length);
        w = writeLineSpan (rightLine.line, w, writtenR, length);
        start += length;
    }

    alignas (16) float finalStates[4];
    _mm_store_ps (finalStates, states);
    leftLine.feedbackState = finalStates[0];
    rightLine.feedbackState = finalStates[1];
    // Both write indices advanced together, so they stay equal for the next paired run.
    leftLine.writeIndex = rightLine.writeIndex = w;
#endif
}

float chorusPhaseStep (float rate, float sampleRate)
{
    // The sweep advances by this much per sample. For example, rate 0.5 at 48000 Hz gives
    // phaseTurn/96000.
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
    const float frac = delayInSamples - static_cast<float> (whole);

    // Both reads are taken before the input is written on this call, as in processChorusChannel.
    const int i = lineIndexBefore (writeIndex, whole, n);
    const int j = i - 1 < 0 ? n - 1 : i - 1;
    const float delayed = frac * line[j] + (1.0f - frac) * line[i];

    line[writeIndex] = x;
    writeIndex = nextLineIndex (writeIndex, n);
    return dry * x + delayed * mix;
}

// chorusSample over `count` (at most longestLineRun) samples of one usable
// line. Where every delay of the run is at least `count` samples, nothing the
// run writes is read back in it: the reads come first, four samples at a
// time, and the input is written after.
void chorusChannelRun (float* x, int count, std::vector<float>& line, int& writeIndex, float dry, float mix,
                       const float* delays)
{
    const int n = static_cast<int> (line.size());
    float* data = line.data();
    // The integer delays and fractions for the whole run are worked out once, and both the check
    // and the read pass use them.
    alignas (16) std::int32_t wholes[longestLineRun + 3];
    alignas (16) float fracs[longestLineRun + 3];
    bool readsFirst = true;
    int t = 0;
#if KORVELLE_DELAY_LINE_SSE2
    {
        // floor(D) limited to 1..n-1 as chorusSample has it, and its fraction.
        const __m128 one = _mm_set1_ps (1.0f), longest = _mm_set1_ps (static_cast<float> (n - 1));
        const __m128i oneInt = _mm_set1_epi32 (1), longestInt = _mm_set1_epi32 (n - 1);
        __m128i tooShort = _mm_setzero_si128();
        const __m128i runLength = _mm_set1_epi32 (count);
        for (; t + 4 <= count; t += 4)
        {
            const __m128 d = _mm_loadu_ps (delays + t);
            const __m128i below = _mm_castps_si128 (_mm_cmplt_ps (d, longest));
            const __m128i atLeastOne = _mm_castps_si128 (_mm_cmpge_ps (d, one));
            // Each lane gets trunc(d) where d < n-1, else n-1; then 1 wherever d ≥ 1 fails, which
            // also covers NaN. This matches chorusSample's limits.
            const __m128i limited = _mm_or_si128 (_mm_and_si128 (below, _mm_cvttps_epi32 (d)), _mm_andnot_si128 (below, longestInt));
            const __m128i whole = _mm_or_si128 (_mm_and_si128 (atLeastOne, limited), _mm_andnot_si128 (atLeastOne, oneInt));
            _mm_store_si128 (reinterpret_cast<__m128i*> (wholes + t), whole);
            _mm_store_ps (fracs + t, _mm_sub_ps (d, _mm_cvtepi32_ps (whole)));
            // A lane is marked whenever its whole delay is shorter than the run, which rules out
            // reading first.
            tooShort = _mm_or_si128 (tooShort, _mm_cmplt_epi32 (whole, runLength));
        }
        readsFirst = _mm_movemask_epi8 (tooShort) == 0;
    }
#endif
    for (; t < count; ++t)
    {
        const float d = delays[t];
        wholes[t] = d >= 1.0f ? (d < static_cast<float> (n - 1) ? static_cast<int> (d) : n - 1) : 1;
        fracs[t] = d - static_cast<float> (wholes[t]);
        readsFirst = readsFirst && wholes[t] >= count;
    }

    // If any delay is shorter than the run, a read could reach a sample written earlier in it. So
    // each sample goes through chorusSample in turn, reading before its own write.
    if (! readsFirst)
    {
        for (int i = 0; i < count; ++i)
            x[i] = chorusSample (x[i], data, n, writeIndex, dry, mix, delays[i]);
        return;
    }

    float out[longestLineRun];
    int w = writeIndex;
    t = 0;
#if KORVELLE_DELAY_LINE_SSE2
    {
        const __m128i length = _mm_set1_epi32 (n), lastIndex = _mm_set1_epi32 (n - 1);
        const __m128 one = _mm_set1_ps (1.0f), dry4 = _mm_set1_ps (dry), mix4 = _mm_set1_ps (mix);
        // The write index of each of four samples, kept within the line.
        __m128i written = _mm_add_epi32 (_mm_set1_epi32 (w), _mm_setr_epi32 (0, 1, 2, 3));
        // Each lane gets its slot wrapped once. With n = 1000 and w = 998, the lanes 998, 999,
        // 1000, 1001 become 998, 999, 0, 1.
        written = _mm_sub_epi32 (written, _mm_and_si128 (_mm_cmpgt_epi32 (written, lastIndex), length));
        for (; t + 4 <= count; t += 4)
        {
            __m128i i = _mm_sub_epi32 (written, _mm_load_si128 (reinterpret_cast<const __m128i*> (wholes + t)));
            // Adding n to negative lanes wraps i to within the line; j is wrapped the same way
            // just below.
            i = _mm_add_epi32 (i, _mm_and_si128 (_mm_cmplt_epi32 (i, _mm_setzero_si128()), length));
            __m128i j = _mm_sub_epi32 (i, _mm_set1_epi32 (1));
            j = _mm_add_epi32 (j, _mm_and_si128 (_mm_cmplt_epi32 (j, _mm_setzero_si128()), length));
            __m128 newer, older;
            // The delay sweeps slowly: mostly the four reads are neighbours.
            const int first = _mm_cvtsi128_si32 (i);
            const __m128i neighbours = _mm_add_epi32 (_mm_set1_epi32 (first), _mm_setr_epi32 (0, 1, 2, 3));
            // Here the four i values are consecutive and inside 0..n-1, so first+3 ≤ n-1, and
            // first ≥ 1 keeps first-1 valid. Both unaligned loads then stay inside the line, with
            // j equal to i-1 in every lane.
            if (first >= 1 && _mm_movemask_epi8 (_mm_cmpeq_epi32 (i, neighbours)) == 0xFFFF)
            {
                newer = _mm_loadu_ps (data + first);
                older = _mm_loadu_ps (data + first - 1);
            }
            else
            {
                alignas (16) std::int32_t is[4], js[4];
                _mm_store_si128 (reinterpret_cast<__m128i*> (is), i);
                _mm_store_si128 (reinterpret_cast<__m128i*> (js), j);
                newer = _mm_setr_ps (data[is[0]], data[is[1]], data[is[2]], data[is[3]]);
                older = _mm_setr_ps (data[js[0]], data[js[1]], data[js[2]], data[js[3]]);
            }
            const __m128 frac = _mm_load_ps (fracs + t);
            const __m128 delayed = _mm_add_ps (_mm_mul_ps (frac, older), _mm_mul_ps (_mm_sub_ps (one, frac), newer));
            _mm_storeu_ps (out + t, _mm_add_ps (_mm_mul_ps (dry4, _mm_loadu_ps (x + t)), _mm_mul_ps (delayed, mix4)));
            written = _mm_add_epi32 (written, _mm_set1_epi32 (4));
            // The slots are advanced by four and wrapped as before.
            written = _mm_sub_epi32 (written, _mm_and_si128 (_mm_cmpgt_epi32 (written, lastIndex), length));
        }
    }
#endif
    for (; t < count; ++t)
    {
        // This is the write slot of sample t, with w+t wrapped once.
        const int wt = w + t < n ? w + t : w + t - n;
        const int i = lineIndexBefore (wt, wholes[t], n);
        const int j = i - 1 < 0 ? n - 1 : i - 1;
        const float delayed = fracs[t] * data[j] + (1.0f - fracs[t]) * data[i];
        out[t] = dry * x[t] + delayed * mix;
    }
    // The input is written only after every read of the run, which the delay check above allows.
    writeIndex = writeLineSpan (line, w, x, count);
    // The outputs go back into x only after x was stored in the line, because x is both the line's
    // input and the stage's output.
    std::copy_n (out, count, x);
}
} // namespace

void processChorusRun (float* left, float* right, int count, ChorusChannel leftLine, ChorusChannel rightLine, float mix,
                       float depth, float& phase, float phaseStep, float sampleRate)
{
    const int nL = static_cast<int> (leftLine.line.size());
    const int nR = static_cast<int> (rightLine.line.size());
    // A line shorter than minimumUsableLineLength is never read or written, so that channel's
    // samples pass through as they were.
    const bool leftUsable = nL >= minimumUsableLineLength, rightUsable = nR >= minimumUsableLineLength;
    const float dry = 1.0f - mix;
    int wL = leftLine.writeIndex, wR = rightLine.writeIndex;

    // No delay is longer than the sweep's peak: a run silent on both
    // channels reads only zeros if that much of each line before it is silent.
    const float longestDelay = (depth * 8.0f + 12.0f) * sampleRate * 0.001f;
    const bool settingsInRange = mix >= 0.0f && mix <= 1.0f && depth >= 0.0f && longestDelay >= 0.0f
                                 && longestDelay < 1.0e6f && leftUsable && rightUsable;
    // Reads reach at most floor(D)+1 behind a sample, so longestDelay+2 samples before the write
    // position cover the first sample's reads. Later samples' reads fall on slots the silent run
    // writes as zeros.
    const int readBackL = std::min (nL, static_cast<int> (longestDelay) + 2);
    const int readBackR = std::min (nR, static_cast<int> (longestDelay) + 2);

    // The sweep's phases and sines first, the library calls in loops of
    // their own; then both lines sample by sample.
    constexpr int piece = longestLineRun;
    float phases[piece], delayL[piece], delayR[piece];
    float sweepPhase = phase; // in a register through the loops
    for (int start = 0; start < count; start += piece)
    {
        const int n = std::min (piece, count - start);
        float* l = left + start;
        float* r = right + start;
        // A piece no longer than either line does not write over itself. A finite phase keeps the
        // sweep well defined before the shortcut is taken.
        if (settingsInRange && n <= std::min (nL, nR) && std::isfinite (sweepPhase) && allPositiveZero (l, n) && allPositiveZero (r, n)
            && lineIsSilentBefore (leftLine.line, wL, readBackL) && lineIsSilentBefore (rightLine.line, wR, readBackR))
        {
            // The phase steps once per sample exactly as the full path does, so skipping the work
            // leaves phase unchanged from what it would be.
            for (int t = 0; t < n; ++t)
                sweepPhase = wrapPhase (phaseStep + sweepPhase);
            wL = writeLineSpan (leftLine.line, wL, silentRun, n);
            wR = writeLineSpan (rightLine.line, wR, silentRun, n);
            continue;
        }

        for (int t = 0; t < n; ++t)
        {
            // Each sample uses the phase before its own step, as with chorusDelaysAt followed by a
            // phase advance.
            phases[t] = sweepPhase;
            sweepPhase = wrapPhase (phaseStep + sweepPhase);
        }
        // chorusDelaysAt, the sines first.
        librarySinRun (phases, delayL, n);
        for (int t = 0; t < n; ++t)
            phases[t] += chorusQuarterTurn;
        librarySinRun (phases, delayR, n);
        const float sweep = depth * 8.0f;
        for (int t = 0; t < n; ++t)
        {
            // This is chorusDelaysAt's conversion: sine times sweep plus 12 ms, turned into
            // samples.
            delayL[t] = (delayL[t] * sweep + 12.0f) * sampleRate * 0.001f;
            delayR[t] = (delayR[t] * sweep + 12.0f) * sampleRate * 0.001f;
        }

        if (leftUsable)
            chorusChannelRun (l, n, leftLine.line, wL, dry, mix, delayL);
        if (rightUsable)
            chorusChannelRun (r, n, rightLine.line, wR, dry, mix, delayR);
    }
    // The phase and both write indices are stored back after the last piece.
    phase = sweepPhase;
    leftLine.writeIndex = wL;
    rightLine.writeIndex = wR;
}
