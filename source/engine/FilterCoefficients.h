// Cutoff and resonance settings to state-variable filter coefficients, with
// the cutoff curves of the two chip revisions.
#pragma once

struct CutoffCoefficients
{
    float coefficient = 0.0f; // 2 sin(pi fc / fs), limited to 0..0.85 ("6581") or 0..1 ("8580")
    float damping = 1.0f;     // 1 / q
};

// cutoff 0..1 (values outside are clamped), resonance about 0.1..2.
// "6581": 17800 c^2.35 + 180 Hz; "8580": 17500 c^1.15 + 280 Hz. Past half the
// sample rate the coefficient falls again, reaching 0 at the sample rate.
CutoffCoefficients makeCutoffCoefficients(float cutoff, float resonance, bool model6581, double sampleRate);
