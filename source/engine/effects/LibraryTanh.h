// std::tanh of floats four at a time, bit for bit as the C library on this
// platform gives it: the distortion calls it twice per sample, and the call
// costs more than the rest of the stage. The lanes take the same float steps
// as the library's single-value code (tanh through expm1 of 2|x|, expm1 by
// reduction by ln 2 and a rational remainder) and pick the branch each lane
// would have taken. The tests compare it with std::tanh for every float the
// lanes take; lanes outside that range go to std::tanh itself.
#pragma once

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define KORVELLE_LIBRARY_TANH_SSE2 1
#endif

// The lanes work out |x| below this (the expm1 reduction then needs at most
// 22 steps of ln 2); NaN and larger values go to std::tanh.
constexpr float libraryTanhLaneLimit = 7.5f;

#if KORVELLE_LIBRARY_TANH_SSE2
namespace library_tanh_detail
{
inline __m128 bitsAsFloat (int bits)
{
    return _mm_castsi128_ps (_mm_set1_epi32 (bits));
}

inline __m128 select (__m128 mask, __m128 ifSet, __m128 ifClear)
{
    return _mm_or_ps (_mm_and_ps (mask, ifSet), _mm_andnot_ps (mask, ifClear));
}

// y with k added to its exponent (y normal, the result too).
inline __m128 addToExponent (__m128 y, __m128i k)
{
    return _mm_castsi128_ps (_mm_add_epi32 (_mm_castps_si128 (y), _mm_slli_epi32 (k, 23)));
}

// The library's expm1 of x = ±2|v| for 0 < |v| < libraryTanhLaneLimit, the
// sign negative exactly where `negative` is set: only the branches such
// arguments reach (no overflow, k never 1, 2 or above 22).
inline __m128 expm1OfDoubledMagnitude (__m128 x, __m128 magnitude, __m128 negative)
{
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 half = _mm_set1_ps (0.5f);
    const __m128 ln2Hi = bitsAsFloat (0x3f317180), ln2Lo = bitsAsFloat (0x3717f7d1);

    // k = 0 up to ln 2 / 2, ±1 up to 1.5 ln 2, else invln2 x ± 0.5 truncated.
    const __m128 reduce = _mm_cmpgt_ps (magnitude, bitsAsFloat (0x3eb17218));
    const __m128 oneStep = _mm_cmplt_ps (magnitude, bitsAsFloat (0x3f851592));
    const __m128 signedHalf = select (negative, _mm_set1_ps (-0.5f), half);
    const __m128i kFar = _mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (bitsAsFloat (0x3fb8aa3b), x), signedHalf));
    const __m128i kOne = _mm_or_si128 (_mm_castps_si128 (negative), _mm_set1_epi32 (1)); // -1 or 1
    const __m128i kReduced = _mm_castps_si128 (select (oneStep, _mm_castsi128_ps (kOne), _mm_castsi128_ps (kFar)));
    const __m128i k = _mm_and_si128 (_mm_castps_si128 (reduce), kReduced);

    // With k = ±1 the products below are ±ln2Hi and ±ln2Lo exactly, and with
    // k = 0 the reduced value is x and c is 0, as the library has them.
    const __m128 t = _mm_cvtepi32_ps (k);
    const __m128 hi = _mm_sub_ps (x, _mm_mul_ps (t, ln2Hi));
    const __m128 lo = _mm_mul_ps (t, ln2Lo);
    const __m128 r = _mm_sub_ps (hi, lo);
    const __m128 c = _mm_sub_ps (_mm_sub_ps (hi, r), lo);

    const __m128 hfx = _mm_mul_ps (half, r);
    const __m128 hxs = _mm_mul_ps (r, hfx);
    __m128 q = _mm_mul_ps (hxs, bitsAsFloat (static_cast<int> (0xb457edbbu)));
    q = _mm_mul_ps (hxs, _mm_add_ps (bitsAsFloat (0x36867e54), q));
    q = _mm_mul_ps (hxs, _mm_add_ps (bitsAsFloat (static_cast<int> (0xb8a670cdu)), q));
    q = _mm_mul_ps (hxs, _mm_add_ps (bitsAsFloat (0x3ad00d01), q));
    q = _mm_mul_ps (hxs, _mm_add_ps (bitsAsFloat (static_cast<int> (0xbd088889u)), q));
    const __m128 r1 = _mm_add_ps (one, q);
    const __m128 t3 = _mm_sub_ps (_mm_set1_ps (3.0f), _mm_mul_ps (r1, hfx));
    const __m128 e = _mm_mul_ps (hxs, _mm_div_ps (_mm_sub_ps (r1, t3), _mm_sub_ps (_mm_set1_ps (6.0f), _mm_mul_ps (r, t3))));

    const __m128 unreduced = _mm_sub_ps (r, _mm_sub_ps (_mm_mul_ps (r, e), hxs));
    const __m128 ec = _mm_sub_ps (_mm_sub_ps (_mm_mul_ps (r, _mm_sub_ps (e, c)), c), hxs);
    const __m128 minusOneStep = _mm_sub_ps (_mm_mul_ps (half, _mm_sub_ps (r, ec)), half);
    // k of -2 or less: (1 - (ec - r)) 2^k - 1; k from 3 to 22: (1 - 2^-k - (ec - r)) 2^k.
    const __m128 below = _mm_sub_ps (addToExponent (_mm_sub_ps (one, _mm_sub_ps (ec, r)), k), one);
    const __m128 twoToMinusK = _mm_castsi128_ps (_mm_slli_epi32 (_mm_sub_epi32 (_mm_set1_epi32 (127), k), 23));
    const __m128 above = addToExponent (_mm_sub_ps (_mm_sub_ps (one, twoToMinusK), _mm_sub_ps (ec, r)), k);

    const __m128 kIsMinusOne = _mm_castsi128_ps (_mm_cmpeq_epi32 (k, _mm_set1_epi32 (-1)));
    const __m128 kIsZero = _mm_castsi128_ps (_mm_cmpeq_epi32 (k, _mm_setzero_si128()));
    const __m128 kNegative = _mm_castsi128_ps (_mm_cmplt_epi32 (k, _mm_setzero_si128()));
    __m128 result = select (kNegative, select (kIsMinusOne, minusOneStep, below), above);
    result = select (kIsZero, unreduced, result);
    // Below 2^-25 the library returns x itself.
    return select (_mm_cmplt_ps (magnitude, bitsAsFloat (0x33000000)), x, result);
}
} // namespace library_tanh_detail

// std::tanh of each lane; every lane below libraryTanhLaneLimit in
// magnitude (see libraryTanhLanesInRange).
inline __m128 libraryTanh4 (__m128 v)
{
    using namespace library_tanh_detail;
    const __m128 signBit = _mm_set1_ps (-0.0f);
    const __m128 one = _mm_set1_ps (1.0f), two = _mm_set1_ps (2.0f);
    const __m128 a = _mm_andnot_ps (signBit, v);
    // From 1 on: 1 - 2 / (expm1 (2|v|) + 2); below: -t / (t + 2) with t = expm1 (-2|v|).
    const __m128 small = _mm_cmplt_ps (a, one);
    const __m128 doubled = _mm_mul_ps (two, a);
    const __m128 x = _mm_or_ps (doubled, _mm_and_ps (small, signBit));
    const __m128 t = expm1OfDoubledMagnitude (x, doubled, small);
    const __m128 sum = _mm_add_ps (t, two);
    const __m128 z = select (small, _mm_div_ps (_mm_xor_ps (t, signBit), sum), _mm_sub_ps (one, _mm_div_ps (two, sum)));
    const __m128 signedZ = _mm_xor_ps (z, _mm_and_ps (v, signBit));
    // Below 2^-55 (zeros included) the library gives v (1 + v).
    return select (_mm_cmplt_ps (a, bitsAsFloat (0x24000000)), _mm_mul_ps (v, _mm_add_ps (one, v)), signedZ);
}

inline bool libraryTanhLanesInRange (__m128 v)
{
    const __m128 a = _mm_andnot_ps (_mm_set1_ps (-0.0f), v);
    return _mm_movemask_ps (_mm_cmplt_ps (a, _mm_set1_ps (libraryTanhLaneLimit))) == 0xF;
}
#endif

// out[t] = std::tanh (in[t]) for `count` values.
inline void libraryTanhRun (const float* in, float* out, int count)
{
    int t = 0;
#if KORVELLE_LIBRARY_TANH_SSE2
    for (; t + 4 <= count; t += 4)
    {
        const __m128 v = _mm_loadu_ps (in + t);
        if (libraryTanhLanesInRange (v))
        {
            _mm_storeu_ps (out + t, libraryTanh4 (v));
            continue;
        }
        for (int i = t; i < t + 4; ++i)
            out[i] = std::tanh (in[i]);
    }
#endif
    for (; t < count; ++t)
        out[t] = std::tanh (in[t]);
}
