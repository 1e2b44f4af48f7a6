// LFO waveforms and the phase step shared by the engine's modulators.
#pragma once

#include <cmath>
#include <cstdint>

// LFO shape codes; any other code gives 0.
namespace LfoShape
{
constexpr int square = 0;
constexpr int saw = 1;
constexpr int triangle = 2;
constexpr int noise = 3;
} // namespace LfoShape

// 2 pi as the 32-bit float the modulator phases wrap at.
constexpr float twoPiF = 6.2831855f;
constexpr float piF = 3.1415927f;

// fmodf(x, period) for a positive period, with the usual cases (x already
// in range, or less than one period above it) done without the library call.
// Both are exact, as fmodf is, so the results are the same for every x.
inline float wrapPhase(float x, float period)
{
    if (x >= 0.0f && x < period)
        return x;
    if (x >= period && x < 2.0f * period)
        return x - period;
    return std::fmod(x, period);
}

// One LFO value, -1..1, at a phase in radians (taken modulo 2 pi).
// Square +1 then -1; saw falls from +1 to -1; triangle rises from -1 to +1
// over the first half and falls back. Noise ignores the phase and steps the
// shared noise register (in/out) every call: a new random +-1 per sample.
float lfoSample(int shape, float phaseRadians, std::uint32_t& sharedNoiseRegister);

// Advances a modulator phase (radians) by rateHz for one sample and wraps
// it into 0..2 pi: fmodf(rate * 2 pi / sampleRate + phase, 2 pi).
float advanceModulatorPhase(float phaseRadians, float rateHz, float sampleRate);
