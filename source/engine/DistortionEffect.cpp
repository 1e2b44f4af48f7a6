// Distortion stage.
#include "engine/DistortionEffect.h"

#include <algorithm>
#include <cmath>

namespace
{
// Maps tone 0..1 to a smoothing weight of 0.25..0.95, so a higher tone leans harder on the
// previous filter state. Out-of-range tone is clamped first.
float toneSmoothing (float tone)
{
    return std::clamp (std::clamp (tone, 0.0f, 1.0f) * 0.7f + 0.25f, 0.0f, 0.98f);
}

// Soft exponential clip, steeper for a higher drive.
float exponentialClip (float a, float drive)
{
    // k is the slope at zero. Drive 8 gives k = 3.8, and the output stays inside -1..1.
    const float k = drive * 0.35f + 1.0f;
    return a >= 0.0f ? 1.0f - std::exp (-a * k) : std::exp (k * a) - 1.0f;
}
} // namespace

DistortionState makeDistortionState (float drive, float tone, float mix, float stateL, float stateR)
{
    DistortionState s;
    s.driveL = drive;
    // The right channel is driven 6% harder and its tone is set 1% lower, so the two channels
    // saturate slightly differently.
    s.driveR = drive * 1.06f;
    s.tone = tone;
    s.mix = mix;
    s.coefL = toneSmoothing (tone);
    s.stateL = stateL;
    s.coefR = toneSmoothing (tone * 0.99f);
    s.stateR = stateR;
    return s;
}

void processDistortion (DistortionState& s, float left, float right, float& outL, float& outR)
{
    // Bounding the driven sample to ±3 keeps the exp in exponentialClip finite.
    const float a = std::clamp (s.driveL * left, -3.0f, 3.0f);
    const float b = std::clamp (s.driveR * right, -3.0f, 3.0f);

    const float tL = std::tanh (a);
    const float tR = std::tanh (b);
    const float eL = exponentialClip (a, s.driveL);
    const float eR = exponentialClip (b, s.driveR);

    // Tone crossfades between the exponential clip and tanh: tone 1 is all exponential clip, tone
    // 0 all tanh.
    const float cL = std::clamp (s.tone * eL + (1.0f - s.tone) * tL, -1.0f, 1.0f);
    const float cR = std::clamp ((1.0f - s.tone) * tR + s.tone * eR, -1.0f, 1.0f);

    // One-pole lowpass, weighted by the coefficient from toneSmoothing.
    s.stateL = (1.0f - s.coefL) * cL + s.coefL * s.stateL;
    s.stateR = (1.0f - s.coefR) * cR + s.coefR * s.stateR;

    // Up to half of the unsmoothed clip is mixed back in: at tone 1 the output is half state and
    // half raw clip.
    const float h = s.tone * 0.5f;
    const float vL = (1.0f - h) * s.stateL + h * cL;
    const float vR = (1.0f - h) * s.stateR + h * cR;

    // Linear dry/wet blend, with mix 0 giving the input unchanged.
    outL = (1.0f - s.mix) * left + s.mix * std::clamp (vL, -1.0f, 1.0f);
    outR = (1.0f - s.mix) * right + s.mix * std::clamp (vR, -1.0f, 1.0f);
}
