// The three phase accumulators of one voice over a stretch of a chunk, as
// renderVoice advances them sample by sample (both voice models): the
// increment is the float product of the accumulator scale and the
// frequency, tune × base × LFO factor × pitch factor, truncated; with hard
// sync, each wrap restarts the next oscillator in the ring.
#pragma once

#include "engine/render/BlockSnapshot.h"
#include "engine/render/RenderChunk.h"
#include "engine/SidOscillator.h"

#include <array>
#include <cstdint>

// The phases of each sample, and (with sync) the phases before the restart,
// which the chip noise clock sees.
struct VoicePhaseRuns
{
    std::array<ChunkRun<std::uint32_t>, 3> phase;
    std::array<ChunkRun<std::uint32_t>, 3> unsynced;
    // Left by advancePhasesFreely: whether the oscillator's phase stepped by
    // the same increment on every sample of the stretch, and that increment.
    std::array<bool, 3> steady {};
    std::array<std::uint32_t, 3> steadyIncrement {};
};

// Tune factor × the voice's base frequency, per oscillator.
std::array<float, 3> tunedBaseFrequencies (const BlockSnapshot& snapshot, float baseFrequency);

// The increment of oscillator n over a chunk whose LFO and pitch factors
// stay the same throughout (lfoFactorFixed, pitchFactorFixed). Inline: the
// voice pass takes it for every oscillator of every voice in each chunk.
inline std::uint32_t steadyPhaseIncrement (float tunedBase, const ChunkModulation& modulation, std::size_t n,
                                           float scale)
{
    return static_cast<std::uint32_t> (
        phaseIncrement (scale, tunedBase * modulation.lfoFactor[n][0] * modulation.pitchFactor[0]));
}

// Samples [from, to) of the chunk, each oscillator on its own: phase holds the
// phases before the stretch and is left at its end. A factor that stays the
// same over the chunk (with the pitch factor) gives the same increment on
// every sample.
void advancePhasesFreely (VoicePhaseRuns& out, std::array<std::uint32_t, 3>& phase,
                          const std::array<float, 3>& tunedBase, const ChunkModulation& modulation, int from, int to,
                          float scale);

// The same with hard sync, on the sums taken before any restart.
void advancePhasesSynced (VoicePhaseRuns& out, std::array<std::uint32_t, 3>& phase,
                          const std::array<float, 3>& tunedBase, const ChunkModulation& modulation, int from, int to,
                          float scale);
