// Shared filter envelope: trigger, hand-over and per-sample tick.
#include "engine/modulation/FilterEnvelope.h"

#include <algorithm>

#include "engine/modulation/EnvelopeSteps.h"

void triggerFilterEnvelope(FilterEnvelopeState& envelope, int note, int channel)
{
    // The level is left as it stands, so a trigger during decay or release climbs from there
    // rather than from 0. A trigger from any stage, idle included, restarts the attack.
    envelope.note = note;
    envelope.channel = channel;
    envelope.stage = FilterEnvelopeState::attack;
}

void handOverFilterEnvelope(FilterEnvelopeState& envelope, int heirNote)
{
    if (heirNote < 0)
    {
        envelope.stage = FilterEnvelopeState::release;
        return;
    }
    // The channel stays that of the last trigger, so a later release of the heir moves the
    // envelope only if it comes on that channel.
    envelope.note = heirNote;
    envelope.stage = FilterEnvelopeState::decaySustain;
}

float tickFilterEnvelope(FilterEnvelopeState& envelope, bool sidModel, float attack, float decay, float sustain,
                         float release, double sampleRate)
{
    float level = envelope.level;
    switch (envelope.stage)
    {
    case FilterEnvelopeState::attack:
        level = sidModel ? envelopeAttackStep(level, attack, sampleRate)
                         : onePoleAttackStep(level, onePoleCoefficient(attack, sampleRate));
        // Chip example: an attack of 0.01 s at 48 kHz adds 1/480 per sample and crosses 0.999 on
        // the 480th sample.
        if (level >= 0.999f)
        {
            level = 1.0f;
            envelope.stage = sustain <= 0.0f ? FilterEnvelopeState::release : FilterEnvelopeState::decaySustain;
        }
        break;
    case FilterEnvelopeState::decaySustain:
        // The one-pole decay has no end test. It stays in this stage, nearing sustain, until a
        // trigger or hand-over changes the stage.
        level = sidModel ? envelopeDecayStep(level, quantiseTo16Levels(sustain), decay, sampleRate)
                         : onePoleCoefficient(decay, sampleRate) * (sustain - level) + level;
        break;
    case FilterEnvelopeState::release:
        level = sidModel ? envelopeDecayStep(level, 0.0f, release, sampleRate)
                         : onePoleCoefficient(release, sampleRate) * (0.0f - level) + level;
        if (level <= 0.0001f)
        {
            level = 0.0f;
            envelope.stage = FilterEnvelopeState::idle;
        }
        break;
    default:
        break;
    }
    envelope.level = level;
    return level;
}
