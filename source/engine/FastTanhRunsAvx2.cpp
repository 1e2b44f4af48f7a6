// fastTanh eight values at a time, for the AVX2 path (this file is built with
// -mavx2): fastTanh4's operations in its order, on eight lanes. FastTanh.h is
// not included, so that none of its inline code is built here for AVX2.
#include "engine/FastTanhRuns.h"

#include <algorithm>
#include <immintrin.h>

namespace
{
// Computes both the small-input polynomial and the exponential form in every lane, then picks one
// per lane with masks, since there is no per-lane branching.
__m256 fastTanh8 (__m256 x)
{
    const __m256 signBit = _mm256_set1_ps (-0.0f);
    // Clearing the sign bit gives |x|.
    const __m256 a = _mm256_andnot_ps (signBit, x);

    const __m256 x2 = _mm256_mul_ps (x, x);
    __m256 q = _mm256_add_ps (_mm256_set1_ps (2.0f / 15.0f), _mm256_mul_ps (x2, _mm256_set1_ps (-17.0f / 315.0f)));
    q = _mm256_add_ps (_mm256_set1_ps (-1.0f / 3.0f), _mm256_mul_ps (x2, q));
    q = _mm256_add_ps (_mm256_set1_ps (1.0f), _mm256_mul_ps (x2, q));
    const __m256 small = _mm256_mul_ps (x, q);

    // Capping |x| at 9 keeps k at most 26, so the exponent bits built below stay valid even for
    // infinite lanes. Such lanes are overwritten with 1 later.
    const __m256 y = _mm256_mul_ps (_mm256_set1_ps (2.0f), _mm256_min_ps (a, _mm256_set1_ps (9.0f)));
    // y is not negative, so adding 0.5 before truncating rounds to the nearest integer. At y = 18,
    // k = trunc(26.47) = 26.
    const __m256i k = _mm256_cvttps_epi32 (
        _mm256_add_ps (_mm256_mul_ps (y, _mm256_set1_ps (1.44269504f)), _mm256_set1_ps (0.5f)));
    const __m256 kf = _mm256_cvtepi32_ps (k);
    // The high part of ln 2 has few significant bits, so kf times it is exact, and the small low
    // part corrects the remainder.
    const __m256 r = _mm256_sub_ps (_mm256_sub_ps (y, _mm256_mul_ps (kf, _mm256_set1_ps (0.693145752f))),
                                    _mm256_mul_ps (kf, _mm256_set1_ps (1.42860677e-6f)));
    // Degree-6 Taylor series of e^r in Horner form.
    __m256 p = _mm256_set1_ps (1.0f / 720.0f);
    p = _mm256_add_ps (_mm256_mul_ps (p, r), _mm256_set1_ps (1.0f / 120.0f));
    p = _mm256_add_ps (_mm256_mul_ps (p, r), _mm256_set1_ps (1.0f / 24.0f));
    p = _mm256_add_ps (_mm256_mul_ps (p, r), _mm256_set1_ps (1.0f / 6.0f));
    p = _mm256_add_ps (_mm256_mul_ps (p, r), _mm256_set1_ps (0.5f));
    p = _mm256_add_ps (_mm256_mul_ps (p, r), _mm256_set1_ps (1.0f));
    p = _mm256_add_ps (_mm256_mul_ps (p, r), _mm256_set1_ps (1.0f));
    // Places k + 127 in the float exponent field, which gives exactly 2^k.
    const __m256 scale = _mm256_castsi256_ps (_mm256_slli_epi32 (_mm256_add_epi32 (k, _mm256_set1_epi32 (127)), 23));
    // tanh(a) = 1 - 2 / (e^(2a) + 1).
    const __m256 magnitude = _mm256_sub_ps (
        _mm256_set1_ps (1.0f),
        _mm256_div_ps (_mm256_set1_ps (2.0f), _mm256_add_ps (_mm256_mul_ps (p, scale), _mm256_set1_ps (1.0f))));
    // Ordered compares are false for NaN. A NaN lane therefore fails both masks, takes the small
    // branch and stays NaN.
    const __m256 saturated = _mm256_cmp_ps (a, _mm256_set1_ps (9.0f), _CMP_GE_OQ);
    const __m256 unsignedLarge = _mm256_or_ps (_mm256_and_ps (saturated, _mm256_set1_ps (1.0f)),
                                               _mm256_andnot_ps (saturated, magnitude));
    // Restores the sign of x onto the magnitude.
    const __m256 large = _mm256_or_ps (unsignedLarge, _mm256_and_ps (x, signBit));

    const __m256 useLarge = _mm256_cmp_ps (a, _mm256_set1_ps (0.125f), _CMP_GE_OQ);
    return _mm256_or_ps (_mm256_and_ps (useLarge, large), _mm256_andnot_ps (useLarge, small));
}

// The negative half bends harder and further.
__m256 asymmetricClip (__m256 pre)
{
    // Zero counts as positive, and NaN falls on the negative side.
    const __m256 positive = _mm256_cmp_ps (pre, _mm256_setzero_ps(), _CMP_GE_OQ);
    const __m256 scaled = _mm256_or_ps (_mm256_and_ps (positive, _mm256_mul_ps (pre, _mm256_set1_ps (1.55f))),
                                        _mm256_andnot_ps (positive, _mm256_mul_ps (pre, _mm256_set1_ps (2.35f))));
    const __m256 shape = _mm256_or_ps (_mm256_and_ps (positive, _mm256_set1_ps (0.64f)),
                                       _mm256_andnot_ps (positive, _mm256_set1_ps (0.82f)));
    return _mm256_mul_ps (fastTanh8 (scaled), shape);
}
} // namespace

void fast_tanh_runs_avx2::fastTanhRun (const float* in, float* out, int count)
{
    int i = 0;
    // Unaligned loads and stores of full blocks of eight.
    for (; i + 8 <= count; i += 8)
        _mm256_storeu_ps (out + i, fastTanh8 (_mm256_loadu_ps (in + i)));
    if (i < count)
    {
        // The last few in lanes of their own; the others hold zeros.
        float last[8] = {};
        // The tail is copied into a zeroed local block, and only count - i results are copied
        // back, so in and out are never touched past count.
        std::copy (in + i, in + count, last);
        _mm256_storeu_ps (last, fastTanh8 (_mm256_loadu_ps (last)));
        std::copy (last, last + (count - i), out + i);
    }
}

void fast_tanh_runs_avx2::asymmetricClipPairs (const float* left, const float* right, float preGain, float* pairs)
{
    const __m256 gain = _mm256_set1_ps (preGain);
    // Reads exactly eight floats from each of left and right; pairs must hold 16.
    const __m256 l = asymmetricClip (_mm256_mul_ps (gain, _mm256_loadu_ps (left)));
    const __m256 r = asymmetricClip (_mm256_mul_ps (gain, _mm256_loadu_ps (right)));
    // Within each half: samples 0, 1 and 4, 5, then 2, 3 and 6, 7.
    const __m256 low = _mm256_unpacklo_ps (l, r), high = _mm256_unpackhi_ps (l, r);
    // Low halves of both give L0 R0 L1 R1 L2 R2 L3 R3.
    _mm256_storeu_ps (pairs, _mm256_permute2f128_ps (low, high, 0x20));
    // High halves give L4 R4 L5 R5 L6 R6 L7 R7.
    _mm256_storeu_ps (pairs + 8, _mm256_permute2f128_ps (low, high, 0x31));
}
