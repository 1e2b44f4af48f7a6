// Interpolated reads from and clearing of the effect lines.
#include "engine/DelayLine.h"

#include <algorithm>
#include <cmath>

// Precondition: writeIndex lies in 0..n-1. The delay is whole + frac samples, and the two taps are
// whole and whole + 1 samples behind the write index.
float readDelayInterpolated (const std::vector<float>& line, int writeIndex, float delayInSamples)
{
    const int n = static_cast<int> (line.size());
    if (n < minimumUsableLineLength)
        return 0.0f;

    // Clamp the delay to 1..n-2 so that neither tap lands on the write index. With n = 100, a
    // delay of 250 reads 98 back and a delay of 0.3 reads 1 back.
    const float a = delayInSamples < 1.0f ? 1.0f : std::min (static_cast<float> (n - 2), delayInSamples);
    const int whole = static_cast<int> (std::floor (a));
    const float frac = a - static_cast<float> (whole);

    int i = writeIndex - whole;
    if (i < 0)
        i += n;
    const int j = i - 1 < 0 ? n - 1 : i - 1;
    // Example: writeIndex 5 and delay 2.25 give i = 3 and j = 2, so the result is 0.25 line[2] +
    // 0.75 line[3].
    return frac * line[static_cast<size_t> (j)] + (1.0f - frac) * line[static_cast<size_t> (i)];
}

void clearBuffer (std::vector<float>& line)
{
    std::fill (line.begin(), line.end(), 0.0f);
}
