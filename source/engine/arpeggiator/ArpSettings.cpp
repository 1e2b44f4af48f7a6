// Reading the arpeggiator's settings and its step timing.
#include "engine/arpeggiator/ArpSettings.h"

#include <algorithm>
#include <cmath>

ArpSettings readArpSettings (const ArpParameters& p)
{
    ArpSettings s;
    s.enabled = p.enable.isOn();
    s.latch = p.latch.isOn();
    s.mode = std::clamp (p.mode.choiceIndex (6), 0, 5);
    s.rate = std::clamp (p.rate.choiceIndex (11), 0, 10);
    s.octaves = std::clamp (p.octaves.choiceIndex (3) + 1, 1, 3);
    s.steps = std::clamp (p.steps.choiceIndex (16) + 1, 1, 16);
    // Hits are clamped to the step count read just above, so this line must come after it. For
    // example, 16 hits with 4 steps gives 4.
    s.hits = std::clamp (p.hits.choiceIndex (16) + 1, 1, s.steps);
    s.gate = std::clamp (p.gate.rawValue(), 0.05f, 1.0f);
    s.swing = std::clamp (p.swing.rawValue(), 0.0f, 1.0f);
    return s;
}

double arpTempo (bool hostTempoDetected, double hostBpm, double projectBpm)
{
    const double preferred = hostTempoDetected ? hostBpm : projectBpm;
    // If the chosen tempo is NaN or infinite, the project tempo is used instead. If that is not
    // finite either, 120 is used.
    const double tempo = std::isfinite (preferred) ? preferred : std::isfinite (projectBpm) ? projectBpm : 120.0;
    return std::clamp (tempo, lowestTempo, highestTempo);
}

float arpStepSamples (double bpm, int rate, double sampleRate)
{
    const double beats = arpRateBeats[static_cast<size_t> (std::clamp (rate, 0, 10))];
    // At 120 bpm, rate 4 (0.25 beats) and 48000 Hz: 60 / 120 × 0.25 × 48000 = 6000 samples.
    return static_cast<float> (60.0 / std::max (bpm, 1.0) * beats * std::max (sampleRate, 1.0));
}

float arpStepLength (float stepSamples, float swing, int64_t step)
{
    // With swing 1 and 6000-sample steps, even steps last 9000 samples and odd steps last 6000.
    const float length = step % 2 == 0 ? (swing * 0.5f) * stepSamples + stepSamples : stepSamples;
    return std::max (length, 1.0f);
}

int arpGateSamples (float gate, float stepLength)
{
    // With gate 0.5 and a length of 6000 this gives 3000 samples. With a full gate and a length of
    // 6000.7 it gives 5999.
    const int samples = gate >= 0.999f ? std::max (static_cast<int> (std::floor (stepLength)) - 1, 1)
                                       : static_cast<int> (std::floor (gate * stepLength));
    return std::max (samples, 1);
}
