// The "Layer" voices' filters 16 or 24 voices wide on processors with
// AVX-512: sixteen lanes to a register, both channels at once. This file is
// built for AVX-512F, without fused multiply-add; lane for lane the same bits
// as the other kernels.
#include "engine/layer/LayerFilterLanes.h"
#include "engine/layer/StateVariableFilter.h"

#include <immintrin.h>

namespace
{
// A mask is a register whose lanes have all bits set or none, as on AVX2.
struct Avx512
{
    using R = __m512;
    using I = __m512i;
    static constexpr int width = 16;
    static __mmask16 bits (R mask) { return _mm512_test_epi32_mask (_mm512_castps_si512 (mask), _mm512_castps_si512 (mask)); }
    static R fromBits (__mmask16 k) { return _mm512_castsi512_ps (_mm512_maskz_mov_epi32 (k, _mm512_set1_epi32 (-1))); }
    static R set (float v) { return _mm512_set1_ps (v); }
    static R zero() { return _mm512_setzero_ps(); }
    // The lanes' rows are 32-byte aligned only.
    static R load (const float* p) { return _mm512_loadu_ps (p); }
    static R loadMask (const std::uint32_t* p) { return _mm512_castsi512_ps (_mm512_loadu_si512 (p)); }
    static void store (float* p, R v) { _mm512_storeu_ps (p, v); }
    static bool any (R mask) { return bits (mask) != 0; }
    static bool all (R mask) { return bits (mask) == 0xFFFF; }
    static R add (R a, R b) { return _mm512_add_ps (a, b); }
    static R sub (R a, R b) { return _mm512_sub_ps (a, b); }
    static R mul (R a, R b) { return _mm512_mul_ps (a, b); }
    static R div (R a, R b) { return _mm512_div_ps (a, b); }
    static R min (R a, R b) { return _mm512_min_ps (a, b); }
    static R less (R a, R b) { return fromBits (_mm512_cmp_ps_mask (a, b, _CMP_LT_OS)); }
    static R greaterOrEqual (R a, R b) { return fromBits (_mm512_cmp_ps_mask (a, b, _CMP_GE_OS)); }
    static R bitwise (R a, R b, int op)
    {
        const __m512i x = _mm512_castps_si512 (a), y = _mm512_castps_si512 (b);
        return _mm512_castsi512_ps (op == 0 ? _mm512_and_si512 (x, y) : op == 1 ? _mm512_andnot_si512 (x, y) : _mm512_or_si512 (x, y));
    }
    static R andBits (R a, R b) { return bitwise (a, b, 0); }
    static R andNotBits (R a, R b) { return bitwise (a, b, 1); }
    static R orBits (R a, R b) { return bitwise (a, b, 2); }
    // mask ? whenSet : otherwise, bit by bit.
    static R blend (R mask, R whenSet, R otherwise)
    {
        return _mm512_castsi512_ps (_mm512_ternarylogic_epi32 (_mm512_castps_si512 (mask), _mm512_castps_si512 (whenSet),
                                                               _mm512_castps_si512 (otherwise), 0xCA));
    }
    static R selectAtLeast (R a, R b, R whenSet, R otherwise)
    {
        return _mm512_mask_blend_ps (_mm512_cmp_ps_mask (a, b, _CMP_GE_OS), otherwise, whenSet);
    }
    // magnitude | (x & -0.0f), bit by bit.
    static R withSignOf (R magnitude, R x)
    {
        return _mm512_castsi512_ps (_mm512_ternarylogic_epi32 (_mm512_set1_epi32 (INT32_MIN), _mm512_castps_si512 (x),
                                                               _mm512_castps_si512 (magnitude), 0xEA));
    }
    static __m512i truncate (R v) { return _mm512_cvttps_epi32 (v); }
    static R toFloat (__m512i k) { return _mm512_cvtepi32_ps (k); }
    static R powerOfTwo (__m512i k) { return _mm512_castsi512_ps (_mm512_slli_epi32 (_mm512_add_epi32 (k, _mm512_set1_epi32 (127)), 23)); }
};

#include "engine/layer/LayerFilterKernel.h"

// Both channels of 16 or 24 voices as one row of 32 or 48 lanes: the left
// channel's lanes, then the right's, in two or three registers. The
// channels' chains of states are independent, so the processor overlaps
// them; with 24 voices no register is left half empty.
template <int voices>
struct StereoRows
{
    static_assert (voices == 16 || voices == 24);
    using Ops = Grouped<Avx512, voices / 8>;
    using R = Ops::R;

    LayerFilterLanes& lanes;

    [[gnu::always_inline]] static R join (const float* left, const float* right)
    {
        if constexpr (voices == 16)
            return { { Avx512::load (left), Avx512::load (right) } };
        else
        {
            const __m512d middle = _mm512_insertf64x4 (_mm512_castpd256_pd512 (_mm256_loadu_pd ((const double*) (left + 16))),
                                                       _mm256_loadu_pd ((const double*) right), 1);
            return { { Avx512::load (left), _mm512_castpd_ps (middle), Avx512::load (right + 8) } };
        }
    }
    [[gnu::always_inline]] static void split (R x, float* left, float* right)
    {
        if constexpr (voices == 16)
        {
            Avx512::store (left, x.v[0]);
            Avx512::store (right, x.v[1]);
        }
        else
        {
            Avx512::store (left, x.v[0]);
            const __m512d middle = _mm512_castps_pd (x.v[1]);
            _mm256_storeu_pd ((double*) (left + 16), _mm512_castpd512_pd256 (middle));
            _mm256_storeu_pd ((double*) right, _mm512_extractf64x4_pd (middle, 1));
            Avx512::store (right + 8, x.v[2]);
        }
    }

    [[gnu::always_inline]] R input (int i) const { return join (lanes.left + i * voices, lanes.right + i * voices); }
    [[gnu::always_inline]] R filtered (int i) const
    {
        const auto* row = reinterpret_cast<const float*> (lanes.filtered + i * voices);
        return join (row, row);
    }
    [[gnu::always_inline]] R dry (int i) const { return join (lanes.dryLeft + i * voices, lanes.dryRight + i * voices); }
    [[gnu::always_inline]] void storeDry (int i, R x) const { split (x, lanes.dryLeft + i * voices, lanes.dryRight + i * voices); }
    [[gnu::always_inline]] R low() const { return join (lanes.lowLeft, lanes.lowRight); }
    [[gnu::always_inline]] R band() const { return join (lanes.bandLeft, lanes.bandRight); }
    [[gnu::always_inline]] void storeStates (R low, R band) const
    {
        split (low, lanes.lowLeft, lanes.lowRight);
        split (band, lanes.bandLeft, lanes.bandRight);
    }
};

template <int voices>
void runStereo (const LayerFilterJob& job, LayerFilterLanes& lanes)
{
    LayerFilterKernel<typename StereoRows<voices>::Ops>::runRows (job, StereoRows<voices> { lanes });
}
} // namespace

bool filterLayerLanesAvx512 (const LayerFilterJob& job, LayerFilterLanes& lanes)
{
    if (lanes.width == 24)
        runStereo<24> (job, lanes);
    else if (lanes.width == 16)
        runStereo<16> (job, lanes);
    else
        return false;
    return true;
}
