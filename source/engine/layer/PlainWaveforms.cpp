// Harmonic shifting of the accumulator for the layered voices.
#include "engine/layer/PlainWaveforms.h"

#include <cmath>

std::uint32_t scaleAccumulatorBySemitones(std::uint32_t accumulator, int semitoneShift)
{
    const double factor = std::pow(2.0, semitoneShift / 12.0);
    return static_cast<std::uint32_t>(std::llround(factor * static_cast<double>(accumulator))) & accumulatorMask;
}
