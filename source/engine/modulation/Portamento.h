// The glide of a "Mono" oscillator: a one-pole approach of its sounding
// frequency to the frequency of the selected voice, sample by sample.
#pragma once

#include <algorithm>
#include <cmath>

// Per-sample coefficient 1 - exp(-max(rate, 0.001) / sampleRate), in double:
// in float, exp rounds to 1 for the slowest rates and the coefficient to 0.
inline double portamentoCoefficient (float rateHz, double sampleRate)
{
    return -std::expm1 (-static_cast<double> (std::max (rateHz, 0.001f)) / sampleRate);
}

// One step of the glide toward target. In float the step fell below half a
// float spacing well short of the target (at 192 kHz and 0.5 Hz a fifth of
// a semitone away) and the glide froze there. In double it moves until the
// remaining distance is below 2^-53 / coefficient of the frequency, at most
// about 3e-8 of it (0.001 Hz at 192 kHz); from there it lands on the target
// exactly.
inline void glideToward (double& frequency, float target, double coefficient)
{
    const double next = frequency + (static_cast<double> (target) - frequency) * coefficient;
    frequency = next != frequency ? next : static_cast<double> (target);
}
