// The arpeggiator's settings of one block and the step timing derived from
// the tempo.
#pragma once

#include "engine/render/EngineParameters.h"

#include <array>

namespace ArpMode
{
constexpr int up = 0;
constexpr int down = 1;
constexpr int upDown = 2;
constexpr int played = 3;
constexpr int random = 4;
constexpr int rootFifthOctave = 5;
} // namespace ArpMode

// Step length in beats per "arp_rate" choice; the triplets are 2/3 and 1/3
// of a beat.
constexpr std::array<float, 11> arpRateBeats { 4.0f, 2.0f, 1.0f, 0.5f, 0.25f, 0.125f,
                                               1.5f, 0.75f, 0.375f, 2.0f / 3.0f, 1.0f / 3.0f };

struct ArpSettings
{
    bool enabled = false;
    bool latch = false;
    int mode = ArpMode::up;  // 0..5
    int rate = 4;            // index into arpRateBeats
    int octaves = 1;         // 1..3
    int steps = 16;          // 1..16
    int hits = 16;           // 1..steps
    float gate = 0.5f;       // 0.05..1
    float swing = 0.0f;      // 0..1
};

ArpSettings readArpSettings (const ArpParameters& parameters);

// The range of tempos the page lets a user set. A host's tempo is held to it
// too: at 10^9 bpm a step would start on every sample.
constexpr double lowestTempo = 1.0, highestTempo = 999.0;

// The tempo the steps follow: the host's when it reports one, else the
// project's. A non-finite tempo falls back to the other one, then to 120;
// the result is held to lowestTempo..highestTempo.
double arpTempo (bool hostTempoDetected, double hostBpm, double projectBpm);

// Samples per step: 60 / max(bpm, 1) × beats × max(sample rate, 1).
float arpStepSamples (double bpm, int rate, double sampleRate);

// Wait before step s: even steps are lengthened by swing × half a step.
// Never below one sample.
float arpStepLength (float stepSamples, float swing, int64_t step);

// Samples a step's note sounds: gate × length, or all but the last sample
// of the step for a full gate; at least 1.
int arpGateSamples (float gate, float stepLength);
