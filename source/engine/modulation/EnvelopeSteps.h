// Single-sample envelope steps shared by the amplitude envelopes and the
// filter envelope: the linear-segment curves of the chip voice model and the
// one-pole coefficient of the layered voice model. Levels are 0..1, times
// in seconds.
//
// The steps run for every oscillator of every voice on every sample, so
// they live here inline, and each comes in two forms: one taking the time
// and sample rate, and one taking the per-sample unit that a block can
// compute once. Both give bit-identical results.
#pragma once

#include <algorithm>
#include <cmath>

// Layered model: 1 - exp(-1 / (time * sampleRate)) in double, as float;
// exactly 1 for time <= 0 (an instant step).
float onePoleCoefficient(float timeSeconds, double sampleRate);

// Chip model attack rise per sample: 1 / (max(time, 0.4 ms) * sampleRate),
// with the sample rate as float.
inline float chipAttackIncrement(float timeSeconds, double sampleRate)
{
    return 1.0f / (std::max(timeSeconds, 0.0004f) * static_cast<float>(sampleRate));
}

// Chip model decay or release unit step: 1 / (max(time, 1 ms) * sampleRate).
inline float chipDecayUnit(float timeSeconds, double sampleRate)
{
    return 1.0f / (std::max(timeSeconds, 0.001f) * static_cast<float>(sampleRate));
}

// Chip model attack: rises linearly by the increment, capped at 1.
inline float envelopeAttackStepBy(float level, float increment)
{
    return std::min(1.0f, level + increment);
}

// Chip model decay or release toward target, never overshooting it. The
// unit step is scaled by 1, 1/2, 1/4 or 1/8 as the level falls through 0.75,
// 0.5 and 0.25: a roughly exponential curve from linear segments. (Scaling
// the reciprocal by a power of two rounds exactly as dividing would.)
inline float envelopeDecayStepBy(float level, float target, float unit)
{
    const float rate = level >= 0.75f ? 1.0f : level >= 0.5f ? 0.5f : level >= 0.25f ? 0.25f : 0.125f;
    const float step = rate * unit;
    if (level > target)
        return std::max(level - step, target);
    return std::min(level + step, target);
}

// Layered model attack: one one-pole step toward 1. Near the top the step
// falls below half the spacing of floats there and would round away,
// leaving a long attack (or any attack at a high sample rate) stuck short
// of 0.999 for good. From the sample where the step no longer moves the
// level, it rises by one float spacing per sample instead, as the rounded
// curve already did just before: the curve is unchanged until then, and
// the attack always ends.
inline float onePoleAttackStep(float level, float coefficient)
{
    const float next = level + (1.0f - level) * coefficient;
    return next != level ? next : std::nextafter(level, 2.0f);
}

inline float envelopeAttackStep(float level, float timeSeconds, double sampleRate)
{
    return envelopeAttackStepBy(level, chipAttackIncrement(timeSeconds, sampleRate));
}

inline float envelopeDecayStep(float level, float target, float timeSeconds, double sampleRate)
{
    return envelopeDecayStepBy(level, target, chipDecayUnit(timeSeconds, sampleRate));
}

// Chip model sustain: x clamped to 0..1 and rounded to one of 16 levels
// (0, 1/15, ..., 1), halves away from zero.
inline float quantiseTo16Levels(float x)
{
    return std::round(std::min(std::max(x, 0.0f), 1.0f) * 15.0f) / 15.0f;
}
