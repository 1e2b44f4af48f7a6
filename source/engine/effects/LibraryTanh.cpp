// std::tanh over runs on the SSE2 path, or through the AVX2 path's run.
#include "engine/effects/LibraryTanh.h"

#include "engine/render/VectorPath.h"

#include <cmath>
#include <emmintrin.h>

namespace
{
struct Sse2Ops
{
    using F = __m128;
    using I = __m128i;
    // Must equal the lane count of F. tanhRunInLanes steps by it, and allSet checks exactly this
    // many movemask bits.
    static constexpr int width = 4;

    static F set (float x) { return _mm_set1_ps (x); }
    static F bits (int b) { return _mm_castsi128_ps (_mm_set1_epi32 (b)); }
    static I iset (int x) { return _mm_set1_epi32 (x); }
    static F load (const float* p) { return _mm_loadu_ps (p); }
    static void store (float* p, F x) { _mm_storeu_ps (p, x); }
    static F add (F a, F b) { return _mm_add_ps (a, b); }
    static F sub (F a, F b) { return _mm_sub_ps (a, b); }
    static F mul (F a, F b) { return _mm_mul_ps (a, b); }
    static F div (F a, F b) { return _mm_div_ps (a, b); }
    static F band (F a, F b) { return _mm_and_ps (a, b); }
    static F bor (F a, F b) { return _mm_or_ps (a, b); }
    static F bxor (F a, F b) { return _mm_xor_ps (a, b); }
    static F bandnot (F a, F b) { return _mm_andnot_ps (a, b); } // ~a & b
    // cmpltps is ordered, so NaN compares false. tanhLanesInRange therefore sends any block
    // holding a NaN to std::tanh.
    static F less (F a, F b) { return _mm_cmplt_ps (a, b); }
    static F greater (F a, F b) { return _mm_cmpgt_ps (a, b); }
    static bool allSet (F mask) { return _mm_movemask_ps (mask) == 0xF; }
    // Truncates toward zero, which is why the kernel adds ±0.5 first. In-range lanes give values
    // under about 22 here (15 × 1.4427 + 0.5).
    static I truncate (F x) { return _mm_cvttps_epi32 (x); }
    static F toFloat (I k) { return _mm_cvtepi32_ps (k); }
    static F asF (I k) { return _mm_castsi128_ps (k); }
    static I asI (F x) { return _mm_castps_si128 (x); }
    static I iadd (I a, I b) { return _mm_add_epi32 (a, b); }
    static I isub (I a, I b) { return _mm_sub_epi32 (a, b); }
    static I iand (I a, I b) { return _mm_and_si128 (a, b); }
    static I ior (I a, I b) { return _mm_or_si128 (a, b); }
    static I iequal (I a, I b) { return _mm_cmpeq_epi32 (a, b); }
    static I iless (I a, I b) { return _mm_cmplt_epi32 (a, b); }
    // Moves k into the float exponent field. For example, k = 3 becomes 3 << 23, and adding that
    // to y's bits multiplies y by 8.
    static I shiftToExponent (I k) { return _mm_slli_epi32 (k, 23); }
};

#include "engine/effects/LibraryTanhKernel.h"
} // namespace

// Both paths take the same float steps lane for lane, so the path chosen changes only the speed.
void libraryTanhRun (const float* in, float* out, int count)
{
    if (activeVectorPath() == VectorPath::avx2)
    {
        libraryTanhRunAvx2 (in, out, count);
        return;
    }
    tanhRunInLanes<Sse2Ops> (in, out, count);
}
