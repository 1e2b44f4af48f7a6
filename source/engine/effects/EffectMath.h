// Library calls the effect stages make on every sample, done inline with
// the same bits: std::fmod of a sweep phase, std::round and std::clamp.
#pragma once

#include <algorithm>
#include <cmath>

#if defined(__SSE__) || defined(_M_X64)
 #include <xmmintrin.h>
 #define KORVELLE_EFFECT_MATH_SSE 1
#endif

constexpr float phaseTurn = 6.2831855f; // 2π

// std::fmod (x, phaseTurn): for x in [0, 2 turns) the result is x or
// x − phaseTurn, and that difference is exact there.
inline float wrapPhase (float x) noexcept
{
    if (x >= 0.0f && x < 2.0f * phaseTurn)
        return x < phaseTurn ? x : x - phaseTurn;
    return std::fmod (x, phaseTurn);
}

// std::round: below 2^23 the fraction a − trunc(a) is exact, so comparing
// it with one half decides.
inline float roundHalfAwayFromZero (float x) noexcept
{
    const float a = std::fabs (x);
    if (! (a < 8388608.0f)) // already whole, infinite or NaN
        return x;
    const float whole = static_cast<float> (static_cast<int> (a));
    return std::copysign (a - whole >= 0.5f ? whole + 1.0f : whole, x);
}

// std::clamp (x, lo, hi) for lo <= hi, NaN and signed zeros included,
// without branches: maxss (lo, x) is x < lo ? lo : x, and minss (hi, m) is
// hi < m ? hi : m.
inline float clampLikeStd (float x, float lo, float hi) noexcept
{
#if KORVELLE_EFFECT_MATH_SSE
    return _mm_cvtss_f32 (_mm_min_ss (_mm_set_ss (hi), _mm_max_ss (_mm_set_ss (lo), _mm_set_ss (x))));
#else
    return std::clamp (x, lo, hi);
#endif
}
