// fastTanh over a run of values on the vector path the engine runs on: four
// at a time on the baseline, eight on AVX2 (FastTanhRunsAvx2.cpp, the same
// operations lane for lane), so both give what fastTanh gives each value.
#pragma once

void fastTanhRun (const float* in, float* out, int count);

// The AVX2 build, only where the processor has it (for the dispatch and the tests).
namespace fast_tanh_runs_avx2
{
void fastTanhRun (const float* in, float* out, int count);

// The global filter's asymmetric soft clip of eight driven samples of each
// channel, pre = preGain × x: fastTanh (1.55 pre) × 0.64 from zero up,
// fastTanh (2.35 pre) × 0.82 below; left and right of each sample side by
// side in pairs[16].
void asymmetricClipPairs (const float* left, const float* right, float preGain, float* pairs);
} // namespace fast_tanh_runs_avx2
