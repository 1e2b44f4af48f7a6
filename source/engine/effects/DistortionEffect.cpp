// Distortion stage.
#include "engine/effects/DistortionEffect.h"

#include "engine/effects/DelayLine.h"
#include "engine/effects/EffectMath.h"
#include "engine/effects/LibraryTanh.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace
{
float toneSmoothing (float tone)
{
    return std::clamp (std::clamp (tone, 0.0f, 1.0f) * 0.7f + 0.25f, 0.0f, 0.98f);
}

// Soft exponential clip, steeper for a higher drive.
float exponentialClip (float a, float drive)
{
    const float k = drive * 0.35f + 1.0f;
    return a >= 0.0f ? 1.0f - std::exp (-a * k) : std::exp (k * a) - 1.0f;
}
} // namespace

DistortionState makeDistortionState (float drive, float tone, float mix, float stateL, float stateR)
{
    DistortionState s;
    s.driveL = drive;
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
    const float a = clampLikeStd (s.driveL * left, -3.0f, 3.0f);
    const float b = clampLikeStd (s.driveR * right, -3.0f, 3.0f);

    const float tL = std::tanh (a);
    const float tR = std::tanh (b);
    const float eL = exponentialClip (a, s.driveL);
    const float eR = exponentialClip (b, s.driveR);

    const float cL = clampLikeStd (s.tone * eL + (1.0f - s.tone) * tL, -1.0f, 1.0f);
    const float cR = clampLikeStd ((1.0f - s.tone) * tR + s.tone * eR, -1.0f, 1.0f);

    s.stateL = (1.0f - s.coefL) * cL + s.coefL * s.stateL;
    s.stateR = (1.0f - s.coefR) * cR + s.coefR * s.stateR;

    const float h = s.tone * 0.5f;
    const float vL = (1.0f - h) * s.stateL + h * cL;
    const float vR = (1.0f - h) * s.stateR + h * cR;

    outL = (1.0f - s.mix) * left + s.mix * clampLikeStd (vL, -1.0f, 1.0f);
    outR = (1.0f - s.mix) * right + s.mix * clampLikeStd (vR, -1.0f, 1.0f);
}

void processDistortionRun (DistortionState& s, float* left, float* right, int count)
{
    // The library calls in loops of their own, with little else live across
    // them, then the blend and the tone smoothing.
    constexpr int piece = longestLineRun;
    float a[piece], b[piece], tanhL[piece], tanhR[piece], clipL[piece], clipR[piece];
    const float kL = s.driveL * 0.35f + 1.0f, kR = s.driveR * 0.35f + 1.0f;
    const float dryTone = 1.0f - s.tone, h = s.tone * 0.5f, dryMix = 1.0f - s.mix;
    const float takeL = 1.0f - s.coefL, takeR = 1.0f - s.coefR;
    float stateL = s.stateL, stateR = s.stateR;
    // Silence in and tone states at +0 give silence out and keep the states.
    const bool settingsInRange = s.driveL > 0.0f && s.driveR > 0.0f && std::isfinite (s.driveL * s.driveR)
                                 && s.tone >= 0.0f && s.tone <= 1.0f && s.coefL >= 0.0f && s.coefL <= 1.0f
                                 && s.coefR >= 0.0f && s.coefR <= 1.0f && s.mix >= 0.0f && s.mix <= 1.0f;
    for (int start = 0; start < count; start += piece)
    {
        const int n = std::min (piece, count - start);
        float* l = left + start;
        float* r = right + start;
        if (settingsInRange && std::bit_cast<std::uint64_t> (std::array { stateL, stateR }) == 0 && allPositiveZero (l, n)
            && allPositiveZero (r, n))
            continue;
        for (int t = 0; t < n; ++t)
        {
            a[t] = clampLikeStd (s.driveL * l[t], -3.0f, 3.0f);
            b[t] = clampLikeStd (s.driveR * r[t], -3.0f, 3.0f);
        }
        libraryTanhRun (a, tanhL, n);
        libraryTanhRun (b, tanhR, n);
        // exponentialClip: exp of -a k or of k a, by the sign of a.
        for (int t = 0; t < n; ++t)
            clipL[t] = std::exp (a[t] >= 0.0f ? -a[t] * kL : kL * a[t]);
        for (int t = 0; t < n; ++t)
            clipR[t] = std::exp (b[t] >= 0.0f ? -b[t] * kR : kR * b[t]);
        for (int t = 0; t < n; ++t)
        {
            const float eL = a[t] >= 0.0f ? 1.0f - clipL[t] : clipL[t] - 1.0f;
            const float eR = b[t] >= 0.0f ? 1.0f - clipR[t] : clipR[t] - 1.0f;
            const float cL = clampLikeStd (s.tone * eL + dryTone * tanhL[t], -1.0f, 1.0f);
            const float cR = clampLikeStd (dryTone * tanhR[t] + s.tone * eR, -1.0f, 1.0f);
            stateL = takeL * cL + s.coefL * stateL;
            stateR = takeR * cR + s.coefR * stateR;
            const float vL = (1.0f - h) * stateL + h * cL;
            const float vR = (1.0f - h) * stateR + h * cR;
            l[t] = dryMix * l[t] + s.mix * clampLikeStd (vL, -1.0f, 1.0f);
            r[t] = dryMix * r[t] + s.mix * clampLikeStd (vR, -1.0f, 1.0f);
        }
    }
    s.stateL = stateL;
    s.stateR = stateR;
}
