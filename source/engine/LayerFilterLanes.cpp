// The "Layer" voices' filters four or eight voices wide, on the SSE2 baseline.
#include "engine/LayerFilterLanes.h"

#include <emmintrin.h>

namespace
{
// The SSE2 operation set that LayerFilterKernel is instantiated over, with four floats per
// register.
struct Sse2
{
    using R = __m128;
    using I = __m128i;
    static constexpr int width = 4;
    static R set (float v) { return _mm_set1_ps (v); }
    static R zero() { return _mm_setzero_ps(); }
    // An aligned load: the pointer must be 16-byte aligned, as must those given to loadMask and
    // store.
    static R load (const float* p) { return _mm_load_ps (p); }
    // Reinterprets four 32-bit words bit for bit as a lane mask, with no conversion.
    static R loadMask (const std::uint32_t* p) { return _mm_castsi128_ps (_mm_load_si128 (reinterpret_cast<const __m128i*> (p))); }
    static void store (float* p, R v) { _mm_store_ps (p, v); }
    // movemask collects the four sign bits. Compare masks set all bits of a true lane, so any
    // tests for a nonzero result and all tests for 0xF.
    static bool any (R mask) { return _mm_movemask_ps (mask) != 0; }
    static bool all (R mask) { return _mm_movemask_ps (mask) == 0xF; }
    static R add (R a, R b) { return _mm_add_ps (a, b); }
    static R sub (R a, R b) { return _mm_sub_ps (a, b); }
    static R mul (R a, R b) { return _mm_mul_ps (a, b); }
    static R div (R a, R b) { return _mm_div_ps (a, b); }
    static R min (R a, R b) { return _mm_min_ps (a, b); }
    // Compares yield all-ones or all-zero lanes, which the bit operations then use as selects.
    static R less (R a, R b) { return _mm_cmplt_ps (a, b); }
    static R greaterOrEqual (R a, R b) { return _mm_cmpge_ps (a, b); }
    static R andBits (R a, R b) { return _mm_and_ps (a, b); }
    // Computes (not a) and b: the mask comes first.
    static R andNotBits (R a, R b) { return _mm_andnot_ps (a, b); }
    static R orBits (R a, R b) { return _mm_or_ps (a, b); }
    // Truncates toward zero.
    static __m128i truncate (R v) { return _mm_cvttps_epi32 (v); }
    static R toFloat (__m128i k) { return _mm_cvtepi32_ps (k); }
    // Builds 2^k from the exponent field, valid while k + 127 stays within 1..254.
    static R powerOfTwo (__m128i k) { return _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (k, _mm_set1_epi32 (127)), 23)); }
};

#include "engine/LayerFilterKernel.h"
} // namespace

void filterLayerLanesSse2 (const LayerFilterJob& job, LayerFilterLanes& lanes)
{
    // A width of 8 runs the kernel grouped over two registers; any other width runs it over one.
    if (lanes.width == 8)
        LayerFilterKernel<Grouped<Sse2, 2>>::run (job, lanes);
    else
        LayerFilterKernel<Grouped<Sse2, 1>>::run (job, lanes);
}
