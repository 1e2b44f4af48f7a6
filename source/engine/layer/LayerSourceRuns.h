// The sources of one "Layer" voice over a run of samples: its envelopes and
// its three oscillators' waveforms, worked out a run at a time, each sample by
// the same operations in the same order as sample by sample.
#pragma once

#include "engine/modulation/AmplitudeEnvelope.h"
#include "engine/render/BlockSnapshot.h"
#include "engine/render/RenderChunk.h"
#include "engine/render/VoicePhases.h"

#include <array>
#include <cstdint>

// Steps the voice's three layered envelopes `count` times each
// (stepEnvelopeLevel), writing each level. Past its attack an envelope
// steps toward its sustain or zero by its level alone: the three do so side
// by side, so that the processor overlaps their chains. Once a step leaves
// level and stage as they were, every later one does too.
void stepLayerEnvelopeRuns (Voice& voice, const BlockSnapshot& s, std::array<ChunkRun<float>, 3>& levels, int count);

// The stretches [from, to) of a chunk's rendered samples, in order.
struct RenderedStretches
{
    int count = 0;
    std::array<std::array<int, 2>, renderChunkLength / 2 + 1> stretch; // the first `count` of them
};

RenderedStretches findRenderedStretches (const ChunkRun<bool>& rendered, int count);

// The three oscillators' samples on the rendered samples, as the
// voice renderer gives them one by one: morph, the ring's triangle on
// oscillator 1, or the weighted mix of the layers; the voice's noise
// register steps in oscillator order on each rendered sample.
void renderLayerWaveformRuns (const BlockSnapshot& s, const ChunkModulation& m, const VoicePhaseRuns& phases,
                              const RenderedStretches& rendered, std::uint32_t& noiseRegister,
                              std::array<ChunkRun<float>, 3>& samples);
