// Plain waveform functions for the layered voices.
#include "PlainWaveforms.h"

#include <cmath>

#include "NoiseRegister.h"
#include "SidOscillator.h"

std::uint32_t shiftAccumulator(std::uint32_t accumulator, int semitoneShift)
{
    if (semitoneShift == 0)
        return accumulator;
    const double factor = std::pow(2.0, semitoneShift / 12.0);
    return static_cast<std::uint32_t>(std::llround(factor * static_cast<double>(accumulator))) & accumulatorMask;
}

int triangleFoldBit(int /*semitoneShift*/)
{
    // The harmonic offsets only shift upward, and every upward shift keeps
    // the full 24-bit range, so the fold stays on the top bit.
    return 23;
}

namespace
{
float indexToLevel(std::uint32_t index12)
{
    return static_cast<float>(index12) * (1.0f / 2048.0f) - 1.0f;
}

// Shared by the basic and shifted forms; noise is handled by the callers.
float renderTonalSample(int type, std::uint32_t a, int pulseWidth12, int foldBit)
{
    std::uint32_t i = waveformIndex12(a);
    switch (type)
    {
    case WaveformType::pulse:
        return static_cast<int>(i) > pulseWidth12 ? 0.5f : -0.5f;
    case WaveformType::saw:
        return indexToLevel(i);
    case WaveformType::triangle:
        if ((a >> foldBit) & 1u)
            i = ~i & 0xFFFu;
        return indexToLevel(i);
    default:
        return 0.0f;
    }
}
} // namespace

float renderBasicWaveformSample(int type, std::uint32_t accumulator, int pulseWidth12,
                                std::uint32_t& noiseRegister)
{
    if (type == WaveformType::noise)
        return nextNoiseSample(noiseRegister);
    return renderTonalSample(type, accumulator, pulseWidth12, 23);
}

float renderWaveformSample(int type, std::uint32_t accumulator, int pulseWidth12, std::uint32_t noiseRegister,
                           int semitoneShift)
{
    if (type == WaveformType::noise)
        return noiseFeedbackBit(noiseRegister) != 0 ? 1.0f : -1.0f;
    return renderTonalSample(type, accumulator, pulseWidth12, triangleFoldBit(semitoneShift));
}

float renderTriangleSample(std::uint32_t accumulator, int pulseWidth12, std::uint32_t noiseRegister)
{
    return renderWaveformSample(WaveformType::triangle, accumulator, pulseWidth12, noiseRegister, 0);
}
