// std::sin of runs of floats, bit for bit as the C library on this platform
// gives it: the chorus sweep takes two per sample, the mains hum one.
#pragma once

// out[t] = std::sin (in[t]) for `count` values.
void librarySinRun (const float* in, float* out, int count);
