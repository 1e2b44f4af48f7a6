// Weighted waveform mix and noise colours of the layered voices.
#include "LayerWaveforms.h"

#include <algorithm>

#include "NoiseRegister.h"
#include "PlainWaveforms.h"

// Shifts the accumulator first, then passes the shift on as well so the triangle can pick its fold
// bit. The register is taken by value, so a noise type here only reads it.
float renderShiftedWaveformSample(int type, std::uint32_t accumulator, int pulseWidth12,
                                  std::uint32_t noiseRegister, int semitoneShift)
{
    return renderWaveformSample(type, shiftAccumulator(accumulator, semitoneShift), pulseWidth12, noiseRegister,
                                semitoneShift);
}

float renderNoiseColour(std::uint32_t& noiseRegister, int colour)
{
    // Stepping first gives fresh bits on every call, and the register advances once per call
    // whatever the colour.
    stepNoiseLfsr(noiseRegister);
    const std::uint32_t r = noiseRegister;
    switch (colour)
    {
    case NoiseColour::darkest:
        // Eight bits averaged give nine levels in steps of 0.25: five set and three clear make (5
        // − 3) × 0.125 = 0.25.
        return (lfsrBitSample(r, 22) + lfsrBitSample(r, 20) + lfsrBitSample(r, 18) + lfsrBitSample(r, 16)
                + lfsrBitSample(r, 14) + lfsrBitSample(r, 12) + lfsrBitSample(r, 10) + lfsrBitSample(r, 8))
               * 0.125f;
    case NoiseColour::darker:
        return (lfsrBitSample(r, 22) + lfsrBitSample(r, 20) + lfsrBitSample(r, 18) + lfsrBitSample(r, 16)) * 0.25f;
    case NoiseColour::dark:
        return (lfsrBitSample(r, 22) + lfsrBitSample(r, 20)) * 0.5f;
    default:
        // Bit 0 is the bit the step just shifted in.
        return lfsrBitSample(r, 0);
    }
}

float renderWeightedWaveformMix(std::uint32_t accumulator, int pulseWidth12, std::uint32_t& noiseRegister,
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
        // The negated comparison also skips a NaN weight.
        if (!layer.on || !(layer.weight > 0.0f))
            continue;
        const float s = renderShiftedWaveformSample(layer.type, accumulator, pulseWidth12, noiseRegister, layer.shift);
        sum = layer.weight * s + sum;
        total += layer.weight;
    }
    // Noise comes after the tonal layers, and only this branch steps the register.
    if (settings.noiseOn && settings.noiseWeight > 0.0f)
    {
        const float s = renderNoiseColour(noiseRegister, settings.noiseColour);
        sum += settings.noiseWeight * s;
        total += settings.noiseWeight;
    }
    if (total <= 0.0f)
        return 0.0f;
    // Two full-weight layers, saw at 0.6 and pulse at 0.5, give 1.1 / 2 = 0.55. The floor of 1
    // keeps a total weight below 1 from scaling the sum up.
    return sum / std::max(total, 1.0f);
}
