// The two added noise sources of the output (mains hum with a jittered
// period, speaker-overdrive noise) and the bitcrusher.
#pragma once

#include "engine/effects/EffectMath.h"

#include <cstdint>

// One hum sample: steps the shared register once for the jitter (up to
// ±0.35 % of the period per sample) and advances the phase.
float mainsHumSample (float& phase, std::uint32_t& noiseRegister, float lineFrequency, float volume,
                      float sampleRate);

// One sample of overdrive noise: ±volume × 0.6 from one register step.
float speakerOverdriveSample (std::uint32_t& noiseRegister, float volume);

// Which of the two noise sources sound, and how.
struct AddedNoiseSettings
{
    bool humOn = false;
    float lineFrequency = 50.0f;
    float humVolume = 0.0f;
    bool overdriveOn = false;
    float overdriveVolume = 0.0f;
    float sampleRate = 44100.0f;
};

// The noise term of `count` samples: per sample the hum (mainsHumSample)
// plus the overdrive (speakerOverdriveSample), each 0 while off, the hum
// stepping the register first.
void addedNoiseRun (float* noise, int count, const AddedNoiseSettings& settings, float& humPhase,
                    std::uint32_t& noiseRegister);

// Quantising steps per unit for a crusher amount 0..1: 2^(12 − amount × 8).
float crushLevelsFor (float amount);

// Below this amount the crusher is bypassed.
constexpr float minimumCrushAmount = 0.0001f;

// x rounded to the nearest multiple of 1 / levels.
inline float crushSample (float x, float levels)
{
    return roundHalfAwayFromZero (levels * x) / levels;
}

// crushSample over `count` samples of both channels in place.
void crushRun (float* left, float* right, int count, float levels);
