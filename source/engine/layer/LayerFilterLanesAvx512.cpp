// The "Layer" voices' filters 16 or 24 voices wide on processors with
// AVX-512: sixteen lanes to a register, and for 24 voices a register of
// sixteen beside one of eight, so that each operation covers twice the
// voices of an AVX2 one. This file is built for AVX-512F, without fused
// multiply-add; lane for lane the same bits as the other kernels.
#include "engine/layer/LayerFilterLanes.h"
#include "engine/layer/StateVariableFilter.h"

#include <immintrin.h>

namespace
{
#include "engine/layer/LayerFilterAvx2Ops.h"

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
    static __m512i truncate (R v) { return _mm512_cvttps_epi32 (v); }
    static R toFloat (__m512i k) { return _mm512_cvtepi32_ps (k); }
    static R powerOfTwo (__m512i k) { return _mm512_castsi512_ps (_mm512_slli_epi32 (_mm512_add_epi32 (k, _mm512_set1_epi32 (127)), 23)); }
};

// A register of A's lanes followed by one of B's, as one register.
template <typename A, typename B>
struct Joined
{
    struct R
    {
        typename A::R a;
        typename B::R b;
    };
    struct I
    {
        typename A::I a;
        typename B::I b;
    };
    static constexpr int width = A::width + B::width;

    [[gnu::always_inline]] static R set (float x) { return { A::set (x), B::set (x) }; }
    [[gnu::always_inline]] static R zero() { return { A::zero(), B::zero() }; }
    [[gnu::always_inline]] static R load (const float* p) { return { A::load (p), B::load (p + A::width) }; }
    [[gnu::always_inline]] static R loadMask (const std::uint32_t* p) { return { A::loadMask (p), B::loadMask (p + A::width) }; }
    [[gnu::always_inline]] static void store (float* p, R x)
    {
        A::store (p, x.a);
        B::store (p + A::width, x.b);
    }
    [[gnu::always_inline]] static bool any (R mask) { return A::any (mask.a) || B::any (mask.b); }
    [[gnu::always_inline]] static bool all (R mask) { return A::all (mask.a) && B::all (mask.b); }
    [[gnu::always_inline]] static R add (R x, R y) { return { A::add (x.a, y.a), B::add (x.b, y.b) }; }
    [[gnu::always_inline]] static R sub (R x, R y) { return { A::sub (x.a, y.a), B::sub (x.b, y.b) }; }
    [[gnu::always_inline]] static R mul (R x, R y) { return { A::mul (x.a, y.a), B::mul (x.b, y.b) }; }
    [[gnu::always_inline]] static R div (R x, R y) { return { A::div (x.a, y.a), B::div (x.b, y.b) }; }
    [[gnu::always_inline]] static R min (R x, R y) { return { A::min (x.a, y.a), B::min (x.b, y.b) }; }
    [[gnu::always_inline]] static R less (R x, R y) { return { A::less (x.a, y.a), B::less (x.b, y.b) }; }
    [[gnu::always_inline]] static R greaterOrEqual (R x, R y) { return { A::greaterOrEqual (x.a, y.a), B::greaterOrEqual (x.b, y.b) }; }
    [[gnu::always_inline]] static R andBits (R x, R y) { return { A::andBits (x.a, y.a), B::andBits (x.b, y.b) }; }
    [[gnu::always_inline]] static R andNotBits (R x, R y) { return { A::andNotBits (x.a, y.a), B::andNotBits (x.b, y.b) }; }
    [[gnu::always_inline]] static R orBits (R x, R y) { return { A::orBits (x.a, y.a), B::orBits (x.b, y.b) }; }
    [[gnu::always_inline]] static R blend (R mask, R whenSet, R otherwise)
    {
        return { A::blend (mask.a, whenSet.a, otherwise.a), B::blend (mask.b, whenSet.b, otherwise.b) };
    }
    [[gnu::always_inline]] static I truncate (R x) { return { A::truncate (x.a), B::truncate (x.b) }; }
    [[gnu::always_inline]] static R toFloat (I k) { return { A::toFloat (k.a), B::toFloat (k.b) }; }
    [[gnu::always_inline]] static R powerOfTwo (I k) { return { A::powerOfTwo (k.a), B::powerOfTwo (k.b) }; }
};

#include "engine/layer/LayerFilterKernel.h"
} // namespace

bool filterLayerLanesAvx512 (const LayerFilterJob& job, LayerFilterLanes& lanes)
{
    if (lanes.width == 24)
        LayerFilterKernel<Joined<Avx512, Avx2>>::run (job, lanes);
    else if (lanes.width == 16)
        LayerFilterKernel<Grouped<Avx512, 1>>::run (job, lanes);
    else
        return false;
    return true;
}
