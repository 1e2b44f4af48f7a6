// Layered-voice oscillator: a weighted mix of the enabled plain waveforms,
// each at its own harmonic offset, plus noise in one of four colours.
// Inline: it runs for every oscillator of every layered voice on every
// sample.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/layer/PlainWaveforms.h"
#include "engine/NoiseRegister.h"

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
inline float renderShiftedWaveformSample(int type, std::uint32_t accumulator, int pulseWidth12,
                                         std::uint32_t noiseRegister, int semitoneShift)
{
    return renderWaveformSample(type, shiftAccumulator(accumulator, semitoneShift), pulseWidth12, noiseRegister,
                                semitoneShift);
}

// The average of 8, 4, 2 or 1 of the register's bits (as +-1), -1..1; more
// bits make a darker noise with more, finer levels.
inline float noiseColourLevel(std::uint32_t r, int colour)
{
    switch (colour)
    {
    case NoiseColour::darkest:
        return (lfsrBitSample(r, 22) + lfsrBitSample(r, 20) + lfsrBitSample(r, 18) + lfsrBitSample(r, 16)
                + lfsrBitSample(r, 14) + lfsrBitSample(r, 12) + lfsrBitSample(r, 10) + lfsrBitSample(r, 8))
               * 0.125f;
    case NoiseColour::darker:
        return (lfsrBitSample(r, 22) + lfsrBitSample(r, 20) + lfsrBitSample(r, 18) + lfsrBitSample(r, 16)) * 0.25f;
    case NoiseColour::dark:
        return (lfsrBitSample(r, 22) + lfsrBitSample(r, 20)) * 0.5f;
    default:
        return lfsrBitSample(r, 0);
    }
}

// Steps the register once and returns its noiseColourLevel.
inline float renderNoiseColour(std::uint32_t& noiseRegister, int colour)
{
    stepNoiseLfsr(noiseRegister);
    return noiseColourLevel(noiseRegister, colour);
}

// The weighted mix of one oscillator, -1..1. The sum is divided by the total
// weight only when that exceeds 1, so a lone waveform at 50 % plays at half
// level. Steps the register once when noise sounds, otherwise not at all.
inline float renderWeightedWaveformMix(std::uint32_t accumulator, int pulseWidth12, std::uint32_t& noiseRegister,
                                       const LayerWaveformSettings& settings)
{
    struct TonalLayer
    {
        int type;
        bool on;
        float weight;
        int shift;
    };
    const TonalLayer tonal[3] = {
        {WaveformType::pulse, settings.pulseOn, settings.pulseWeight, settings.pulseShift},
        {WaveformType::saw, settings.sawOn, settings.sawWeight, settings.sawShift},
        {WaveformType::triangle, settings.triangleOn, settings.triangleWeight, settings.triangleShift},
    };

    float sum = 0.0f;
    float total = 0.0f;
    for (const TonalLayer& layer : tonal)
    {
        if (!layer.on || !(layer.weight > 0.0f))
            continue;
        const float s = renderShiftedWaveformSample(layer.type, accumulator, pulseWidth12, noiseRegister, layer.shift);
        sum = layer.weight * s + sum;
        total += layer.weight;
    }
    if (settings.noiseOn && settings.noiseWeight > 0.0f)
    {
        const float s = renderNoiseColour(noiseRegister, settings.noiseColour);
        sum += settings.noiseWeight * s;
        total += settings.noiseWeight;
    }
    if (total <= 0.0f)
        return 0.0f;
    return sum / std::max(total, 1.0f);
}
