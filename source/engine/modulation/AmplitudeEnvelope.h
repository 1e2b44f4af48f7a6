// The per-oscillator amplitude envelope of a voice, one sample at a time.
// Inline: it runs for every oscillator of every voice on every sample.
#pragma once

#include "engine/modulation/EnvelopeSteps.h"
#include "engine/render/Voice.h"

#include <cstddef>
#include <cstdint>

// Times in seconds, sustain 0..1, and what a block derives from them once:
// the chip model's per-sample steps and 16-level sustain, and the one-pole
// coefficients of the layered model.
struct AmplitudeEnvelopeSettings
{
    float attack = 0.0f, decay = 0.0f, sustain = 0.0f, release = 0.0f;
    float attackCoefficient = 1.0f, decayCoefficient = 1.0f, releaseCoefficient = 1.0f;
    float attackIncrement = 0.0f, decayUnit = 0.0f, releaseUnit = 0.0f, sustainLevel16 = 0.0f;
};

// Fills the derived fields from the four settings.
void deriveEnvelopeSteps (AmplitudeEnvelopeSettings& settings, double sampleRate);

// Steps one envelope by one sample. An active oscillator runs attack,
// decay/sustain or release by its stage (a zero sustain ends the attack in
// release); an inactive one always releases, leaving its stage as it is.
inline void stepEnvelopeLevel (float& level, uint8_t& stage, bool active, const AmplitudeEnvelopeSettings& s,
                               bool sidModel)
{
    const auto release = [&] {
        level = sidModel ? envelopeDecayStepBy (level, 0.0f, s.releaseUnit)
                         : level + (0.0f - level) * s.releaseCoefficient;
    };

    if (! active)
    {
        release();
        return;
    }

    if (stage == 0)
        stage = 1;

    if (stage == 1)
    {
        level = sidModel ? envelopeAttackStepBy (level, s.attackIncrement)
                         : onePoleAttackStep (level, s.attackCoefficient);
        if (level >= 0.999f)
        {
            level = 1.0f;
            stage = s.sustain <= 0.0f ? 3 : 2;
        }
    }
    else if (stage == 2)
    {
        level = sidModel ? envelopeDecayStepBy (level, s.sustainLevel16, s.decayUnit)
                         : level + (s.sustain - level) * s.decayCoefficient;
    }
    else
    {
        release();
    }
}

// Steps oscillator `oscillator` (0..2) of the voice by one sample.
inline void stepAmplitudeEnvelope (Voice& voice, int oscillator, const AmplitudeEnvelopeSettings& s, bool sidModel)
{
    const auto j = static_cast<std::size_t> (oscillator);
    stepEnvelopeLevel (voice.envLevel[j], voice.envStage[j], voice.oscActive[j], s, sidModel);
}
