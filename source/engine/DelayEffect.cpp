// Delay and chorus channel stages.
#include "engine/DelayEffect.h"

#include "engine/DelayLine.h"

#include <algorithm>
#include <cmath>

namespace
{
void advance (int& writeIndex, int n) noexcept
{
    writeIndex = (writeIndex + 1) % n;
}
} // namespace

float processDelayChannel (float x, std::vector<float>& line, int& writeIndex, float mix, float timeInSeconds,
                           float feedback, float& feedbackState, float sampleRate)
{
    const int n = static_cast<int> (line.size());
    if (n < minimumUsableLineLength)
        return x;

    const float delay = std::clamp (sampleRate * timeInSeconds, 1.0f, static_cast<float> (n - 2));
    const float echo = readDelayInterpolated (line, writeIndex, delay);

    feedbackState = std::clamp (feedbackState * 0.45f + echo * 0.55f, -2.0f, 2.0f);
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
    whole = whole < 1 ? 1 : std::min (n - 1, whole);
    const float frac = delayInSamples - static_cast<float> (whole);

    int i = writeIndex - whole;
    if (i < 0)
        i += n;
    const int j = i - 1 < 0 ? n - 1 : i - 1;
    const float delayed = frac * line[static_cast<size_t> (j)] + (1.0f - frac) * line[static_cast<size_t> (i)];

    line[static_cast<size_t> (writeIndex)] = x;
    advance (writeIndex, n);

    return (1.0f - mix) * x + delayed * mix;
}

ChorusDelays chorusDelaysAt (float phase, float depth, float sampleRate)
{
    constexpr float halfPi = 1.5707964f;
    const float sweep = depth * 8.0f;
    const float leftMs = std::sin (phase) * sweep + 12.0f;
    const float rightMs = std::sin (phase + halfPi) * sweep + 12.0f;
    return { leftMs * sampleRate * 0.001f, rightMs * sampleRate * 0.001f };
}
