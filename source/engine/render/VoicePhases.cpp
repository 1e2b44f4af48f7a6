// The phase accumulators of one voice over a stretch of a chunk.
#include "engine/render/VoicePhases.h"

#include "engine/chip/ChipVoiceLoops.h"
#include "engine/SidOscillator.h"

namespace
{
// Multiplies in the same left-to-right order as `renderVoice`: ((tune × base) × LFO) × pitch, with
// tune × base precomputed as `tunedBase`. That order keeps the float product, and so the truncated
// increment, bit-identical.
std::int64_t oscillatorIncrement (float tunedBase, float lfoFactor, float pitchFactor, float scale)
{
    return phaseIncrement (scale, tunedBase * lfoFactor * pitchFactor);
}

} // namespace

void advancePhasesFreely (VoicePhaseRuns& out, std::array<std::uint32_t, 3>& phase,
                          const std::array<float, 3>& tunedBase, const ChunkModulation& m, int from,
                          int to, float scale)
{
    const float* pitchFactor = m.pitchFactor.data();
    for (std::size_t n = 0; n < 3; ++n)
    {
        std::uint32_t p = phase[n];
        const float* lfoFactor = m.lfoFactor[n].data();
        std::uint32_t* result = out.phase[n].data();
        // The steady path needs both factors fixed over the chunk; then every sample of every
        // stretch shares one increment.
        if (m.lfoFactorFixed[n] && m.pitchFactorFixed)
        {
            // advanceAccumulator adds in 32 bits and keeps the low 24; masking
            // once after many additions keeps the same 24 bits, so the sums
            // can run unmasked (and four at a time).
            const auto increment = steadyPhaseIncrement (tunedBase[n], m, n, scale);
            fillChipPhaseRun (result + from, to - from, p, increment);
            // The end phase comes in one step. From 0 to 256 with increment 0x10000, the sum grows
            // by 0x1000000 and the mask returns the start phase. Wrapping at 32 bits keeps the
            // same low 24 bits.
            p = (p + static_cast<std::uint32_t> (to - from) * increment) & accumulatorMask;
            out.steady[n] = true;
            out.steadyIncrement[n] = increment;
        }
        else
        {
            // With varying factors, each sample takes its own increment and the accumulator is
            // masked at every step.
            out.steady[n] = false;
            for (int i = from; i < to; ++i)
                result[i] = p = advanceAccumulator (p, oscillatorIncrement (tunedBase[n], lfoFactor[i], pitchFactor[i], scale))
                                    .next;
        }
        // Written back so the next stretch of the chunk continues from this phase.
        phase[n] = p;
    }
}

void advancePhasesSynced (VoicePhaseRuns& out, std::array<std::uint32_t, 3>& phase,
                          const std::array<float, 3>& tunedBase, const ChunkModulation& m, int from,
                          int to, float scale)
{
    // The synced path never reports a steady increment, since restarts break the constant step.
    out.steady = {};
    for (int i = from; i < to; ++i)
    {
        const auto k = (std::size_t) i;
        std::array<std::uint32_t, 3> next {};
        std::array<bool, 3> wrapped {};
        for (std::size_t n = 0; n < 3; ++n)
        {
            const auto step = advanceAccumulator (
                phase[n], oscillatorIncrement (tunedBase[n], m.lfoFactor[n][k], m.pitchFactor[k], scale));
            next[n] = step.next;
            wrapped[n] = step.wrapped;
            // All three sums come from the previous sample's phases before any restart, so
            // `applyHardSync` sees every wrap of this sample.
            out.unsynced[n][k] = step.next;
        }
        applyHardSync (next, wrapped);
        for (std::size_t n = 0; n < 3; ++n)
            out.phase[n][k] = phase[n] = next[n];
    }
}

// The first product of the frequency chain, kept as its own float so later multiplications match
// `renderVoice`'s order.
std::array<float, 3> tunedBaseFrequencies (const BlockSnapshot& s, float baseFrequency)
{
    return { s.oscillators[0].tuneFactor * baseFrequency, s.oscillators[1].tuneFactor * baseFrequency,
             s.oscillators[2].tuneFactor * baseFrequency };
}
