// Reading and clearing the sample lines that the chorus, delay and reverb
// write into: circular buffers with a write index that always points at the
// oldest sample.
#pragma once

#include "engine/render/RenderChunkLength.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define KORVELLE_DELAY_LINE_SSE2 1
#endif

// Lines shorter than this cannot hold a delayed sample next to the one being
// written; every stage passes its input through on them.
constexpr int minimumUsableLineLength = 3;

inline bool isUsableLine (const std::vector<float>& line) noexcept
{
    return static_cast<int> (line.size()) >= minimumUsableLineLength;
}

// Where an interpolated read lands behind the write index: the whole
// samples and the fraction towards the next older one.
struct DelayTap
{
    int whole = 1;
    float frac = 0.0f;
};

// The tap of a delay of D samples on a usable line of n samples: D limited
// to 1..n-2 (below 1 reads one sample back).
inline DelayTap delayTapFor (int lineLength, float delayInSamples) noexcept
{
    const float a = delayInSamples < 1.0f ? 1.0f : std::min (static_cast<float> (lineLength - 2), delayInSamples);
    // a is at least 1 here, so truncating it is flooring it.
    const int whole = static_cast<int> (a);
    return { whole, a - static_cast<float> (whole) };
}

// The index one step on, wrapping at the line's end.
inline int nextLineIndex (int index, int lineLength) noexcept
{
    return index + 1 == lineLength ? 0 : index + 1;
}

// Linear interpolation between the samples floor(D) and floor(D) + 1 behind
// the write index; D below 1 reads one sample back. 0 on an unusable line.
float readDelayInterpolated (const std::vector<float>& line, int writeIndex, float delayInSamples);

// Silences the line in place, keeping its size and storage.
void clearBuffer (std::vector<float>& line);

// The stages also run over runs of samples. Within a run of no more samples
// than a line's delay, nothing the run writes is read back in it, so the
// reads can all come first and the writes all after: the same values as
// sample by sample. Runs are split at the render loop's chunk length.
constexpr int longestLineRun = renderChunkLength;

// The `count` (at most the line's length) samples of a line from index
// `from` on: a pointer into the line, or into `scratch` (room for
// longestLineRun + 1) where they wrap past the end and are copied together.
const float* lineSpan (const std::vector<float>& line, int from, int count, float* scratch);

// Writes `count` samples into the line from index `from` on, wrapping past
// its end, and returns the index after the last one written.
int writeLineSpan (std::vector<float>& line, int from, const float* samples, int count);

// The index `count` (at most the line length) samples before `index`.
inline int lineIndexBefore (int index, int count, int lineLength) noexcept
{
    const int i = index - count;
    return i < 0 ? i + lineLength : i;
}

// True when every one of the `count` samples is +0 (all bits clear). Fed
// only such samples from its input, its lines and its states, a stage gives
// +0 everywhere (with its settings in their ranges): a silent run needs no
// working out, only its zeros written and its indexes moved on.
inline bool allPositiveZero (const float* samples, int count) noexcept
{
    int i = 0;
#if KORVELLE_DELAY_LINE_SSE2
    __m128i bits4 = _mm_setzero_si128();
    for (; i + 4 <= count; i += 4)
        bits4 = _mm_or_si128 (bits4, _mm_castps_si128 (_mm_loadu_ps (samples + i)));
    if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (bits4, _mm_setzero_si128())) != 0xFFFF)
        return false;
#endif
    std::uint32_t bits = 0;
    for (; i < count; ++i)
        bits |= std::bit_cast<std::uint32_t> (samples[i]);
    return bits == 0;
}

// How many values from values[0] on (1 to `most`) have its bits: the runs
// of one delay time or size that the stages work out their taps for once.
inline int sameBitsRunLength (const float* values, int most) noexcept
{
    const std::uint32_t first = std::bit_cast<std::uint32_t> (values[0]);
    int length = 1;
#if KORVELLE_DELAY_LINE_SSE2
    const __m128i first4 = _mm_set1_epi32 (static_cast<int> (first));
    for (; length + 4 <= most; length += 4)
    {
        const __m128i four = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (values + length));
        const auto same = static_cast<unsigned> (_mm_movemask_ps (_mm_castsi128_ps (_mm_cmpeq_epi32 (four, first4))));
        if (same != 0xFu)
            return length + std::countr_one (same);
    }
#endif
    while (length < most && std::bit_cast<std::uint32_t> (values[length]) == first)
        ++length;
    return length;
}

// allPositiveZero over the `count` (at most the line's length) samples of a
// line before index `end`, wrapping.
bool lineIsSilentBefore (const std::vector<float>& line, int end, int count);

// longestLineRun zeros, for writing silent runs.
extern const float silentRun[longestLineRun];
