// The chip voice loops of the path the engine runs on.
#include "engine/chip/ChipVoiceLoops.h"

#include "engine/render/VectorPath.h"

// Sends each chip voice loop to its AVX2 build when activeVectorPath() reports avx2, and to the
// SSE2 build for any other path. The path is checked again on every call, so callers keep no path
// of their own.
void renderChipWaveformRun (const ChipWaveformRun& run, float* samples)
{
    if (activeVectorPath() == VectorPath::avx2)
        chip_voice_loops_avx2::renderChipWaveformRun (run, samples);
    else
        chip_voice_loops_sse2::renderChipWaveformRun (run, samples);
}

void mixChipOscillator (const ChipOscillatorMixRun& run)
{
    if (activeVectorPath() == VectorPath::avx2)
        chip_voice_loops_avx2::mixChipOscillator (run);
    else
        chip_voice_loops_sse2::mixChipOscillator (run);
}

void mixThreeChipOscillators (const ChipThreeOscillatorMixRun& run)
{
    if (activeVectorPath() == VectorPath::avx2)
        chip_voice_loops_avx2::mixThreeChipOscillators (run);
    else
        chip_voice_loops_sse2::mixThreeChipOscillators (run);
}

// The noise register is passed by reference to whichever build runs, so its state carries from one
// run to the next.
void renderChipNoiseRun (const ChipNoiseRun& run, std::uint32_t& noiseRegister, float* samples)
{
    if (activeVectorPath() == VectorPath::avx2)
        chip_voice_loops_avx2::renderChipNoiseRun (run, noiseRegister, samples);
    else
        chip_voice_loops_sse2::renderChipNoiseRun (run, noiseRegister, samples);
}

void fillChipPhaseRun (std::uint32_t* phase, int count, std::uint32_t before, std::uint32_t increment)
{
    if (activeVectorPath() == VectorPath::avx2)
        chip_voice_loops_avx2::fillChipPhaseRun (phase, count, before, increment);
    else
        chip_voice_loops_sse2::fillChipPhaseRun (phase, count, before, increment);
}

// The returned pointer belongs to the build that was active at this call, and a caller that stores
// it keeps that build even if the path later changes.
ChipOscillatorPassFunction chipOscillatorPassFor (const ChipOscillatorPass& oscillator, bool levelHeld)
{
    if (activeVectorPath() == VectorPath::avx2)
        return chip_voice_loops_avx2::chipOscillatorPassFor (oscillator, levelHeld);
    return chip_voice_loops_sse2::chipOscillatorPassFor (oscillator, levelHeld);
}
