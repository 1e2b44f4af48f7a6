// Chip-style oscillator: 24-bit phase accumulators, the 23-bit noise
// register clocked by accumulator bit 19, and the bitwise combination of
// pulse, saw, triangle and noise into one 12-bit value per sample.
#pragma once

#include <array>
#include <cstdint>

#include "engine/ChipConverter.h"

// The functions run per oscillator per voice per sample; the small ones are
// inline here.

constexpr std::uint32_t accumulatorMask = 0xFFFFFFu; // 24-bit phase
constexpr std::uint32_t chipNoiseMask = 0x7FFFFFu;   // 23-bit noise register

// Waveform index: accumulator bits 23..12 as a 12-bit value.
inline std::uint32_t waveformIndex12(std::uint32_t accumulator)
{
    return (accumulator >> 12) & 0xFFFu;
}

// Phase increment per hertz: 16777216 / sample rate, as a 32-bit float.
float accumulatorScale(double sampleRate);

// Per-sample phase increment for a frequency in Hz: the float product of
// scale and frequency, truncated toward zero.
inline std::int64_t phaseIncrement(float scale, float frequencyHz)
{
    return static_cast<std::int64_t>(scale * frequencyHz);
}

struct AccumulatorStep
{
    std::uint32_t next = 0; // new 24-bit accumulator
    bool wrapped = false;   // the unmasked sum passed 0xFFFFFF this sample
};

// Adds the increment in 32-bit unsigned arithmetic and masks to 24 bits.
inline AccumulatorStep advanceAccumulator(std::uint32_t accumulator, std::int64_t increment)
{
    const std::uint32_t sum = accumulator + static_cast<std::uint32_t>(increment);
    return {sum & accumulatorMask, sum > accumulatorMask};
}

// Hard sync in a ring (index 0..2 = oscillators 1..3): oscillator 2 restarts
// when 1 wrapped, 3 when 2 wrapped, 1 when 3 wrapped. The wrap flags are
// those of this sample's sums, taken before any restart.
inline void applyHardSync(std::array<std::uint32_t, 3>& accumulators, const std::array<bool, 3>& wrapped);

// Index (0..2) of the oscillator whose bit 23 feeds the ring modulation of
// the given oscillator: 1 takes 3, 2 takes 1, 3 takes 2.
constexpr int ringSourceOscillator(int oscillator)
{
    return (oscillator + 2) % 3;
}

inline void applyHardSync(std::array<std::uint32_t, 3>& accumulators, const std::array<bool, 3>& wrapped)
{
    for (int target = 0; target < 3; ++target)
        if (wrapped[static_cast<std::size_t>(ringSourceOscillator(target))])
            accumulators[static_cast<std::size_t>(target)] = 0;
}

// Clocks the chip noise register once for every rising edge of accumulator
// bit 19 from oldAccumulator (exclusive) to newAccumulator (inclusive), both
// 24-bit. A register of 0 is first set to 0x7FFFFF. Returns the register.
std::uint32_t clockNoiseLfsr(std::uint32_t& noiseRegister, std::uint32_t oldAccumulator,
                             std::uint32_t newAccumulator);

// Whether a step from oldAccumulator to newAccumulator crosses a rising edge
// of bit 19, as clockNoiseLfsr counts them. Shifted by half a period, those
// edges become the steps of bit 20: the step crosses one when that bit
// changes. (The same test as the distance to the next edge, without a
// branch.)
inline bool crossesNoiseClockEdge(std::uint32_t oldAccumulator, std::uint32_t newAccumulator)
{
    const std::uint32_t distance = (newAccumulator - oldAccumulator) & accumulatorMask;
    const std::uint32_t shifted = (oldAccumulator & 0xFFFFFu) + 0x80000u;
    return ((shifted + distance) >> 20) != (shifted >> 20);
}

// 12-bit noise value: register bits 22, 20, 16, 13, 11, 7, 4, 2 on output
// bits 11..4; bits 3..0 are 0.
// Gathered a register byte at a time through three 256-entry tables.
namespace noise_output_detail
{
constexpr int sourceBits[8] = {22, 20, 16, 13, 11, 7, 4, 2};

constexpr std::array<std::uint16_t, 256> byteTable(int byteIndex)
{
    std::array<std::uint16_t, 256> table{};
    for (std::uint32_t b = 0; b < 256; ++b)
    {
        const std::uint32_t r = b << (8 * byteIndex);
        std::uint32_t out = 0;
        for (int i = 0; i < 8; ++i)
            out |= ((r >> sourceBits[i]) & 1u) << (11 - i);
        table[b] = static_cast<std::uint16_t>(out);
    }
    return table;
}

inline constexpr auto lowByte = byteTable(0);
inline constexpr auto middleByte = byteTable(1);
inline constexpr auto highByte = byteTable(2);
} // namespace noise_output_detail

inline std::uint32_t noiseOutput12(std::uint32_t r)
{
    using namespace noise_output_detail;
    return static_cast<std::uint32_t>(lowByte[r & 0xFFu] | middleByte[(r >> 8) & 0xFFu] | highByte[(r >> 16) & 0xFFu]);
}

// Combined-waveform thinning of the older chip: keeps, drops or erodes bits
// of a combined 12-bit value by its set-bit count. waveformCount is the
// number of pulse/saw/triangle waveforms combined (only 2 or more thin).
std::uint32_t thinCombinedWaveform(std::uint32_t value12, int waveformCount);

// The same rule, worked out at compile time for every 12-bit value of two
// and of three combined waveforms, so that a sample thins by one lookup.
namespace combined_waveform_detail
{
constexpr std::uint32_t thin(std::uint32_t v, int waveformCount)
{
    int setBits = 0;
    for (int k = 0; k < 12; ++k)
        setBits += static_cast<int>((v >> k) & 1u);
    if (setBits == 0)
        return 0;
    if (setBits < (waveformCount >= 3 ? 5 : 3))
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

// One entry more than the values: vector code reads table entries in pairs.
constexpr std::array<std::uint16_t, 4097> thinnedTable(int waveformCount)
{
    std::array<std::uint16_t, 4097> table{};
    for (std::uint32_t v = 0; v < 4096; ++v)
        table[v] = static_cast<std::uint16_t>(thin(v, waveformCount));
    return table;
}

inline constexpr auto thinnedTwo = thinnedTable(2);
inline constexpr auto thinnedThree = thinnedTable(3);
} // namespace combined_waveform_detail

// thinCombinedWaveform for 2 or 3 waveforms, by lookup.
inline std::uint32_t thinnedCombinedWaveform(std::uint32_t value12, int waveformCount)
{
    using namespace combined_waveform_detail;
    return (waveformCount >= 3 ? thinnedThree : thinnedTwo)[value12 & 0xFFFu];
}

// The table an oscillator's combined waveforms are thinned through: the
// older chip's for its number of waveforms, none on the newer chip.
inline const std::uint16_t* combinedWaveformThinning(bool model6581, int waveformCount)
{
    using namespace combined_waveform_detail;
    return !model6581 ? nullptr : (waveformCount >= 3 ? thinnedThree : thinnedTwo).data();
}

// One sample of a chip-style oscillator, -0.5..0.5.
// accumulator: this sample's 24-bit phase (after sync); pulseWidth12 0..4095;
// noiseRegister and noiseMixed: the oscillator's noise state (in/out);
// ringSourceMsb: bit 23 of the ring source's accumulator; model6581 selects
// the non-linear converter and thinning ("6581") or the linear one ("8580").
inline float renderSidOscillator(std::uint32_t a, int pulseWidth12, std::uint32_t& noiseRegister, bool& noiseMixed,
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
    if (model6581 && count >= 2)
        v = thinnedCombinedWaveform(v, count);
    return sidDacOutput(v, model6581) * 0.5f;
}
