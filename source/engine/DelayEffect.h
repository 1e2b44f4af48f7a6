// The stereo delay's per-channel stage and the stereo chorus's per-channel
// stage: both write the input into their line and mix a delayed read back in.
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
