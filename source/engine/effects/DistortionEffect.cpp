// Distortion stage.
#include "engine/effects/DistortionEffect.h"

#include "engine/effects/DelayLine.h"
#include "engine/effects/EffectMath.h"
#include "engine/effects/LibraryExp.h"
#include "engine/effects/LibraryTanh.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 // With SSE2, the four-wide loops below take the whole groups of four and the scalar loops take
 // the rest, from the same index t.
 #define KORVELLE_DISTORTION_SSE2 1
#endif

namespace
{
// The tone is clamped to 0..1 and mapped to a coefficient of 0.25..0.95. Example: tone 0.5 gives
// 0.6. A larger coefficient keeps more of the previous state, so a higher tone smooths more.
float toneSmoothing (float tone)
{
    return std::clamp (std::clamp (tone, 0.0f, 1.0f) * 0.7f + 0.25f, 0.0f, 0.98f);
}

#if KORVELLE_DISTORTION_SSE2
// clampLikeStd of four values.
__m128 clamp4 (__m128 x, float lo, float hi)
{
    // The operand order of max then min is clampLikeStd's, so each lane gives what the scalar
    // clamp gives.
    return _mm_min_ps (_mm_set1_ps (hi), _mm_max_ps (_mm_set1_ps (lo), x));
}

__m128 select4 (__m128 mask, __m128 ifSet, __m128 ifClear)
{
    // The mask lanes come from comparisons and are all ones or all zeros, so each lane takes one
    // input whole.
    return _mm_or_ps (_mm_and_ps (mask, ifSet), _mm_andnot_ps (mask, ifClear));
}
#endif

// Soft exponential clip, steeper for a higher drive.
float exponentialClip (float a, float drive)
{
    // k runs from 1.35 at drive 1 to 3.8 at drive 8. The curve is odd and stays within (-1, 1).
    // Example: a 1 at drive 1 gives 1 − e^−1.35 ≈ 0.741.
    const float k = drive * 0.35f + 1.0f;
    return a >= 0.0f ? 1.0f - std::exp (-a * k) : std::exp (k * a) - 1.0f;
}
} // namespace

DistortionState makeDistortionState (float drive, float tone, float mix, float stateL, float stateR)
{
    DistortionState s;
    s.driveL = drive;
    // The right channel differs slightly from the left in drive and in tone coefficient. Example:
    // tone 1 gives coefL 0.95 and coefR 0.943.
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
    // The driven input is clamped to ±3 before either shaper sees it.
    const float a = clampLikeStd (s.driveL * left, -3.0f, 3.0f);
    const float b = clampLikeStd (s.driveR * right, -3.0f, 3.0f);

    const float tL = std::tanh (a);
    const float tR = std::tanh (b);
    const float eL = exponentialClip (a, s.driveL);
    const float eR = exponentialClip (b, s.driveR);

    // Tone 0 is all tanh and tone 1 is all exponential clip, clamped to ±1.
    const float cL = clampLikeStd (s.tone * eL + (1.0f - s.tone) * tL, -1.0f, 1.0f);
    const float cR = clampLikeStd ((1.0f - s.tone) * tR + s.tone * eR, -1.0f, 1.0f);

    // One-pole low-pass on the blend: (1 − coef) of the new value plus coef of the old state.
    s.stateL = (1.0f - s.coefL) * cL + s.coefL * s.stateL;
    s.stateR = (1.0f - s.coefR) * cR + s.coefR * s.stateR;

    // Half the tone mixes the unsmoothed blend back in, so at tone 1 the output is half smoothed
    // and half raw.
    const float h = s.tone * 0.5f;
    const float vL = (1.0f - h) * s.stateL + h * cL;
    const float vR = (1.0f - h) * s.stateR + h * cR;

    // Mix crossfades from the dry input to the clamped wet signal.
    outL = (1.0f - s.mix) * left + s.mix * clampLikeStd (vL, -1.0f, 1.0f);
    outR = (1.0f - s.mix) * right + s.mix * clampLikeStd (vR, -1.0f, 1.0f);
}

void processDistortionRun (DistortionState& s, float* left, float* right, int count)
{
    // The library calls in loops of their own, with little else live across
    // them, then the blend and the tone smoothing.
    constexpr int piece = longestLineRun;
    float a[piece], b[piece], tanhL[piece], tanhR[piece], clipL[piece], clipR[piece];
    // These are exponentialClip's k, worked out once per run instead of per sample.
    const float kL = s.driveL * 0.35f + 1.0f, kR = s.driveR * 0.35f + 1.0f;
    const float dryTone = 1.0f - s.tone, h = s.tone * 0.5f, dryMix = 1.0f - s.mix;
    const float takeL = 1.0f - s.coefL, takeR = 1.0f - s.coefR;
    // The tone states live in locals across all pieces and are written back to s at the end.
    float stateL = s.stateL, stateR = s.stateR;
    // Silence in and tone states at +0 give silence out and keep the states.
    const bool settingsInRange = s.driveL > 0.0f && s.driveR > 0.0f && std::isfinite (s.driveL * s.driveR)
                                 && s.tone >= 0.0f && s.tone <= 1.0f && s.coefL >= 0.0f && s.coefL <= 1.0f
                                 && s.coefR >= 0.0f && s.coefR <= 1.0f && s.mix >= 0.0f && s.mix <= 1.0f;
    for (int start = 0; start < count; start += piece)
    {
        // Every piece is full length except possibly the last, which takes the remainder.
        const int n = std::min (piece, count - start);
        float* l = left + start;
        float* r = right + start;
        // The bit cast is zero only when both states are +0. A skipped piece is left as it is (all
        // +0) and the states stay +0. The range check rules out a drive or setting that could turn
        // the zeros into NaN or nonzero values.
        if (settingsInRange && std::bit_cast<std::uint64_t> (std::array { stateL, stateR }) == 0 && allPositiveZero (l, n)
            && allPositiveZero (r, n))
            continue;
        int t = 0;
#if KORVELLE_DISTORTION_SSE2
        for (; t + 4 <= n; t += 4)
        {
            _mm_storeu_ps (a + t, clamp4 (_mm_mul_ps (_mm_set1_ps (s.driveL), _mm_loadu_ps (l + t)), -3.0f, 3.0f));
            _mm_storeu_ps (b + t, clamp4 (_mm_mul_ps (_mm_set1_ps (s.driveR), _mm_loadu_ps (r + t)), -3.0f, 3.0f));
        }
#endif
        for (; t < n; ++t)
        {
            a[t] = clampLikeStd (s.driveL * l[t], -3.0f, 3.0f);
            b[t] = clampLikeStd (s.driveR * r[t], -3.0f, 3.0f);
        }
        // tanh runs over the whole piece in one call per channel.
        libraryTanhRun (a, tanhL, n);
        libraryTanhRun (b, tanhR, n);
        // exponentialClip: exp of -a k or of k a, by the sign of a.
        t = 0;
#if KORVELLE_DISTORTION_SSE2
        {
            const __m128 zero = _mm_setzero_ps(), signBit = _mm_set1_ps (-0.0f);
            const __m128 k4L = _mm_set1_ps (kL), k4R = _mm_set1_ps (kR);
            for (; t + 4 <= n; t += 4)
            {
                const __m128 a4 = _mm_loadu_ps (a + t), b4 = _mm_loadu_ps (b + t);
                // Lanes with a ≥ 0 take −a × k, the sign flipped by the xor, and the others take k
                // × a. This is the argument of exp in exponentialClip.
                _mm_storeu_ps (clipL + t, select4 (_mm_cmpge_ps (a4, zero), _mm_mul_ps (_mm_xor_ps (a4, signBit), k4L), _mm_mul_ps (k4L, a4)));
                _mm_storeu_ps (clipR + t, select4 (_mm_cmpge_ps (b4, zero), _mm_mul_ps (_mm_xor_ps (b4, signBit), k4R), _mm_mul_ps (k4R, b4)));
            }
        }
#endif
        for (; t < n; ++t)
        {
            clipL[t] = a[t] >= 0.0f ? -a[t] * kL : kL * a[t];
            clipR[t] = b[t] >= 0.0f ? -b[t] * kR : kR * b[t];
        }
        // exp is taken in place, so clipL and clipR now hold the exponentials themselves.
        libraryExpRun (clipL, clipL, n);
        libraryExpRun (clipR, clipR, n);

        // The blends four at a time; only the tone smoothing runs from sample to sample.
        float blendL[piece], blendR[piece];
        t = 0;
#if KORVELLE_DISTORTION_SSE2
        {
            const __m128 one = _mm_set1_ps (1.0f), zero = _mm_setzero_ps();
            const __m128 tone = _mm_set1_ps (s.tone), dry = _mm_set1_ps (dryTone);
            for (; t + 4 <= n; t += 4)
            {
                const __m128 clipA = _mm_loadu_ps (clipL + t), clipB = _mm_loadu_ps (clipR + t);
                const __m128 upA = _mm_cmpge_ps (_mm_loadu_ps (a + t), zero), upB = _mm_cmpge_ps (_mm_loadu_ps (b + t), zero);
                // The exponential becomes exponentialClip's result again: 1 − exp where a ≥ 0, and
                // exp − 1 otherwise.
                const __m128 eL = select4 (upA, _mm_sub_ps (one, clipA), _mm_sub_ps (clipA, one));
                const __m128 eR = select4 (upB, _mm_sub_ps (one, clipB), _mm_sub_ps (clipB, one));
                _mm_storeu_ps (blendL + t, clamp4 (_mm_add_ps (_mm_mul_ps (tone, eL), _mm_mul_ps (dry, _mm_loadu_ps (tanhL + t))), -1.0f, 1.0f));
                _mm_storeu_ps (blendR + t, clamp4 (_mm_add_ps (_mm_mul_ps (dry, _mm_loadu_ps (tanhR + t)), _mm_mul_ps (tone, eR)), -1.0f, 1.0f));
            }
        }
#endif
        for (; t < n; ++t)
        {
            const float eL = a[t] >= 0.0f ? 1.0f - clipL[t] : clipL[t] - 1.0f;
            const float eR = b[t] >= 0.0f ? 1.0f - clipR[t] : clipR[t] - 1.0f;
            blendL[t] = clampLikeStd (s.tone * eL + dryTone * tanhL[t], -1.0f, 1.0f);
            blendR[t] = clampLikeStd (dryTone * tanhR[t] + s.tone * eR, -1.0f, 1.0f);
        }

        float smoothL[piece], smoothR[piece];
        // The smoothing is a recurrence, with each state needing the one before it, so it alone
        // stays a scalar loop.
        for (t = 0; t < n; ++t)
        {
            // takeL is 1 − coefL, so this is processDistortion's state update.
            smoothL[t] = stateL = takeL * blendL[t] + s.coefL * stateL;
            smoothR[t] = stateR = takeR * blendR[t] + s.coefR * stateR;
        }

        t = 0;
#if KORVELLE_DISTORTION_SSE2
        {
            const __m128 keepBlend = _mm_set1_ps (1.0f - h), h4 = _mm_set1_ps (h);
            const __m128 dry = _mm_set1_ps (dryMix), wet = _mm_set1_ps (s.mix);
            for (; t + 4 <= n; t += 4)
            {
                // Same as processDistortion: (1 − h) of the smoothed value plus h of the raw
                // blend, clamped and crossfaded with the dry sample in place.
                const __m128 vL = _mm_add_ps (_mm_mul_ps (keepBlend, _mm_loadu_ps (smoothL + t)), _mm_mul_ps (h4, _mm_loadu_ps (blendL + t)));
                const __m128 vR = _mm_add_ps (_mm_mul_ps (keepBlend, _mm_loadu_ps (smoothR + t)), _mm_mul_ps (h4, _mm_loadu_ps (blendR + t)));
                _mm_storeu_ps (l + t, _mm_add_ps (_mm_mul_ps (dry, _mm_loadu_ps (l + t)), _mm_mul_ps (wet, clamp4 (vL, -1.0f, 1.0f))));
                _mm_storeu_ps (r + t, _mm_add_ps (_mm_mul_ps (dry, _mm_loadu_ps (r + t)), _mm_mul_ps (wet, clamp4 (vR, -1.0f, 1.0f))));
            }
        }
#endif
        for (; t < n; ++t)
        {
            const float vL = (1.0f - h) * smoothL[t] + h * blendL[t];
            const float vR = (1.0f - h) * smoothR[t] + h * blendR[t];
            l[t] = dryMix * l[t] + s.mix * clampLikeStd (vL, -1.0f, 1.0f);
            r[t] = dryMix * r[t] + s.mix * clampLikeStd (vR, -1.0f, 1.0f);
        }
    }
    // The states carry into the next call and, through storeDistortionState, into the next block.
    s.stateL = stateL;
    s.stateR = stateR;
}
