// std::tanh of runs of floats, bit for bit as the C library on this platform
// gives it: the distortion calls it twice per sample, and the call costs more
// than the rest of the stage. The lanes (LibraryTanhKernel.h) take the
// library's own float steps, four values at a time on the SSE2 path and
// eight on the AVX2 path; values beyond their range go to std::tanh itself.
#pragma once

// out[t] = std::tanh (in[t]) for `count` values.
void libraryTanhRun (const float* in, float* out, int count);

// The AVX2 path's run (LibraryTanhAvx2.cpp); libraryTanhRun calls it there.
void libraryTanhRunAvx2 (const float* in, float* out, int count);
