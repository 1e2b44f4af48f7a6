// Chip-style oscillator primitives and waveform combination.
#include "engine/SidOscillator.h"

float accumulatorScale(double sampleRate)
{
    // 2^24 over the sample rate: at 48 kHz, 440 Hz steps about 153791 per sample.
    return 16777216.0f / static_cast<float>(sampleRate);
}

namespace
{
void clockChipNoiseOnce(std::uint32_t& r)
{
    // Bits 22 and 17 XORed shift into bit 0; a zero register is reset because it would never leave
    // zero.
    const std::uint32_t bit = ((r >> 22) ^ (r >> 17)) & 1u;
    r = ((r & 0x3FFFFFu) << 1) | bit;
    if (r == 0)
        r = chipNoiseMask;
}
} // namespace

std::uint32_t clockNoiseLfsr(std::uint32_t& noiseRegister, std::uint32_t oldAccumulator,
                             std::uint32_t newAccumulator)
{
    if ((noiseRegister & chipNoiseMask) == 0)
        noiseRegister = chipNoiseMask;

    std::uint32_t distance = (newAccumulator - oldAccumulator) & accumulatorMask;
    std::uint32_t a = oldAccumulator;
    // A 24-bit distance crosses at most 16 edges; the bound only guards the loop.
    for (int i = 0; i < 48 && distance != 0; ++i)
    {
        const std::uint32_t e = a & 0xFFFFFu;
        // Bit 19 rises where the low 20 bits reach 0x80000; past that point the next rise is one
        // 0x100000 period on. A step landing exactly on the edge clocks it.
        const std::uint32_t toEdge = e < 0x80000u ? 0x80000u - e : 0x180000u - e;
        if (distance < toEdge)
            break;
        clockChipNoiseOnce(noiseRegister);
        a += toEdge;
        distance -= toEdge;
    }
    return noiseRegister;
}

std::uint32_t thinCombinedWaveform(std::uint32_t v, int waveformCount)
{
    return waveformCount < 2 ? v : combined_waveform_detail::thin(v, waveformCount);
}
