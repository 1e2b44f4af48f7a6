// tanh for the per-sample filter paths, which call it hundreds of times per
// sample with many voices. A short odd polynomial near zero and a polynomial
// exponential elsewhere stay within 1e-6 of std::tanh for every float and
// keep its relative precision for small inputs.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define KORVELLE_FAST_TANH_SSE2 1
#endif

inline float fastTanh (float x)
{
    const float a = std::fabs (x);

    if (a < 0.125f)
    {
        // x - x^3/3 + 2x^5/15 - 17x^7/315
        const float x2 = x * x;
        return x * (1.0f + x2 * (-1.0f / 3.0f + x2 * (2.0f / 15.0f + x2 * (-17.0f / 315.0f))));
    }

    if (! (a < 9.0f)) // saturated to the last float step, infinite or NaN
        return a >= 9.0f ? std::copysign (1.0f, x) : x;

    // e^(2a) = 2^k e^r with |r| <= ln 2 / 2, ln 2 split for an exact k ln 2.
    const float y = 2.0f * a;
    const int k = static_cast<int> (y * 1.44269504f + 0.5f);
    const float kf = static_cast<float> (k);
    const float r = (y - kf * 0.693145752f) - kf * 1.42860677e-6f;
    float p = 1.0f / 720.0f;
    p = p * r + 1.0f / 120.0f;
    p = p * r + 1.0f / 24.0f;
    p = p * r + 1.0f / 6.0f;
    p = p * r + 0.5f;
    p = p * r + 1.0f;
    p = p * r + 1.0f;

    const std::int32_t exponentBits = (k + 127) << 23;
    float scale;
    std::memcpy (&scale, &exponentBits, sizeof scale);

    return std::copysign (1.0f - 2.0f / (p * scale + 1.0f), x);
}

#if KORVELLE_FAST_TANH_SSE2
// fastTanh of four values in one register, lane for lane the same results as
// four calls of fastTanh.
inline __m128 fastTanh4 (__m128 x)
{
    const __m128 signBit = _mm_set1_ps (-0.0f);
    const __m128 a = _mm_andnot_ps (signBit, x);

    const __m128 x2 = _mm_mul_ps (x, x);
    __m128 q = _mm_add_ps (_mm_set1_ps (2.0f / 15.0f), _mm_mul_ps (x2, _mm_set1_ps (-17.0f / 315.0f)));
    q = _mm_add_ps (_mm_set1_ps (-1.0f / 3.0f), _mm_mul_ps (x2, q));
    q = _mm_add_ps (_mm_set1_ps (1.0f), _mm_mul_ps (x2, q));
    const __m128 small = _mm_mul_ps (x, q);

    // Lanes of 9 or more (infinity, and NaN, which takes the small result)
    // are computed at 9 and then set to 1, as fastTanh does.
    const __m128 y = _mm_mul_ps (_mm_set1_ps (2.0f), _mm_min_ps (a, _mm_set1_ps (9.0f)));
    const __m128i k = _mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (y, _mm_set1_ps (1.44269504f)), _mm_set1_ps (0.5f)));
    const __m128 kf = _mm_cvtepi32_ps (k);
    const __m128 r = _mm_sub_ps (_mm_sub_ps (y, _mm_mul_ps (kf, _mm_set1_ps (0.693145752f))),
                                 _mm_mul_ps (kf, _mm_set1_ps (1.42860677e-6f)));
    __m128 p = _mm_set1_ps (1.0f / 720.0f);
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (1.0f / 120.0f));
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (1.0f / 24.0f));
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (1.0f / 6.0f));
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (0.5f));
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (1.0f));
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (1.0f));
    const __m128 scale = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (k, _mm_set1_epi32 (127)), 23));
    const __m128 magnitude = _mm_sub_ps (_mm_set1_ps (1.0f),
                                         _mm_div_ps (_mm_set1_ps (2.0f), _mm_add_ps (_mm_mul_ps (p, scale), _mm_set1_ps (1.0f))));
    const __m128 saturated = _mm_cmpge_ps (a, _mm_set1_ps (9.0f));
    const __m128 unsignedLarge = _mm_or_ps (_mm_and_ps (saturated, _mm_set1_ps (1.0f)), _mm_andnot_ps (saturated, magnitude));
    const __m128 large = _mm_or_ps (unsignedLarge, _mm_and_ps (x, signBit));

    const __m128 useLarge = _mm_cmpge_ps (a, _mm_set1_ps (0.125f));
    return _mm_or_ps (_mm_and_ps (useLarge, large), _mm_andnot_ps (useLarge, small));
}
#endif

// fastTanh of four values at once, lane for lane the same results as four
// calls of fastTanh: the filters saturate left and right, low and band
// together.
inline std::array<float, 4> fastTanh4 (const std::array<float, 4>& values)
{
#if KORVELLE_FAST_TANH_SSE2
    std::array<float, 4> result;
    _mm_storeu_ps (result.data(), fastTanh4 (_mm_loadu_ps (values.data())));
    return result;
#else
    return { fastTanh (values[0]), fastTanh (values[1]), fastTanh (values[2]), fastTanh (values[3]) };
#endif
}

// fastTanh of four separate values, built into one register without a trip
// through memory.
inline std::array<float, 4> fastTanh4 (float a, float b, float c, float d)
{
#if KORVELLE_FAST_TANH_SSE2
    std::array<float, 4> result;
    _mm_storeu_ps (result.data(), fastTanh4 (_mm_setr_ps (a, b, c, d)));
    return result;
#else
    return { fastTanh (a), fastTanh (b), fastTanh (c), fastTanh (d) };
#endif
}

// fastTanh of two values at once (the two channels of a sample): the same
// results as two calls of fastTanh, kept in registers on the way.
inline void fastTanh2 (float a, float b, float& tanhA, float& tanhB)
{
#if KORVELLE_FAST_TANH_SSE2
    const __m128 t = fastTanh4 (_mm_setr_ps (a, b, 0.0f, 0.0f));
    tanhA = _mm_cvtss_f32 (t);
    tanhB = _mm_cvtss_f32 (_mm_shuffle_ps (t, t, _MM_SHUFFLE (1, 1, 1, 1)));
#else
    tanhA = fastTanh (a);
    tanhB = fastTanh (b);
#endif
}
