// The stereo distortion: a blend of an exponential clipper and tanh,
// smoothed by a tone-dependent one-pole, the right channel driven 6 % harder.
#pragma once

// Settings and running tone state of one block.
struct DistortionState
{
    float driveL = 1.0f;
    float driveR = 1.06f;
    float tone = 0.0f;
    float mix = 0.0f;
    float coefL = 0.25f;
    float stateL = 0.0f;
    float coefR = 0.25f;
    float stateR = 0.0f;
};

// The block's state from its settings and the tone states carried over
// from the previous block.
DistortionState makeDistortionState (float drive, float tone, float mix, float stateL, float stateR);

void processDistortion (DistortionState& s, float left, float right, float& outL, float& outR);

// processDistortion over `count` samples of both channels in place.
void processDistortionRun (DistortionState& s, float* left, float* right, int count);
