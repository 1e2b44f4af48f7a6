// The lanes here take the steps of the form of expf the C library took (see
// LibraryForm.h): reduction by ln 2 / 32, a table of 2^(i/32) and a cubic,
// four values at a time; values beyond the lanes' range go to the library
// itself.
#include "engine/effects/LibraryExp.h"

#include "engine/effects/LibraryForm.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#if KORVELLE_LIBRARY_FORM_KNOWN
 #include <immintrin.h>
namespace
{
// 2^(i/32) rounded to a double, less i << 47 (the exponent the lanes add back).
alignas (32) const std::uint64_t twoToTheIOver32[32] {
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51, 0x3fef72b83c7d517b,
    0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1, 0x3fef06fe0a31b715, 0x3feef1a7373aa9cb,
    0x3feedea64c123422, 0x3feece086061892d, 0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429,
    0x3feea47eb03a5585, 0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d, 0x3feee89f995ad3ad,
    0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069, 0x3fef5818dcfba487, 0x3fef7c97337b9b5f,
    0x3fefa4afa2a490da, 0x3fefd0765b6e4540,
};

// The values the lanes work out: below 88 in magnitude, where the library
// needs no overflow or underflow handling. NaN is outside.
constexpr float laneLimit = 87.0f;

// The library's constants: 32 / ln 2, the rounding shift 1.5 * 2^52 and the
// cubic's coefficients.
constexpr long long invLn2Times32Bits = 0x40471547652b82feLL, shiftBits = 0x4338000000000000LL;
constexpr long long c0Bits = 0x3ebc6af84b912394LL, c1Bits = 0x3f2ebfce50fac4f3LL, c2Bits = 0x3f962e42ff0c52d6LL;

// The fused multiply-adds below are written out on purpose: the library's FMA
// form fuses exactly these steps, and only the same fused steps give its
// bits. The compiler itself still contracts nothing, here or anywhere (the
// build switches contraction off); every other step rounds as the library's.
__attribute__ ((target ("avx2,fma"))) __m128 fusedExp4 (__m128 x)
{
    const __m256d invLn2Times32 = _mm256_castsi256_pd (_mm256_set1_epi64x (invLn2Times32Bits));
    const __m256d shift = _mm256_castsi256_pd (_mm256_set1_epi64x (shiftBits));
    const __m256d c0 = _mm256_castsi256_pd (_mm256_set1_epi64x (c0Bits));
    const __m256d c1 = _mm256_castsi256_pd (_mm256_set1_epi64x (c1Bits));
    const __m256d c2 = _mm256_castsi256_pd (_mm256_set1_epi64x (c2Bits));

    const __m256d xd = _mm256_cvtps_pd (x);
    // k = round (x 32 / ln 2) through the shift's rounding, r = x 32 / ln 2 - k.
    __m256d kd = _mm256_fmadd_pd (invLn2Times32, xd, shift);
    const __m256i ki = _mm256_castpd_si256 (kd);
    kd = _mm256_sub_pd (kd, shift);
    const __m256d r = _mm256_fmsub_pd (invLn2Times32, xd, kd);
    // s = 2^(k/32): the table's entry for k mod 32 with k's exponent added.
    const __m256i entry = _mm256_i64gather_epi64 (reinterpret_cast<const long long*> (twoToTheIOver32),
                                                  _mm256_and_si256 (ki, _mm256_set1_epi64x (31)), 8);
    const __m256d s = _mm256_castsi256_pd (_mm256_add_epi64 (entry, _mm256_slli_epi64 (ki, 47)));
    const __m256d z = _mm256_fmadd_pd (r, c0, c1);
    const __m256d r2 = _mm256_mul_pd (r, r);
    __m256d y = _mm256_fmadd_pd (r, c2, _mm256_set1_pd (1.0));
    y = _mm256_fmadd_pd (z, r2, y);
    return _mm256_cvtpd_ps (_mm256_mul_pd (y, s));
}

// The plain form's steps for two values, each product and sum rounded.
inline __m128d plainExp2 (__m128d xd)
{
    const __m128d invLn2Times32 = _mm_castsi128_pd (_mm_set1_epi64x (invLn2Times32Bits));
    const __m128d shift = _mm_castsi128_pd (_mm_set1_epi64x (shiftBits));
    const __m128d c0 = _mm_castsi128_pd (_mm_set1_epi64x (c0Bits));
    const __m128d c1 = _mm_castsi128_pd (_mm_set1_epi64x (c1Bits));
    const __m128d c2 = _mm_castsi128_pd (_mm_set1_epi64x (c2Bits));

    const __m128d z = _mm_mul_pd (invLn2Times32, xd);
    __m128d kd = _mm_add_pd (z, shift);
    const __m128i ki = _mm_castpd_si128 (kd);
    kd = _mm_sub_pd (kd, shift);
    const __m128d r = _mm_sub_pd (z, kd);
    const auto low = static_cast<std::size_t> (_mm_cvtsi128_si64 (ki) & 31);
    const auto high = static_cast<std::size_t> (_mm_cvtsi128_si64 (_mm_unpackhi_epi64 (ki, ki)) & 31);
    const __m128i entry = _mm_set_epi64x (static_cast<long long> (twoToTheIOver32[high]),
                                          static_cast<long long> (twoToTheIOver32[low]));
    const __m128d s = _mm_castsi128_pd (_mm_add_epi64 (entry, _mm_slli_epi64 (ki, 47)));
    const __m128d cubic = _mm_add_pd (_mm_mul_pd (c0, r), c1);
    const __m128d r2 = _mm_mul_pd (r, r);
    __m128d y = _mm_add_pd (_mm_mul_pd (c2, r), _mm_set1_pd (1.0));
    y = _mm_add_pd (_mm_mul_pd (cubic, r2), y);
    return _mm_mul_pd (y, s);
}

inline __m128 plainExp4 (__m128 x)
{
    const __m128 low = _mm_cvtpd_ps (plainExp2 (_mm_cvtps_pd (x)));
    const __m128 high = _mm_cvtpd_ps (plainExp2 (_mm_cvtps_pd (_mm_movehl_ps (x, x))));
    return _mm_movelh_ps (low, high);
}

float libraryExp (float x)
{
    return std::exp (x);
}

__attribute__ ((target ("avx2,fma"))) void fusedExpRun (const float* in, float* out, int count)
{
    runInLibraryLanes ([] (__m128 x) __attribute__ ((target ("avx2,fma"))) { return fusedExp4 (x); }, libraryExp,
                       laneLimit, in, out, count);
}

void plainExpRun (const float* in, float* out, int count)
{
    runInLibraryLanes (plainExp4, libraryExp, laneLimit, in, out, count);
}
} // namespace
#endif

void libraryExpRun (const float* in, float* out, int count)
{
#if KORVELLE_LIBRARY_FORM_KNOWN
    if (libraryTakesFusedForm())
        fusedExpRun (in, out, count);
    else
        plainExpRun (in, out, count);
#else
    for (int t = 0; t < count; ++t)
        out[t] = std::exp (in[t]);
#endif
}
