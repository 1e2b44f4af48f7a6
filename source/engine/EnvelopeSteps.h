// Single-sample envelope steps shared by the amplitude envelopes and the
// filter envelope: the linear-segment curves of the chip voice model and the
// one-pole coefficient of the layered voice model. Levels are 0..1, times
// in seconds.
#pragma once

// Layered model: 1 - exp(-1 / (time * sampleRate)) in double, as float;
// exactly 1 for time <= 0 (an instant step).
float onePoleCoefficient(float timeSeconds, double sampleRate);

// Chip model attack: rises linearly by 1 / (max(time, 0.4 ms) * sampleRate)
// per sample, capped at 1.
float envelopeAttackStep(float level, float timeSeconds, double sampleRate);

// Chip model decay or release toward target, never overshooting it. The
// step 1 / (max(time, 1 ms) * sampleRate) is scaled by 1, 1/2, 1/4 or 1/8 as
// the level falls through 0.75, 0.5 and 0.25: a roughly exponential curve
// from linear segments.
float envelopeDecayStep(float level, float target, float timeSeconds, double sampleRate);

// Chip model sustain: x clamped to 0..1 and rounded to one of 16 levels
// (0, 1/15, ..., 1), halves away from zero.
float quantiseTo16Levels(float x);
