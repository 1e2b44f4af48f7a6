// Chip-style oscillator primitives and waveform combination.
#include "SidOscillator.h"

#include "ChipConverter.h"

float accumulatorScale(double sampleRate)
{
    return 16777216.0f / static_cast<float>(sampleRate);
}

std::int64_t phaseIncrement(float scale, float frequencyHz)
{
    return static_cast<std::int64_t>(scale * frequencyHz);
}

AccumulatorStep advanceAccumulator(std::uint32_t accumulator, std::int64_t increment)
{
    const std::uint32_t sum = accumulator + static_cast<std::uint32_t>(increment);
    return {sum & accumulatorMask, sum > accumulatorMask};
}

void applyHardSync(std::array<std::uint32_t, 3>& accumulators, const std::array<bool, 3>& wrapped)
{
    for (int target = 0; target < 3; ++target)
        if (wrapped[static_cast<std::size_t>(ringSourceOscillator(target))])
            accumulators[static_cast<std::size_t>(target)] = 0;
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

std::uint32_t noiseOutput12(std::uint32_t r)
{
    constexpr int sourceBits[8] = {22, 20, 16, 13, 11, 7, 4, 2};
    std::uint32_t out = 0;
    for (int i = 0; i < 8; ++i)
        out |= ((r >> sourceBits[i]) & 1u) << (11 - i);
    return out;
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

float renderSidOscillator(std::uint32_t a, int pulseWidth12, std::uint32_t& noiseRegister, bool& noiseMixed,
                          bool pulseOn, bool sawOn, bool triangleOn, bool noiseOn, bool ringSourceMsb,
                          bool ringModulation, bool model6581)
{
    const bool ownMsb = ((a >> 23) & 1u) != 0;
    const bool fold = triangleOn && (ringModulation ? ringSourceMsb : ownMsb);

    std::uint32_t v = 0xFFFu;
    int count = 0;
    if (pulseOn)
    {
        v = static_cast<int>(waveformIndex12(a)) >= pulseWidth12 ? 0xFFFu : 0u;
        ++count;
    }
    if (sawOn)
    {
        v &= waveformIndex12(a);
        ++count;
    }
    if (triangleOn)
    {
        const std::uint32_t t = (fold ? (a ^ 0x7FFFFFu) : a) >> 11;
        v &= t & 0xFFEu;
        ++count;
    }

    if (noiseOn)
    {
        if (count == 0)
            return sidDacOutput(noiseOutput12(noiseRegister), model6581) * 0.5f;
        if (!noiseMixed)
        {
            noiseRegister = (noiseRegister ^ 0x155555u) & chipNoiseMask;
            noiseMixed = true;
        }
        if (!model6581)
            return 0.0f;
        return sidDacOutput(noiseOutput12(noiseRegister) & v, true) * 0.35f;
    }

    noiseMixed = false;
    if (count == 0)
        return 0.0f;
    if (model6581)
        v = thinCombinedWaveform(v, count);
    return sidDacOutput(v, model6581) * 0.5f;
}
