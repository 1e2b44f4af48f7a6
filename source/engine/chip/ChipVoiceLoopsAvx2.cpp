// The chip voice loops built for the AVX2 path (this file is built with -mavx2).
#include "engine/chip/ChipVoiceLoopBodies.h"

// Each entry point here only forwards to the shared loop body from ChipVoiceLoopBodies.h, so that
// body's loops are compiled with the AVX2 instructions this file is built for.
void chip_voice_loops_avx2::renderChipWaveformRun (const ChipWaveformRun& run, float* samples)
{
    waveformRunBody (run, samples);
}

void chip_voice_loops_avx2::mixChipOscillator (const ChipOscillatorMixRun& run)
{
    mixOscillatorBody (run);
}

void chip_voice_loops_avx2::mixThreeChipOscillators (const ChipThreeOscillatorMixRun& run)
{
    mixThreeOscillatorsBody (run);
}

// noiseRegister is taken by non-const reference, so the body can leave the register's new state
// with the caller for the next run.
void chip_voice_loops_avx2::renderChipNoiseRun (const ChipNoiseRun& run, std::uint32_t& noiseRegister, float* samples)
{
    noiseRunBody (run, noiseRegister, samples);
}

void chip_voice_loops_avx2::fillChipPhaseRun (std::uint32_t* phase, int count, std::uint32_t before,
                                            std::uint32_t increment)
{
    phaseRunBody (phase, count, before, increment);
}

// Returns a pass function for the oscillator instead of rendering anything itself.
ChipOscillatorPassFunction chip_voice_loops_avx2::chipOscillatorPassFor (const ChipOscillatorPass& oscillator,
                                                                     bool levelHeld)
{
    return oscillatorPassBody (oscillator, levelHeld);
}
