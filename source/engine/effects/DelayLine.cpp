// Interpolated reads from, spans of and clearing of the effect lines.
#include "engine/effects/DelayLine.h"

#include <algorithm>

// The tap's whole part picks i, which is the newest sample when whole is 1. j is one sample older
// and wraps from 0 to n - 1. The fraction weights j. Example: n 10, writeIndex 5, D 2.25 gives
// whole 2 and frac 0.25, so i is 3, j is 2, and the result is 0.25 × line[2] + 0.75 × line[3].
float readDelayInterpolated (const std::vector<float>& line, int writeIndex, float delayInSamples)
{
    const int n = static_cast<int> (line.size());
    if (n < minimumUsableLineLength)
        return 0.0f;

    const DelayTap tap = delayTapFor (n, delayInSamples);
    const int i = lineIndexBefore (writeIndex, tap.whole, n);
    const int j = i - 1 < 0 ? n - 1 : i - 1;
    return tap.frac * line[static_cast<size_t> (j)] + (1.0f - tap.frac) * line[static_cast<size_t> (i)];
}

void clearBuffer (std::vector<float>& line)
{
    std::fill (line.begin(), line.end(), 0.0f);
}

// A span that fits is returned in place with no copy. Example of one that does not fit: n 8, from
// 6, count 4 gives first 2, so line[6..7] and then line[0..1] are copied into scratch.
const float* lineSpan (const std::vector<float>& line, int from, int count, float* scratch)
{
    const int n = static_cast<int> (line.size());
    if (from + count <= n)
        return line.data() + from;
    const int first = n - from;
    std::copy (line.begin() + from, line.end(), scratch);
    std::copy (line.begin(), line.begin() + (count - first), scratch + first);
    return scratch;
}

int writeLineSpan (std::vector<float>& line, int from, const float* samples, int count)
{
    const int n = static_cast<int> (line.size());
    // When the span fits, first is count and the second copy is empty.
    const int first = std::min (count, n - from);
    std::copy (samples, samples + first, line.begin() + from);
    std::copy (samples + first, samples + count, line.begin());
    const int end = from + count;
    // count is at most n, so one subtraction wraps. Example: n 8, from 6, count 4 gives end 10,
    // and 2 is returned.
    return end >= n ? end - n : end;
}

bool lineIsSilentBefore (const std::vector<float>& line, int end, int count)
{
    // inFront samples lie just before end, and the rest wrap to the line's tail. Example: end 2,
    // count 5, n 8 checks line[0..1] and line[5..7].
    const int inFront = std::min (end, count);
    return allPositiveZero (line.data() + end - inFront, inFront)
           && allPositiveZero (line.data() + line.size() - (count - inFront), count - inFront);
}

// The empty braces make every element 0.0f.
const float silentRun[longestLineRun] {};
