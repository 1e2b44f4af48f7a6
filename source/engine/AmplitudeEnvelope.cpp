// Amplitude envelope stages of both voice models.
#include "engine/AmplitudeEnvelope.h"

#include "engine/EnvelopeSteps.h"

#include <cstddef>

namespace
{
// The chip model falls toward zero through envelopeDecayStep with the release time; the layered
// model takes a one-pole step scaled by releaseCoefficient.
float releaseStep (float level, const AmplitudeEnvelopeSettings& s, bool sidModel, double sampleRate)
{
    return sidModel ? envelopeDecayStep (level, 0.0f, s.release, sampleRate)
                    : level + (0.0f - level) * s.releaseCoefficient;
}
} // namespace

void stepAmplitudeEnvelope (Voice& voice, int oscillator, const AmplitudeEnvelopeSettings& s, bool sidModel,
                            double sampleRate)
{
    const auto j = static_cast<std::size_t> (oscillator);
    float& level = voice.envLevel[j];
    auto& stage = voice.envStage[j];

    // The stage is kept while inactive, so a reactivated oscillator resumes from the stage it had.
    if (! voice.oscActive[j])
    {
        level = releaseStep (level, s, sidModel, sampleRate);
        return;
    }

    // Stage 0 becomes attack on the first active sample; 1 is attack, 2 is decay/sustain, and any
    // other value releases.
    if (stage == 0)
        stage = 1;

    if (stage == 1)
    {
        level = sidModel ? envelopeAttackStep (level, s.attack, sampleRate)
                         : level + (1.0f - level) * s.attackCoefficient;
        // The one-pole step approaches 1 without reaching it, so 0.999 ends the attack and snaps
        // the level to 1.
        if (level >= 0.999f)
        {
            level = 1.0f;
            stage = s.sustain <= 0.0f ? 3 : 2;
        }
    }
    else if (stage == 2)
    {
        // The chip model decays toward the sustain level rounded to 16 steps; nothing here moves
        // the stage out of 2.
        level = sidModel ? envelopeDecayStep (level, quantiseTo16Levels (s.sustain), s.decay, sampleRate)
                         : level + (s.sustain - level) * s.decayCoefficient;
    }
    else
    {
        level = releaseStep (level, s, sidModel, sampleRate);
    }
}
