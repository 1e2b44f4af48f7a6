// The AVX2 operations of the "Layer" filter lane kernel (LayerFilterKernel.h),
// eight lanes to a register, no fused multiply-add. Include this only inside
// an anonymous namespace of a file built for AVX2 or wider, after
// <immintrin.h>: its code then stays private to that file (VectorPath.h).
#pragma once

struct Avx2
{
    using R = __m256;
    using I = __m256i;
    static constexpr int width = 8;
    static R set (float v) { return _mm256_set1_ps (v); }
    static R zero() { return _mm256_setzero_ps(); }
    static R load (const float* p) { return _mm256_load_ps (p); }
    static R loadMask (const std::uint32_t* p) { return _mm256_castsi256_ps (_mm256_load_si256 (reinterpret_cast<const __m256i*> (p))); }
    static void store (float* p, R v) { _mm256_store_ps (p, v); }
    static bool any (R mask) { return _mm256_movemask_ps (mask) != 0; }
    static bool all (R mask) { return _mm256_movemask_ps (mask) == 0xFF; }
    static R add (R a, R b) { return _mm256_add_ps (a, b); }
    static R sub (R a, R b) { return _mm256_sub_ps (a, b); }
    static R mul (R a, R b) { return _mm256_mul_ps (a, b); }
    static R div (R a, R b) { return _mm256_div_ps (a, b); }
    static R min (R a, R b) { return _mm256_min_ps (a, b); }
    static R less (R a, R b) { return _mm256_cmp_ps (a, b, _CMP_LT_OS); }
    static R greaterOrEqual (R a, R b) { return _mm256_cmp_ps (a, b, _CMP_GE_OS); }
    static R andBits (R a, R b) { return _mm256_and_ps (a, b); }
    static R andNotBits (R a, R b) { return _mm256_andnot_ps (a, b); }
    static R orBits (R a, R b) { return _mm256_or_ps (a, b); }
    static R blend (R mask, R whenSet, R otherwise) { return _mm256_blendv_ps (otherwise, whenSet, mask); }
    static __m256i truncate (R v) { return _mm256_cvttps_epi32 (v); }
    static R toFloat (__m256i k) { return _mm256_cvtepi32_ps (k); }
    static R powerOfTwo (__m256i k) { return _mm256_castsi256_ps (_mm256_slli_epi32 (_mm256_add_epi32 (k, _mm256_set1_epi32 (127)), 23)); }
};
