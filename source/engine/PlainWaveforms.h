// Plain (non-chip) waveform functions on the 24-bit phase accumulator, the
// building blocks of the layered voices: pulse, saw, triangle and
// free-running noise, with harmonic shifting of the accumulator.
#pragma once

#include <cstdint>

// Waveform type codes; any other code renders silence.
namespace WaveformType
{
constexpr int pulse = 0;
constexpr int saw = 1;
constexpr int triangle = 2;
constexpr int noise = 3;
} // namespace WaveformType

// The accumulator scaled by 2^(shift / 12) (in double, rounded to nearest),
// masked to 24 bits. Shift 0 returns it unchanged; +12 is an octave up.
std::uint32_t shiftAccumulator(std::uint32_t accumulator, int semitoneShift);

// Accumulator bit on which the triangle of a shifted waveform folds: 23 for
// shift 0 and every upward shift (the harmonic offsets are never negative).
int triangleFoldBit(int semitoneShift);

// One sample: pulse +-0.5 (high when index > pulseWidth12), saw -1..<1,
// triangle -1..about 0 (peak-to-peak 1, centred on -0.5), noise +-1 after
// stepping the register (in/out). Unknown types give 0.
float renderBasicWaveformSample(int type, std::uint32_t accumulator, int pulseWidth12,
                                std::uint32_t& noiseRegister);

// As renderBasicWaveformSample, but the triangle folds on
// triangleFoldBit(semitoneShift) and noise is the bit the register would
// shift in next (the register is only read).
float renderWaveformSample(int type, std::uint32_t accumulator, int pulseWidth12, std::uint32_t noiseRegister,
                           int semitoneShift);

// The unshifted plain triangle, used by oscillator 1 under layered ring
// modulation.
float renderTriangleSample(std::uint32_t accumulator, int pulseWidth12, std::uint32_t noiseRegister);
