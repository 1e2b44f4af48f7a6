// The reverb's per-channel stage: four damped feedback combs in parallel
// followed by two all-passes in series, all scaled by one size factor.
#pragma once

#include <array>
#include <vector>

// One channel's lines and running state, referring to the processor's members.
struct ReverbChannel
{
    std::array<std::vector<float>, 4>& combs;
    int (&combWriteIndex)[4];
    float (&combDampingState)[4];
    std::array<std::vector<float>, 2>& allpasses;
    int (&allpassWriteIndex)[2];
};

// Factor on every reverb delay for a size 0..1: 0.18 below 0.1, rising
// linearly to 0.58 at 0.58 and steeply to 5.5 at 1.
float reverbSizeFactor (float size);

// The damping's three effects: the combs' one-pole smoothing, the combs'
// output gain and the wet gain.
struct ReverbDamping
{
    float smoothing;
    float combGain;
    float wetGain;
};
ReverbDamping reverbDampingFor (float damping);

// One sample of one channel; channel 0 is left, 1 right (the right all-passes
// are slightly longer). Passes x through when any line is unusable.
float processReverbChannel (float x, ReverbChannel lines, float mix, float size, float damping, int channel,
                            float sampleRate);

// Both channels over `count` samples in place, sample t with the size
// sizes[t]: the values of processReverbChannel sample by sample, left then
// right.
void processReverbRun (float* left, float* right, int count, ReverbChannel leftLines, ReverbChannel rightLines,
                       float mix, const float* sizes, float damping, float sampleRate);
