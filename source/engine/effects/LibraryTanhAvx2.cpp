// std::tanh over runs on the AVX2 path, eight values at a time (this file is
// built with -mavx2).
#include "engine/effects/LibraryTanh.h"

#include <cmath>
#include <immintrin.h>

namespace
{
// The same operations as the SSE2 set, over AVX2 registers of eight floats. The file is compiled
// with -mavx2, so its code needs a processor with AVX2.
struct Avx2Ops
{
    using F = __m256;
    using I = __m256i;
    // With width 8, runs shorter than eight values go entirely to std::tanh. For count 13, one
    // block of eight goes through the lanes if all are in range, and five go through the tail
    // loop.
    static constexpr int width = 8;

    static F set (float x) { return _mm256_set1_ps (x); }
    static F bits (int b) { return _mm256_castsi256_ps (_mm256_set1_epi32 (b)); }
    static I iset (int x) { return _mm256_set1_epi32 (x); }
    static F load (const float* p) { return _mm256_loadu_ps (p); }
    static void store (float* p, F x) { _mm256_storeu_ps (p, x); }
    static F add (F a, F b) { return _mm256_add_ps (a, b); }
    static F sub (F a, F b) { return _mm256_sub_ps (a, b); }
    static F mul (F a, F b) { return _mm256_mul_ps (a, b); }
    static F div (F a, F b) { return _mm256_div_ps (a, b); }
    static F band (F a, F b) { return _mm256_and_ps (a, b); }
    static F bor (F a, F b) { return _mm256_or_ps (a, b); }
    static F bxor (F a, F b) { return _mm256_xor_ps (a, b); }
    static F bandnot (F a, F b) { return _mm256_andnot_ps (a, b); } // ~a & b
    // The ordered forms that cmpltps and cmpgtps are: NaN compares false.
    static F less (F a, F b) { return _mm256_cmp_ps (a, b, _CMP_LT_OS); }
    static F greater (F a, F b) { return _mm256_cmp_ps (a, b, _CMP_GT_OS); }
    // All eight sign bits must be set, so one out-of-range lane sends the whole block to
    // std::tanh.
    static bool allSet (F mask) { return _mm256_movemask_ps (mask) == 0xFF; }
    static I truncate (F x) { return _mm256_cvttps_epi32 (x); }
    static F toFloat (I k) { return _mm256_cvtepi32_ps (k); }
    static F asF (I k) { return _mm256_castsi256_ps (k); }
    static I asI (F x) { return _mm256_castps_si256 (x); }
    static I iadd (I a, I b) { return _mm256_add_epi32 (a, b); }
    static I isub (I a, I b) { return _mm256_sub_epi32 (a, b); }
    static I iand (I a, I b) { return _mm256_and_si256 (a, b); }
    static I ior (I a, I b) { return _mm256_or_si256 (a, b); }
    static I iequal (I a, I b) { return _mm256_cmpeq_epi32 (a, b); }
    // AVX2 has no signed 32-bit less-than, so a < b is computed as b > a. For example, k = -1
    // against 0 gives all ones.
    static I iless (I a, I b) { return _mm256_cmpgt_epi32 (b, a); }
    static I shiftToExponent (I k) { return _mm256_slli_epi32 (k, 23); }
};

#include "engine/effects/LibraryTanhKernel.h"
} // namespace

// Only libraryTanhRun calls this, and only when activeVectorPath() reports AVX2.
void libraryTanhRunAvx2 (const float* in, float* out, int count)
{
    tanhRunInLanes<Avx2Ops> (in, out, count);
}
