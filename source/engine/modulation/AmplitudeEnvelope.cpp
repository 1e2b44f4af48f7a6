// Block-rate part of the amplitude envelopes.
#include "engine/modulation/AmplitudeEnvelope.h"

// Fills the fields of both envelope models whichever one plays, since stepEnvelopeLevel picks the
// model on each call; run it again before stepping whenever the times, the sustain or the sample
// rate change.
void deriveEnvelopeSteps (AmplitudeEnvelopeSettings& s, double sampleRate)
{
    s.attackCoefficient = onePoleCoefficient (s.attack, sampleRate);
    s.decayCoefficient = onePoleCoefficient (s.decay, sampleRate);
    s.releaseCoefficient = onePoleCoefficient (s.release, sampleRate);
    s.attackIncrement = chipAttackIncrement (s.attack, sampleRate);
    s.decayUnit = chipDecayUnit (s.decay, sampleRate);
    s.releaseUnit = chipDecayUnit (s.release, sampleRate);
    s.sustainLevel16 = quantiseTo16Levels (s.sustain);
}
