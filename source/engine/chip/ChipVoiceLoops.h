// The chip voices' hottest loops, built twice: once for the SSE2 baseline and
// once for AVX2 (ChipVoiceLoopsSse2.cpp, ChipVoiceLoopsAvx2.cpp), the same
// source with the same operations in the same order per sample, so both give
// the same bits. The entry functions here pick the path the engine runs on
// (engine/render/VectorPath.h).
#pragma once

#include "engine/render/RenderChunkLength.h"

#include <cstdint>

// One oscillator without noise over a run of samples whose phases are known:
// its pulse, saw and triangle bits combined, thinned when a table is given,
// and converted through the DAC table, times 0.5.
struct ChipWaveformRun
{
    const std::uint32_t* phase = nullptr;
    const std::uint32_t* ringSourcePhase = nullptr; // read only with ring on the triangle
    const int* pulseWidth12 = nullptr;              // read only with the pulse
    int count = 0;
    bool pulse = false, saw = false, triangle = false, ring = false; // at least one waveform
    const float* dac = nullptr;           // 4096 entries
    const std::uint16_t* thin = nullptr;  // 4096 entries and one more (read, never used), or none
};

void renderChipWaveformRun (const ChipWaveformRun& run, float* samples);

// An oscillator playing noise alone over a run whose phase steps by the same
// increment (below 2^24) on every sample, without hard sync: the clock edges
// follow from the increment, so the phases are not read. The register is
// carried in and out; a cleared one is set on the first sample, as the clock
// sets it.
struct ChipNoiseRun
{
    std::uint32_t phaseBefore = 0, increment = 0;
    int count = 0;
    const float* dac = nullptr;                    // 4096 entries
    const std::uint16_t* noiseOutputBytes[3] {};   // the noise value's parts by register byte, 256 entries each
};

void renderChipNoiseRun (const ChipNoiseRun& run, std::uint32_t& noiseRegister, float* samples);

// Phases that step by the same increment on every sample: phase[i] is the
// 24-bit phase after i + 1 steps from `before`.
void fillChipPhaseRun (std::uint32_t* phase, int count, std::uint32_t before, std::uint32_t increment);

// One oscillator's samples [from, to) into the buses; `sounds` and the level
// test of an oscillator that is not kept alive decide per sample, unless the
// oscillator sounds throughout (alwaysSounds).
struct ChipOscillatorMixRun
{
    int from = 0, to = 0;
    bool enabled = false, alive = false, alwaysSounds = false;
    float volume = 0.0f, velocityGain = 0.0f;
    const float* samples = nullptr;
    const float* levels = nullptr;
    const float* panLeft = nullptr;
    const float* panRight = nullptr;
    const bool* strobePasses = nullptr;
    float* left = nullptr;
    float* right = nullptr;
    float* scope = nullptr;
};

void mixChipOscillator (const ChipOscillatorMixRun& run);

// Three oscillators that sound on every sample of [from, to) into one pair of
// buses, added in oscillator order per bus sample.
struct ChipThreeOscillatorMixRun
{
    int from = 0, to = 0;
    float volume[3] {};
    float velocityGain = 0.0f;
    const float* samples[3] {};
    const float* levels[3] {}; // not read while the levels are held
    bool levelsHeld = false;   // each oscillator's level stays at heldLevel throughout
    float heldLevel[3] {};
    const float* panLeft[3] {};
    const float* panRight[3] {};
    float* left = nullptr;
    float* right = nullptr;
    float* scope[3] {};
};

void mixThreeChipOscillators (const ChipThreeOscillatorMixRun& run);

// One voice over a run whose three phases each step by the same increment on
// every sample, without hard sync, and whose three oscillators sound
// throughout into one pair of buses: each oscillator's phases, samples and
// mix are worked out in one pass, its sums added to the buses before the
// next oscillator's, which gives the bus sums of the three-oscillator mix.
// Noise plays alone or not at all, and at most one noise clock edge falls
// on a step (an increment up to 2^20).
struct ChipOscillatorPass
{
    std::uint32_t phaseBefore = 0, increment = 0;
    std::uint32_t ringSourceBefore = 0, ringSourceIncrement = 0; // read only with ring on the triangle
    const int* pulseWidth12 = nullptr;                           // read only with the pulse
    bool pulse = false, saw = false, triangle = false, noise = false, ring = false;
    const std::uint16_t* thin = nullptr; // as in ChipWaveformRun
    std::uint32_t noiseRegister = 0;     // in and out, noise only; a cleared one is set on the first sample
    float volume = 0.0f;
    const float* levels = nullptr; // none: the level stays at heldLevel throughout
    float heldLevel = 0.0f;
    const float* panLeft = nullptr;
    const float* panRight = nullptr;
    bool panHeld = false; // both pans keep the bits of their first sample throughout
    float* scope = nullptr;
};

// The longest run of a voice pass: a chunk.
constexpr int chipVoicePassLongest = renderChunkLength;

struct ChipVoicePass
{
    int count = 0; // up to chipVoicePassLongest
    const float* dac = nullptr;                  // 4096 entries
    const std::uint16_t* noiseOutputBytes[3] {}; // as in ChipNoiseRun
    float velocityGain = 0.0f;
    float* left = nullptr;
    float* right = nullptr;
    ChipOscillatorPass oscillators[3];
};

// The pass of one oscillator, for its switches and whether its level is held
// (levels none), on the path the engine runs on; the voice pass runs it for
// each oscillator in turn. The same for every voice whose oscillator has these
// switches.
using ChipOscillatorPassFunction = void (*) (const ChipVoicePass& voice, ChipOscillatorPass& oscillator);
ChipOscillatorPassFunction chipOscillatorPassFor (const ChipOscillatorPass& oscillator, bool levelHeld);

// The builds of each path (for the dispatch above and the tests).
namespace chip_voice_loops_sse2
{
void renderChipWaveformRun (const ChipWaveformRun& run, float* samples);
void renderChipNoiseRun (const ChipNoiseRun& run, std::uint32_t& noiseRegister, float* samples);
void fillChipPhaseRun (std::uint32_t* phase, int count, std::uint32_t before, std::uint32_t increment);
void mixChipOscillator (const ChipOscillatorMixRun& run);
void mixThreeChipOscillators (const ChipThreeOscillatorMixRun& run);
ChipOscillatorPassFunction chipOscillatorPassFor (const ChipOscillatorPass& oscillator, bool levelHeld);
} // namespace chip_voice_loops_sse2

namespace chip_voice_loops_avx2
{
void renderChipWaveformRun (const ChipWaveformRun& run, float* samples);
void renderChipNoiseRun (const ChipNoiseRun& run, std::uint32_t& noiseRegister, float* samples);
void fillChipPhaseRun (std::uint32_t* phase, int count, std::uint32_t before, std::uint32_t increment);
void mixChipOscillator (const ChipOscillatorMixRun& run);
void mixThreeChipOscillators (const ChipThreeOscillatorMixRun& run);
ChipOscillatorPassFunction chipOscillatorPassFor (const ChipOscillatorPass& oscillator, bool levelHeld);
} // namespace chip_voice_loops_avx2
