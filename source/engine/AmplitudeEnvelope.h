// The per-oscillator amplitude envelope of a voice, one sample at a time.
#pragma once

#include "engine/Voice.h"

// Times in seconds, sustain 0..1, and the one-pole coefficients of the same
// times for the layered model.
struct AmplitudeEnvelopeSettings
{
    float attack = 0.0f, decay = 0.0f, sustain = 0.0f, release = 0.0f;
    float attackCoefficient = 1.0f, decayCoefficient = 1.0f, releaseCoefficient = 1.0f;
};

// Steps oscillator `oscillator` (0..2) of the voice by one sample. An
// active oscillator runs attack, decay/sustain or release by its stage (a
// zero sustain ends the attack in release); an inactive one always releases,
// leaving its stage as it is.
void stepAmplitudeEnvelope (Voice& voice, int oscillator, const AmplitudeEnvelopeSettings& settings, bool sidModel,
                            double sampleRate);
