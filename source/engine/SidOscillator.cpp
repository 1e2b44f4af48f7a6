// Chip-style oscillator primitives and waveform combination.
#include "SidOscillator.h"

float accumulatorScale(double sampleRate)
{
    return 16777216.0f / static_cast<float>(sampleRate);
}

namespace
{
void clockChipNoiseOnce(std::uint32_t& r)
{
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
    if (waveformCount < 2)
        return v;
    int setBits = 0;
    for (int k = 0; k < 12; ++k)
        setBits += static_cast<int>((v >> k) & 1u);
    if (setBits == 0)
        return 0;
    const int threshold = waveformCount >= 3 ? 5 : 3;
    if (setBits < threshold)
        return v & 0xC00u;
    if (setBits < 6)
    {
        // Isolated low bits die out; clearing bit i only happens when bit i+1
        // is already clear, so the walk order does not change the result.
        for (int i = 0; i < 8; ++i)
        {
            const bool self = ((v >> i) & 1u) != 0;
            const bool below = i > 0 && ((v >> (i - 1)) & 1u) != 0;
            const bool above = ((v >> (i + 1)) & 1u) != 0;
            if (self && !below && !above)
                v &= ~(1u << i);
        }
    }
    return v;
}

