// Laying a chunk's modulation out as runs, and its buses back per sample.
#include "engine/render/RenderChunk.h"

#include <algorithm>

// Turns the per-sample records into one run per signal and oscillator. It also sets the flags that
// let the voice loops take shortcuts over the whole chunk. Only the first `count` entries of each
// run are written.
void gatherChunkModulation (const SampleModulation* modulation, int count, ChunkModulation& out, bool layered,
                            bool pitchMoves)
{
    out.count = count;
    // The still modulators' record describes what the runs hold, so it is cleared before the runs
    // are overwritten. Otherwise a later still fill could skip writing values that are no longer
    // there.
    out.still.filled = false;
    if (pitchMoves)
    {
        for (int i = 0; i < count; ++i)
            out.pitchFactor[(size_t) i] = modulation[i].pitchFactor;
        // Compares every sample with the first using exact float equality. `count` is at least 1,
        // so index 0 is valid. Factors 1.0, 1.0, 1.02 give false.
        out.pitchFactorFixed = std::all_of (out.pitchFactor.begin(), out.pitchFactor.begin() + count,
                                            [&] (float f) { return f == out.pitchFactor[0]; });
    }
    else
    {
        // Without aftertouch the run holds 1 and counts as fixed. A chunk whose LFO factor is also
        // fixed then advances its phases with one increment.
        std::fill (out.pitchFactor.begin(), out.pitchFactor.begin() + count, 1.0f);
        out.pitchFactorFixed = true;
    }
    for (size_t n = 0; n < 3; ++n)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto& m = modulation[i];
            const auto k = (size_t) i;
            out.pulseWidth12[n][k] = m.pulseWidth12[n];
            out.lfoFactor[n][k] = m.lfoFactor[n];
            out.panLeft[n][k] = m.panLeft[n];
            out.panRight[n][k] = m.panRight[n];
            out.strobePasses[n][k] = m.strobePasses[n];
        }
        const auto* lfoFactor = out.lfoFactor[n].data();
        const auto* strobePasses = out.strobePasses[n].data();
        // With `pitchFactorFixed`, this lets `advancePhasesFreely` use one increment for
        // oscillator n over the whole stretch.
        out.lfoFactorFixed[n] = std::all_of (lfoFactor, lfoFactor + count, [&] (float f) { return f == lfoFactor[0]; });
        // True only when the strobe passes on every sample of the chunk; one blocked sample makes
        // it false.
        out.strobeAlwaysPasses[n] = std::all_of (strobePasses, strobePasses + count, [] (bool b) { return b; });
    }
    // The first filter type's settings drive the chip voices' global filter.
    for (int i = 0; i < count; ++i)
    {
        out.filterCoefficient[0][(size_t) i] = modulation[i].filters[0].coefficient;
        out.filterDamping[0][(size_t) i] = modulation[i].filters[0].damping;
    }
    // Non-layered voices never read the morph runs or filter types 1 to 3, so those runs keep
    // whatever an earlier layered chunk left in them.
    if (! layered)
        return;

    for (size_t n = 0; n < 3; ++n)
        for (int i = 0; i < count; ++i)
            out.morphPosition[n][(size_t) i] = modulation[i].morphPosition[n];
    for (size_t t = 1; t < 4; ++t)
        for (int i = 0; i < count; ++i)
        {
            out.filterCoefficient[t][(size_t) i] = modulation[i].filters[t].coefficient;
            out.filterDamping[t][(size_t) i] = modulation[i].filters[t].damping;
        }
}

// Zeroes the first `count` samples of all seven runs; samples past `count` are left alone. The
// voices add into these runs, so this must come before them.
void clearChunkBuses (ChunkBuses& buses, int count)
{
    for (auto* run : { &buses.dryLeft, &buses.dryRight, &buses.filterLeft, &buses.filterRight, &buses.scope[0],
                       &buses.scope[1], &buses.scope[2] })
        std::fill (run->begin(), run->begin() + count, 0.0f);
}

// The reverse layout of `MixBuses`: one record per sample is split into the seven bus runs, for
// the first `count` samples.
void gatherChunkBuses (const MixBuses* buses, int count, ChunkBuses& out)
{
    for (int i = 0; i < count; ++i)
    {
        const auto k = (size_t) i;
        const auto& b = buses[i];
        out.dryLeft[k] = b.dryLeft;
        out.dryRight[k] = b.dryRight;
        out.filterLeft[k] = b.filterLeft;
        out.filterRight[k] = b.filterRight;
        for (size_t n = 0; n < 3; ++n)
            out.scope[n][k] = b.scope[n];
    }
}
