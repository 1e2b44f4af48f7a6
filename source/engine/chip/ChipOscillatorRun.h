// One chip oscillator of one voice over a run of samples whose phases are
// already known: its samples, with its noise register and mix flag carried
// through. The waveform switches, the chip model and the ring switch are
// template arguments, so the loop carries no test of them:
// renderSidOscillator folds to the one waveform path the block plays.
// chipOscillatorRunFor picks the instance for a block's settings.
#pragma once

#include "engine/chip/ChipVoiceLoops.h"
#include "engine/render/RenderChunk.h"
#include "engine/SidOscillator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

// What a run of one oscillator reads; the arrays hold one value per sample.
// A run is at most one chunk long.
struct ChipOscillatorRun
{
    const std::uint32_t* phase = nullptr;           // after hard sync
    const std::uint32_t* unsyncedPhase = nullptr;   // what the noise clock sees; the same as phase without sync
    const std::uint32_t* ringSourcePhase = nullptr; // the phase of the oscillator whose top bit rings this one
    std::uint32_t phaseBefore = 0;                  // the phase before the run's first sample
    const int* pulseWidth12 = nullptr;
    int count = 0;
    // Without hard sync: whether the phase steps by the same increment on
    // every sample of the run, and that increment.
    bool steady = false;
    std::uint32_t increment = 0;
};

// The oscillator's noise register and mix flag, in and out.
struct ChipNoiseState
{
    std::uint32_t noise = 0;
    bool mixed = false;
};

template <bool pulse, bool saw, bool triangle, bool noise, bool model6581, bool ring>
void renderChipOscillatorRun (const ChipOscillatorRun& run, ChipNoiseState& noiseState, float* samples)
{
    // Locals, so that the stores of the samples cannot make the compiler read
    // the run's fields again on every sample.
    const std::uint32_t* const phase = run.phase;
    const std::uint32_t* const unsyncedPhase = run.unsyncedPhase;
    const std::uint32_t* const ringSourcePhase = run.ringSourcePhase;
    const int* const pulseWidth12 = run.pulseWidth12;
    const int count = run.count;

    std::uint32_t reg = noiseState.noise;
    bool mixed = noiseState.mixed;
    const std::uint32_t before = run.phaseBefore;

    if constexpr (noise && ! pulse && ! saw && ! triangle)
    {
        if (run.steady && run.increment <= accumulatorMask)
        {
            ChipNoiseRun noiseRun;
            noiseRun.phaseBefore = before;
            noiseRun.increment = run.increment;
            noiseRun.count = count;
            noiseRun.dac = sidDacTable (model6581).data();
            noiseRun.noiseOutputBytes[0] = noise_output_detail::lowByte.data();
            noiseRun.noiseOutputBytes[1] = noise_output_detail::middleByte.data();
            noiseRun.noiseOutputBytes[2] = noise_output_detail::highByte.data();
            renderChipNoiseRun (noiseRun, noiseState.noise, samples);
            return;
        }
    }

    // The steps that cross a clock edge of the noise register, worked out
    // for the whole run first (several at a time): the register moves only
    // on those, or when it has been cleared.
    std::array<std::uint8_t, renderChunkLength> crossesEdge; // 1 or 0
    if constexpr (noise)
    {
        if (count > 0)
            crossesEdge[0] = crossesNoiseClockEdge (before, unsyncedPhase[0]) ? 1 : 0;
        for (int i = 1; i < count; ++i)
            crossesEdge[(std::size_t) i] = crossesNoiseClockEdge (phase[i - 1], unsyncedPhase[i]) ? 1 : 0;
    }

    // Noise alone is a function of the register only, which moves only on
    // the samples that cross an edge (and on the first one when it has been
    // cleared; a clocked register is never clear). Between those the sample
    // stays as it is.
    if constexpr (noise && ! pulse && ! saw && ! triangle)
    {
        const auto heard = [&] (std::uint32_t a) {
            return renderSidOscillator (a, 0, reg, mixed, false, false, false, true, false, false, model6581);
        };
        // Bit i % 64 of word i / 64 for sample i, gathered eight samples at
        // a time where the bytes lie low to high: the product moves the low
        // bit of each of eight bytes into the top byte.
        static_assert (renderChunkLength % 8 == 0, "whole bytes of bits");
        std::fill (crossesEdge.begin() + count, crossesEdge.begin() + ((count + 7) & ~7), std::uint8_t { 0 });
        std::array<std::uint64_t, (renderChunkLength + 63) / 64> clocked {};
        if constexpr (std::endian::native == std::endian::little)
        {
            for (int i = 0; i < count; i += 8)
            {
                std::uint64_t bytes;
                std::memcpy (&bytes, crossesEdge.data() + i, sizeof bytes);
                clocked[(std::size_t) (i / 64)] |= ((bytes * 0x0102040810204080ull) >> 56) << (i % 64);
            }
        }
        else
        {
            for (int i = 0; i < count; ++i)
                clocked[(std::size_t) (i / 64)] |= static_cast<std::uint64_t> (crossesEdge[(std::size_t) i]) << (i % 64);
        }
        if (count > 0 && (reg & chipNoiseMask) == 0)
            clocked[0] |= 1u;

        float sample = count > 0 ? heard (phase[0]) : 0.0f;
        int i = 0;
        for (std::size_t word = 0; word < clocked.size(); ++word)
            for (std::uint64_t bits = clocked[word]; bits != 0; bits &= bits - 1)
            {
                const int edge = (int) word * 64 + std::countr_zero (bits);
                std::fill (samples + i, samples + edge, sample);
                const std::uint32_t old = reg;
                clockNoiseLfsr (reg, edge == 0 ? before : phase[edge - 1], unsyncedPhase[edge]);
                if (reg != old)
                    sample = heard (phase[edge]);
                samples[edge] = sample;
                i = edge + 1;
            }
        std::fill (samples + i, samples + count, sample);
    }
    else if constexpr (! noise)
    {
        // Without noise, a function of the phases alone: the vector loops.
        ChipWaveformRun waveforms;
        waveforms.phase = phase;
        waveforms.ringSourcePhase = ringSourcePhase;
        waveforms.pulseWidth12 = pulseWidth12;
        waveforms.count = count;
        waveforms.pulse = pulse;
        waveforms.saw = saw;
        waveforms.triangle = triangle;
        waveforms.ring = ring;
        waveforms.dac = sidDacTable (model6581).data();
        waveforms.thin = combinedWaveformThinning (model6581, (pulse ? 1 : 0) + (saw ? 1 : 0) + (triangle ? 1 : 0));
        renderChipWaveformRun (waveforms, samples);
        if (count > 0)
            mixed = false;
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            if constexpr (noise)
                if (crossesEdge[(std::size_t) i] || (reg & chipNoiseMask) == 0)
                    clockNoiseLfsr (reg, i == 0 ? before : phase[i - 1], unsyncedPhase[i]);

            bool ringMsb = false;
            if constexpr (ring && triangle)
                ringMsb = (ringSourcePhase[i] & 0x800000u) != 0;
            samples[i] = renderSidOscillator (phase[i], pulseWidth12[i], reg, mixed, pulse, saw, triangle, noise,
                                              ringMsb, ring, model6581);
        }
    }

    noiseState.noise = reg;
    noiseState.mixed = mixed;
}

using ChipOscillatorRunFunction = void (*) (const ChipOscillatorRun&, ChipNoiseState&, float*);

namespace chip_oscillator_run_detail
{
// Index bits: pulse, saw, triangle, noise, 6581, ring (ring only with the
// triangle, the one waveform it changes).
constexpr unsigned choiceIndex (bool pulse, bool saw, bool triangle, bool noise, bool model6581, bool ring)
{
    return (pulse ? 1u : 0u) | (saw ? 2u : 0u) | (triangle ? 4u : 0u) | (noise ? 8u : 0u) | (model6581 ? 16u : 0u)
           | (ring && triangle ? 32u : 0u);
}

template <unsigned i>
constexpr ChipOscillatorRunFunction runFor()
{
    return &renderChipOscillatorRun<(i & 1u) != 0, (i & 2u) != 0, (i & 4u) != 0, (i & 8u) != 0, (i & 16u) != 0,
                                    (i & 32u) != 0>;
}

template <unsigned... i>
constexpr std::array<ChipOscillatorRunFunction, sizeof...(i)> makeTable (std::integer_sequence<unsigned, i...>)
{
    return { runFor<i>()... };
}

inline constexpr auto table = makeTable (std::make_integer_sequence<unsigned, 64> {});
} // namespace chip_oscillator_run_detail

inline ChipOscillatorRunFunction chipOscillatorRunFor (bool pulse, bool saw, bool triangle, bool noise, bool model6581,
                                                       bool ring)
{
    using namespace chip_oscillator_run_detail;
    return table[choiceIndex (pulse, saw, triangle, noise, model6581, ring)];
}
