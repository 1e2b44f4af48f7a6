// Plain (non-chip) waveform functions on the 24-bit phase accumulator, the
// building blocks of the layered voices: pulse, saw, triangle and
// free-running noise, with harmonic shifting of the accumulator. The
// per-sample ones are inline: they run for every oscillator of every layered
// voice on every sample.
#pragma once

#include <cstdint>

#include "engine/NoiseRegister.h"
#include "engine/SidOscillator.h"

// Waveform type codes; any other code renders silence.
namespace WaveformType
{
constexpr int pulse = 0;
constexpr int saw = 1;
constexpr int triangle = 2;
constexpr int noise = 3;
} // namespace WaveformType

// The accumulator scaled by 2^(shift / 12) (in double, rounded to nearest),
// masked to 24 bits, for a shift other than 0.
std::uint32_t scaleAccumulatorBySemitones(std::uint32_t accumulator, int semitoneShift);

// The accumulator scaled by 2^(shift / 12) (in double, rounded to nearest),
// masked to 24 bits. Shift 0 returns it unchanged; +12 is an octave up.
inline std::uint32_t shiftAccumulator(std::uint32_t accumulator, int semitoneShift)
{
    return semitoneShift == 0 ? accumulator : scaleAccumulatorBySemitones(accumulator, semitoneShift);
}

// Accumulator bit on which the triangle of a shifted waveform folds: 23 for
// shift 0 and every upward shift (the harmonic offsets are never negative).
inline int triangleFoldBit(int /*semitoneShift*/)
{
    // The harmonic offsets only shift upward, and every upward shift keeps
    // the full 24-bit range, so the fold stays on the top bit.
    return 23;
}

namespace plain_waveform_detail
{
inline float indexToLevel(std::uint32_t index12)
{
    return static_cast<float>(index12) * (1.0f / 2048.0f) - 1.0f;
}

// Shared by the basic and shifted forms; noise is handled by the callers.
inline float renderTonalSample(int type, std::uint32_t a, int pulseWidth12, int foldBit)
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
} // namespace plain_waveform_detail

// One sample: pulse +-0.5 (high when index > pulseWidth12), saw -1..<1,
// triangle -1..about 0 (peak-to-peak 1, centred on -0.5), noise +-1 after
// stepping the register (in/out). Unknown types give 0.
inline float renderBasicWaveformSample(int type, std::uint32_t accumulator, int pulseWidth12,
                                       std::uint32_t& noiseRegister)
{
    if (type == WaveformType::noise)
        return nextNoiseSample(noiseRegister);
    return plain_waveform_detail::renderTonalSample(type, accumulator, pulseWidth12, 23);
}

// As renderBasicWaveformSample, but the triangle folds on
// triangleFoldBit(semitoneShift) and noise is the bit the register would
// shift in next (the register is only read).
inline float renderWaveformSample(int type, std::uint32_t accumulator, int pulseWidth12, std::uint32_t noiseRegister,
                                  int semitoneShift)
{
    if (type == WaveformType::noise)
        return noiseFeedbackBit(noiseRegister) != 0 ? 1.0f : -1.0f;
    return plain_waveform_detail::renderTonalSample(type, accumulator, pulseWidth12, triangleFoldBit(semitoneShift));
}

// The unshifted plain triangle, used by oscillator 1 under layered ring
// modulation.
inline float renderTriangleSample(std::uint32_t accumulator, int pulseWidth12, std::uint32_t noiseRegister)
{
    return renderWaveformSample(WaveformType::triangle, accumulator, pulseWidth12, noiseRegister, 0);
}
