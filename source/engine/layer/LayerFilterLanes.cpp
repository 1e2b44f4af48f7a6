// The "Layer" voices' filters four or eight voices wide, on the SSE2 baseline.
#include "engine/layer/LayerFilterLanes.h"
#include "engine/layer/StateVariableFilter.h"

#include <emmintrin.h>

namespace
{
// The operations the shared kernel is written against, four float lanes to a register; a mask is a
// register whose lanes have all bits set or none.
struct Sse2
{
    using R = __m128;
    using I = __m128i;
    static constexpr int width = 4;
    static R set (float v) { return _mm_set1_ps (v); }
    static R zero() { return _mm_setzero_ps(); }
    static R load (const float* p) { return _mm_load_ps (p); }
    static R loadMask (const std::uint32_t* p) { return _mm_castsi128_ps (_mm_load_si128 (reinterpret_cast<const __m128i*> (p))); }
    static void store (float* p, R v) { _mm_store_ps (p, v); }
    static bool any (R mask) { return _mm_movemask_ps (mask) != 0; }
    static bool all (R mask) { return _mm_movemask_ps (mask) == 0xF; }
    static R add (R a, R b) { return _mm_add_ps (a, b); }
    static R sub (R a, R b) { return _mm_sub_ps (a, b); }
    static R mul (R a, R b) { return _mm_mul_ps (a, b); }
    static R div (R a, R b) { return _mm_div_ps (a, b); }
    static R min (R a, R b) { return _mm_min_ps (a, b); }
    static R less (R a, R b) { return _mm_cmplt_ps (a, b); }
    static R greaterOrEqual (R a, R b) { return _mm_cmpge_ps (a, b); }
    static R andBits (R a, R b) { return _mm_and_ps (a, b); }
    static R andNotBits (R a, R b) { return _mm_andnot_ps (a, b); }
    static R orBits (R a, R b) { return _mm_or_ps (a, b); }
    static __m128i truncate (R v) { return _mm_cvttps_epi32 (v); }
    static R toFloat (__m128i k) { return _mm_cvtepi32_ps (k); }
    // Builds 2^k by putting k + 127 in the exponent field, so it holds only for k from -126 to
    // 127; k = 3 gives 130 << 23, the bits of 8.0f.
    static R powerOfTwo (__m128i k) { return _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (k, _mm_set1_epi32 (127)), 23)); }
};

#include "engine/layer/LayerFilterKernel.h"
} // namespace

// Lanes are one wide here, so sample i sits at index i and the voice's state sits in element 0 of
// each state array.
void filterOneLayerVoice (const LayerFilterJob& job, LayerFilterLanes& lanes)
{
    using Kernel = LayerFilterKernel<Sse2>;
    // Lanes 0 and 1 hold the left and right channel; the other two are idle.
    __m128 low = _mm_setr_ps (lanes.lowLeft[0], lanes.lowRight[0], 0.0f, 0.0f);
    __m128 band = _mm_setr_ps (lanes.bandLeft[0], lanes.bandRight[0], 0.0f, 0.0f);
    for (int i = 0; i < job.count; ++i)
    {
        // Unfiltered samples keep their dry values, and the state does not advance on them.
        if (lanes.filtered[i] == 0)
            continue;
        const __m128 x = _mm_setr_ps (lanes.left[i], lanes.right[i], 0.0f, 0.0f);
        // Four filter types by two channels; zeroed so that types past typeCount feed tanh a
        // defined 0.
        alignas (16) float driven[8] {}; // left and right of each filter type in turn
        for (int c = 0; c < job.typeCount; ++c)
        {
            const __m128 coefficient = _mm_set1_ps (job.coefficient[c][i]);
            const __m128 damping = _mm_set1_ps (job.damping[c][i]);
            // One state-variable step: high is the input less low and the damped band, band
            // integrates high, and low integrates the new band.
            const __m128 high = _mm_sub_ps (_mm_sub_ps (x, low), _mm_mul_ps (band, damping));
            const __m128 nextBand = _mm_add_ps (_mm_mul_ps (high, coefficient), band);
            const __m128 nextLow = _mm_add_ps (_mm_mul_ps (nextBand, coefficient), low);

            // Both channels' low and band states in one register.
            __m128 states = _mm_movelh_ps (nextLow, nextBand);
            if (job.saturate) // within -0.99..0.99 (or NaN): the state limits leave them
                states = _mm_mul_ps (Kernel::tanh (_mm_mul_ps (states, _mm_set1_ps (1.01f))), _mm_set1_ps (0.99f));
            else
                states = Kernel::clampState (_mm_mul_ps (states, _mm_set1_ps (0.9985f)));
            // After the movelh, lanes 2 and 3 of low hold band values, but only lanes 0 and 1 are
            // ever stored or summed.
            low = states;
            band = _mm_movehl_ps (states, states);

            const __m128 out = Kernel::output (job.types[c], high, low, band);
            // storel_pi writes just lanes 0 and 1, the driven left and right outputs of type c, at
            // driven[2c].
            _mm_storel_pi (reinterpret_cast<__m64*> (driven + 2 * c), _mm_mul_ps (out, _mm_set1_ps (job.drive[c])));
        }

        // The shaped outputs summed in filter order.
        alignas (16) float shaped[8];
        _mm_store_ps (shaped, Kernel::tanh (_mm_load_ps (driven)));
        _mm_store_ps (shaped + 4, Kernel::tanh (_mm_load_ps (driven + 4)));
        float sumLeft = 0.0f, sumRight = 0.0f;
        for (int c = 0; c < job.typeCount; ++c)
        {
            sumLeft += shaped[2 * c];
            sumRight += shaped[2 * c + 1];
        }
        // The mean of the shaped outputs; with two types the sum is halved.
        lanes.dryLeft[i] = sumLeft / (float) job.typeCount;
        lanes.dryRight[i] = sumRight / (float) job.typeCount;
    }
    // Only lanes 0 and 1 go back to element 0 of the state arrays, for the next chunk.
    alignas (16) float lowLanes[4], bandLanes[4];
    _mm_store_ps (lowLanes, low);
    _mm_store_ps (bandLanes, band);
    lanes.lowLeft[0] = lowLanes[0];
    lanes.lowRight[0] = lowLanes[1];
    lanes.bandLeft[0] = bandLanes[0];
    lanes.bandRight[0] = bandLanes[1];
}

void filterLayerLanesSse2 (const LayerFilterJob& job, LayerFilterLanes& lanes)
{
    // Eight lanes take two registers; any other width runs one register of four lanes.
    if (lanes.width == 8)
        LayerFilterKernel<Grouped<Sse2, 2>>::run (job, lanes);
    else
        LayerFilterKernel<Grouped<Sse2, 1>>::run (job, lanes);
}
