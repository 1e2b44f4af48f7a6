// One chunk of the render loop laid out as runs, one array per signal and
// oscillator: the per-sample modulation the chunk renderers of the voices
// read, and the buses they sum into. A voice's loops then walk runs of
// samples, which the compiler can work several at a time; every value is
// still computed by the same operations in the same order as sample by
// sample.
#pragma once

#include "engine/modulation/Modulators.h"
#include "engine/render/RenderChunkLength.h"
#include "engine/render/RenderTypes.h"

#include <array>

template <typename T>
using ChunkRun = std::array<T, renderChunkLength>;

struct ChunkModulation
{
    int count = 0;
    // Each run starts on a cache line (chunks of a multiple of 16 samples),
    // so that the loops' vector loads and stores never straddle two.
    alignas (64) std::array<ChunkRun<int>, 3> pulseWidth12;
    std::array<ChunkRun<float>, 3> lfoFactor, panLeft, panRight;
    ChunkRun<float> pitchFactor;                                     // aftertouch, all oscillators
    std::array<ChunkRun<bool>, 3> strobePasses;
    std::array<ChunkRun<float>, 3> morphPosition;                    // layered voices only
    std::array<ChunkRun<float>, 4> filterCoefficient, filterDamping; // the four filter types' settings
    std::array<bool, 3> lfoFactorFixed {};     // the same factor on every sample of the chunk
    bool pitchFactorFixed = true;              // the same
    std::array<bool, 3> strobeAlwaysPasses {}; // the strobe lets the oscillator sound on every sample

    // What the still modulators last filled the runs with, so that a chunk
    // that would fill the same values writes nothing. Any other writer of
    // the runs clears `filled`.
    struct StillFill
    {
        bool filled = false;
        int count = 0; // the runs hold these values for at least this many samples
        std::array<int, 3> pulseWidth12 {};
        std::array<float, 3> panLeft {}, panRight {};
        bool pitchFactorOne = false; // the pitch factor run holds 1
        CutoffCoefficients filter {};
    } still;
};

// Lays out `count` (1..renderChunkLength) samples of modulation as runs; the
// morph positions and the settings of filter types other than the first only
// for layered voices, which alone read them. Without aftertouch (pitchMoves
// false) every pitch factor is 1.
void gatherChunkModulation (const SampleModulation* modulation, int count, ChunkModulation& out, bool layered,
                            bool pitchMoves = true);

struct ChunkBuses
{
    // On a cache line each, as the modulation runs: every voice adds into them.
    alignas (64) ChunkRun<float> dryLeft;
    ChunkRun<float> dryRight, filterLeft, filterRight;
    std::array<ChunkRun<float>, 3> scope;
};

void clearChunkBuses (ChunkBuses& buses, int count);

// Lays per-sample bus records out as runs.
void gatherChunkBuses (const MixBuses* buses, int count, ChunkBuses& out);
