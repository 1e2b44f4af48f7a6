// Envelope step functions of both voice models.
#include "EnvelopeSteps.h"

#include <algorithm>
#include <cmath>

float onePoleCoefficient(float timeSeconds, double sampleRate)
{
    // A zero or negative time would divide by zero, so it returns 1 and the one-pole jumps
    // straight to its target.
    if (timeSeconds <= 0.0f)
        return 1.0f;
    return static_cast<float>(1.0 - std::exp(-1.0 / (static_cast<double>(timeSeconds) * sampleRate)));
}

float envelopeAttackStep(float level, float timeSeconds, double sampleRate)
{
    const float sr = static_cast<float>(sampleRate);
    // The 0.4 ms floor bounds the step: at 48 kHz a zero-time attack rises by 1/19.2 per sample.
    return std::min(1.0f, level + 1.0f / (std::max(timeSeconds, 0.0004f) * sr));
}

float envelopeDecayStep(float level, float target, float timeSeconds, double sampleRate)
{
    // At level 0.3 the step is a quarter of the full rate.
    const float rate = level >= 0.75f ? 1.0f : level >= 0.5f ? 0.5f : level >= 0.25f ? 0.25f : 0.125f;
    const float step = rate / (std::max(timeSeconds, 0.001f) * static_cast<float>(sampleRate));
    // Moves down when above target and up otherwise, so a target above the level is reached
    // without overshoot.
    if (level > target)
        return std::max(level - step, target);
    return std::min(level + step, target);
}

float quantiseTo16Levels(float x)
{
    // Example: 0.5 scales to 7.5, rounds to 8, and gives 8/15.
    return std::round(std::min(std::max(x, 0.0f), 1.0f) * 15.0f) / 15.0f;
}
