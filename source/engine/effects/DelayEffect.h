// The stereo delay's per-channel stage and the stereo chorus's per-channel
// stage: both write the input into their line and mix a delayed read back in.
// Each comes as one sample of one channel, and over a run of samples, which
// gives the same values as the sample stage called sample by sample.
#pragma once

#include <vector>

// Delay feedback above this would let the filtered loop build up.
constexpr float maximumDelayFeedback = 0.92f;

// One sample of one delay channel. The echo comes timeInSeconds later
// (limited to the line), and the feedback path runs through a one-pole
// low-pass held in feedbackState. Passes x through on an unusable line.
float processDelayChannel (float x, std::vector<float>& line, int& writeIndex, float mix, float timeInSeconds,
                           float feedback, float& feedbackState, float sampleRate);

// One sample of one chorus channel with the given modulated delay. Passes x
// through on an unusable line.
float processChorusChannel (float x, std::vector<float>& line, int& writeIndex, float mix, float delayInSamples);

// Chorus delays of both channels in samples for the current sweep phase:
// 12 ms ± depth × 8 ms, the right channel a quarter cycle behind.
struct ChorusDelays
{
    float left;
    float right;
};
ChorusDelays chorusDelaysAt (float phase, float depth, float sampleRate);

// One channel's line and running state, referring to the processor's members.
struct DelayChannel
{
    std::vector<float>& line;
    int& writeIndex;
    float& feedbackState;
};

// processDelayChannel over `count` samples in place, sample t with the time
// timesInSeconds[t].
void processDelayRun (float* samples, int count, DelayChannel channel, float mix, const float* timesInSeconds,
                      float feedback, float sampleRate);

// processDelayRun of both channels, which share their times.
void processDelayRunStereo (float* left, float* right, int count, DelayChannel leftLine, DelayChannel rightLine,
                            float mix, const float* timesInSeconds, float feedback, float sampleRate);

struct ChorusChannel
{
    std::vector<float>& line;
    int& writeIndex;
};

// The sweep phase's step per sample for a rate in Hz.
float chorusPhaseStep (float rate, float sampleRate);

// Both chorus channels over `count` samples in place: per sample the delays
// at the phase (chorusDelaysAt), processChorusChannel left and right, and the
// phase one step on, kept within one turn.
void processChorusRun (float* left, float* right, int count, ChorusChannel leftLine, ChorusChannel rightLine, float mix,
                       float depth, float& phase, float phaseStep, float sampleRate);
