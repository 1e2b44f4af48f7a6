// std::exp of runs of floats, bit for bit as the C library on this platform
// gives it: the distortion calls it twice per sample.
#pragma once

// out[t] = std::exp (in[t]) for `count` values.
void libraryExpRun (const float* in, float* out, int count);
