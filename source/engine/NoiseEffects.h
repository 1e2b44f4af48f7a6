// The two added noise sources of the output (mains hum with a jittered
// period, speaker-overdrive noise) and the bitcrusher.
#pragma once

#include <cstdint>

// One hum sample: steps the shared register once for the jitter (up to
// ±0.35 % of the period per sample) and advances the phase.
float mainsHumSample (float& phase, std::uint32_t& noiseRegister, float lineFrequency, float volume,
                      float sampleRate);

// One sample of overdrive noise: ±volume × 0.6 from one register step.
float speakerOverdriveSample (std::uint32_t& noiseRegister, float volume);

// Quantising steps per unit for a crusher amount 0..1: 2^(12 − amount × 8).
float crushLevelsFor (float amount);

// Below this amount the crusher is bypassed.
constexpr float minimumCrushAmount = 0.0001f;

// x rounded to the nearest multiple of 1 / levels.
float crushSample (float x, float levels);
