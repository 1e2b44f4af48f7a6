// The lanes here take the steps of the form of sinf the C library took (see
// LibraryForm.h), four values at a time: the quadrant n from x 2/π, scaled by
// 2^24 and rounded through the integer conversion, the remainder x − n π/2,
// and then the sine polynomial for even quadrants, the cosine one for odd
// ones, negated in quadrants 2 and 3. Below 2^-12 in magnitude the library
// gives x itself; from 120 up, and for NaN, the library is called.
#include "engine/effects/LibrarySin.h"

#include "engine/effects/LibraryForm.h"

#include <cmath>

#if KORVELLE_LIBRARY_FORM_KNOWN
namespace
{
constexpr double twoOverPiScaled = 0x1.45F306DC9C883p+23; // 2/π 2^24
constexpr double halfPi = 0x1.921FB54442D18p0;
constexpr double c0 = 0x1p0, c1 = -0x1.ffffffd0c621cp-2, c2 = 0x1.55553e1068f19p-5, c3 = -0x1.6c087e89a359dp-10,
                 c4 = 0x1.99343027bf8c3p-16;
constexpr double s1 = -0x1.555545995a603p-3, s2 = 0x1.1107605230bc4p-7, s3 = -0x1.994eb3774cf24p-13;

// The lanes take |x| below this; NaN and larger values go to the library.
constexpr float laneLimit = 120.0f;
// Below this the library gives x.
constexpr float tinyLimit = 0x1p-12f;

__m128 signOfQuadrant (__m128 result, __m128i n)
{
    return _mm_xor_ps (result, _mm_castsi128_ps (_mm_slli_epi32 (_mm_and_si128 (n, _mm_set1_epi32 (2)), 30)));
}

__m128i quadrantOf (__m128i truncated)
{
    return _mm_srai_epi32 (_mm_add_epi32 (truncated, _mm_set1_epi32 (0x800000)), 24);
}

// The fused multiply-adds below are written out on purpose: the library's
// fused form of sinf fuses exactly these steps, and only the same fused
// steps give its bits. The compiler itself still contracts nothing, here or
// anywhere (the build switches contraction off).
__attribute__ ((target ("avx2,fma"))) __m128 fusedSin4 (__m128 y)
{
    const __m256d x = _mm256_cvtps_pd (y);
    const __m128i n = quadrantOf (_mm256_cvttpd_epi32 (_mm256_mul_pd (x, _mm256_set1_pd (twoOverPiScaled))));
    const __m256d r = _mm256_fnmadd_pd (_mm256_cvtepi32_pd (n), _mm256_set1_pd (halfPi), x);
    const __m256d r2 = _mm256_mul_pd (r, r);

    const __m256d r3 = _mm256_mul_pd (r, r2);
    const __m256d sineTail = _mm256_fmadd_pd (r2, _mm256_set1_pd (s3), _mm256_set1_pd (s2));
    const __m256d r7 = _mm256_mul_pd (r3, r2);
    const __m256d sineHead = _mm256_fmadd_pd (r3, _mm256_set1_pd (s1), r);
    const __m256d sine = _mm256_fmadd_pd (r7, sineTail, sineHead);

    const __m256d r4 = _mm256_mul_pd (r2, r2);
    const __m256d cosineTail = _mm256_fmadd_pd (r2, _mm256_set1_pd (c4), _mm256_set1_pd (c3));
    const __m256d cosineHead = _mm256_fmadd_pd (r2, _mm256_set1_pd (c1), _mm256_set1_pd (c0));
    const __m256d r6 = _mm256_mul_pd (r4, r2);
    const __m256d cosineMid = _mm256_fmadd_pd (r4, _mm256_set1_pd (c2), cosineHead);
    const __m256d cosine = _mm256_fmadd_pd (r6, cosineTail, cosineMid);

    const __m256i odd = _mm256_cvtepi32_epi64 (_mm_slli_epi32 (n, 31));
    const __m256d poly = _mm256_blendv_pd (sine, cosine, _mm256_castsi256_pd (odd));
    return signOfQuadrant (_mm256_cvtpd_ps (poly), n);
}

// The plain form's steps for two values, each product and sum rounded; the
// quadrants' integers in the low half of `n`.
__m128d plainSinPoly2 (__m128d x, __m128i& n)
{
    n = quadrantOf (_mm_cvttpd_epi32 (_mm_mul_pd (x, _mm_set1_pd (twoOverPiScaled))));
    const __m128d r = _mm_sub_pd (x, _mm_mul_pd (_mm_cvtepi32_pd (n), _mm_set1_pd (halfPi)));
    const __m128d r2 = _mm_mul_pd (r, r);

    const __m128d r3 = _mm_mul_pd (r, r2);
    const __m128d sineTail = _mm_add_pd (_mm_set1_pd (s2), _mm_mul_pd (r2, _mm_set1_pd (s3)));
    const __m128d r7 = _mm_mul_pd (r3, r2);
    const __m128d sineHead = _mm_add_pd (r, _mm_mul_pd (r3, _mm_set1_pd (s1)));
    const __m128d sine = _mm_add_pd (sineHead, _mm_mul_pd (r7, sineTail));

    const __m128d r4 = _mm_mul_pd (r2, r2);
    const __m128d cosineTail = _mm_add_pd (_mm_set1_pd (c3), _mm_mul_pd (r2, _mm_set1_pd (c4)));
    const __m128d cosineHead = _mm_add_pd (_mm_set1_pd (c0), _mm_mul_pd (r2, _mm_set1_pd (c1)));
    const __m128d r6 = _mm_mul_pd (r4, r2);
    const __m128d cosineMid = _mm_add_pd (cosineHead, _mm_mul_pd (r4, _mm_set1_pd (c2)));
    const __m128d cosine = _mm_add_pd (cosineMid, _mm_mul_pd (r6, cosineTail));

    // Each quadrant's lowest bit spread over its 64-bit lane.
    const __m128d odd = _mm_castsi128_pd (_mm_shuffle_epi32 (_mm_srai_epi32 (_mm_slli_epi32 (n, 31), 31), 0x50));
    return _mm_or_pd (_mm_and_pd (odd, cosine), _mm_andnot_pd (odd, sine));
}

__m128 plainSin4 (__m128 y)
{
    __m128i nLow, nHigh;
    const __m128 low = _mm_cvtpd_ps (plainSinPoly2 (_mm_cvtps_pd (y), nLow));
    const __m128 high = _mm_cvtpd_ps (plainSinPoly2 (_mm_cvtps_pd (_mm_movehl_ps (y, y)), nHigh));
    return signOfQuadrant (_mm_movelh_ps (low, high), _mm_unpacklo_epi64 (nLow, nHigh));
}

float librarySin (float x)
{
    return std::sin (x);
}

// Below tinyLimit in magnitude the library gives x itself.
__m128 keepTiny (__m128 x, __m128 sine)
{
    const __m128 tiny = _mm_cmplt_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), x), _mm_set1_ps (tinyLimit));
    return _mm_or_ps (_mm_and_ps (tiny, x), _mm_andnot_ps (tiny, sine));
}

__attribute__ ((target ("avx2,fma"))) void fusedSinRun (const float* in, float* out, int count)
{
    runInLibraryLanes ([] (__m128 x) __attribute__ ((target ("avx2,fma"))) { return keepTiny (x, fusedSin4 (x)); },
                       librarySin, laneLimit, in, out, count);
}

void plainSinRun (const float* in, float* out, int count)
{
    runInLibraryLanes ([] (__m128 x) { return keepTiny (x, plainSin4 (x)); }, librarySin, laneLimit, in, out, count);
}
} // namespace
#endif

void librarySinRun (const float* in, float* out, int count)
{
#if KORVELLE_LIBRARY_FORM_KNOWN
    if (libraryTakesFusedForm())
        fusedSinRun (in, out, count);
    else
        plainSinRun (in, out, count);
#else
    for (int t = 0; t < count; ++t)
        out[t] = std::sin (in[t]);
#endif
}
