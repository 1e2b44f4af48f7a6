// Layered-voice oscillator: a weighted mix of the enabled plain waveforms,
// each at its own harmonic offset, plus noise in one of four colours.
#pragma once

#include <cstdint>

// Noise colours, darkest first; any other value plays as chipLike.
namespace NoiseColour
{
constexpr int darkest = 0;
constexpr int darker = 1;
constexpr int dark = 2;
constexpr int chipLike = 3; // "SID": the raw register bit
} // namespace NoiseColour

// One oscillator's layered settings, fixed for a block.
// Weights are 0.1..1.0; shifts are semitones (0, 12, 19, 24, 28, 31, 34).
struct LayerWaveformSettings
{
    bool pulseOn = false;
    float pulseWeight = 1.0f;
    int pulseShift = 0;
    bool sawOn = false;
    float sawWeight = 1.0f;
    int sawShift = 0;
    bool triangleOn = false;
    float triangleWeight = 1.0f;
    int triangleShift = 0;
    bool noiseOn = false;
    float noiseWeight = 1.0f;
    int noiseColour = NoiseColour::chipLike;
};

// A plain waveform read at the harmonically shifted accumulator. The pulse
// compares the shifted index with the unshifted width; noise reads, never
// steps, the register.
float renderShiftedWaveformSample(int type, std::uint32_t accumulator, int pulseWidth12,
                                  std::uint32_t noiseRegister, int semitoneShift);

// Steps the register once and averages 8, 4, 2 or 1 of its bits (as +-1),
// -1..1; more bits make a darker noise with more, finer levels.
float renderNoiseColour(std::uint32_t& noiseRegister, int colour);

// The weighted mix of one oscillator, -1..1. The sum is divided by the total
// weight only when that exceeds 1, so a lone waveform at 50 % plays at half
// level. Steps the register once when noise sounds, otherwise not at all.
float renderWeightedWaveformMix(std::uint32_t accumulator, int pulseWidth12, std::uint32_t& noiseRegister,
                                const LayerWaveformSettings& settings);
