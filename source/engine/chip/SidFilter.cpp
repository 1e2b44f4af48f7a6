// Global multimode filter of the chip voice model.
#include "engine/chip/SidFilter.h"

#include "engine/FastTanh.h"
#include "engine/FastTanhRuns.h"
#include "engine/render/VectorPath.h"

#include <algorithm>
#include <cmath>

namespace
{
float clampTo(float x, float lo, float hi)
{
    return x < lo ? lo : std::min(x, hi);
}

// The state-variable step of one channel from its input u.
inline void stepStates(float u, float f, float q, float& low, float& band)
{
    const float high = u - low - band * q;
    band = high * f + band;
    low = band * f + low;
}
} // namespace

float sidFilterSample(const SidFilterSettings& s, float x, float& low, float& band, float& saturation)
{
    const float f = s.coefficient;
    const float q = s.damping;
    float u = 0.0f;
    if (s.model6581)
    {
        const float pre = (s.drive * 0.55f + 1.0f) * x;
        // Asymmetric soft clip: the negative half bends harder and further.
        const float g = pre >= 0.0f ? fastTanh(pre * 1.55f) * 0.64f : fastTanh(pre * 2.35f) * 0.82f;
        // A loud previous sample pulls the cutoff down, by up to 30 % at full drive.
        const float fEff = (1.0f - std::min(std::fabs(saturation), 1.0f) * (s.drive * 0.3f)) * f;
        saturation = saturation * 0.18f + g;
        u = saturation * 0.07f + g;
        stepStates(u, fEff, q, low, band);
    }
    else
    {
        // Kept so that a switch to the older model starts from this input.
        saturation = x;
        u = x * 0.9985f;
        stepStates(u, f, q, low, band);
    }

    const float high = u - low - band * q;
    float sum = 0.0f;
    int count = 0;
    if (s.lowPass)
    {
        sum += low;
        ++count;
    }
    if (s.bandPass)
    {
        sum += band;
        ++count;
    }
    if (s.highPass)
    {
        sum += high;
        ++count;
    }
    if (s.notch)
    {
        sum += low + high;
        ++count;
    }
    if (count == 0)
        return x;
    const float k = s.model6581 ? 1.35f : 0.4f;
    const float norm = count >= 2 ? 1.0f / std::sqrt(static_cast<float>(count)) : 1.0f;
    return (1.0f / (k * s.drive + 1.0f)) * sum * norm;
}

namespace
{
StereoSample processSidFilterState(float inLeft, float inRight, float coefficient, float damping, float* state,
                                   bool model6581, bool lowPass, bool bandPass, bool highPass, bool notch)
{
    SidFilterSettings s;
    s.drive = clampTo((0.72f - damping) / 0.6f, 0.0f, 1.0f);
    s.coefficient = clampTo(coefficient, 0.0008f, 0.85f);
    s.damping = clampTo(damping, 0.04f, 1.2f);
    s.model6581 = model6581;
    s.lowPass = lowPass;
    s.bandPass = bandPass;
    s.highPass = highPass;
    s.notch = notch;

    using namespace SidFilterState;
    StereoSample out;
    out.left = sidFilterSample(s, inLeft, state[lowLeft], state[bandLeft], state[saturationLeft]);
    out.right = sidFilterSample(s, inRight, state[lowRight], state[bandRight], state[saturationRight]);
    return out;
}
} // namespace

StereoSample processSidFilter(float inLeft, float inRight, float coefficient, float damping, float (&state)[6],
                              bool model6581, bool lowPass, bool bandPass, bool highPass, bool notch)
{
    return processSidFilterState(inLeft, inRight, coefficient, damping, state, model6581, lowPass, bandPass,
                                 highPass, notch);
}

StereoSample processSidFilter(float inLeft, float inRight, float coefficient, float damping,
                              std::array<float, 6>& state, bool model6581, bool lowPass, bool bandPass,
                              bool highPass, bool notch)
{
    return processSidFilterState(inLeft, inRight, coefficient, damping, state.data(), model6581, lowPass,
                                 bandPass, highPass, notch);
}

namespace
{
// The output switches of a run, decided once: how many are on and the gain
// and norm that go with that count.
struct SidFilterOutputs
{
    bool lowPass = false, bandPass = false, highPass = false, notch = false;
    int count = 0;
    float norm = 1.0f;
    float k = 0.0f;
};

// sidFilterSample's output from the channel's new states; gain is
// 1 / (k × drive + 1).
inline float selectedOutput(const SidFilterOutputs& o, float x, float u, float low, float band, float q, float gain)
{
    const float high = u - low - band * q;
    float sum = 0.0f;
    if (o.lowPass)
        sum += low;
    if (o.bandPass)
        sum += band;
    if (o.highPass)
        sum += high;
    if (o.notch)
        sum += low + high;
    if (o.count == 0)
        return x;
    return gain * sum * o.norm;
}

template <bool model6581>
void filterRun(const float* inLeft, const float* inRight, const float* coefficient, const float* damping,
               float* outLeft, float* outRight, int count, std::array<float, 6>& state, const SidFilterOutputs& o)
{
    using namespace SidFilterState;
    float lowL = state[lowLeft], bandL = state[bandLeft], satL = state[saturationLeft];
    float lowR = state[lowRight], bandR = state[bandRight], satR = state[saturationRight];

    // The settings usually stay the same from sample to sample: they are
    // worked out again only when they change.
    float drive = 0.0f, f = 0.0f, q = 0.0f, gain = 0.0f;
    float settingsCoefficient = 0.0f, settingsDamping = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        if (i == 0 || ! (coefficient[i] == settingsCoefficient && damping[i] == settingsDamping))
        {
            settingsCoefficient = coefficient[i];
            settingsDamping = damping[i];
            drive = clampTo((0.72f - damping[i]) / 0.6f, 0.0f, 1.0f);
            f = clampTo(coefficient[i], 0.0008f, 0.85f);
            q = clampTo(damping[i], 0.04f, 1.2f);
            gain = 1.0f / (o.k * drive + 1.0f);
        }
        const float xL = inLeft[i], xR = inRight[i];
        float uL, uR;
        if constexpr (model6581)
        {
            const float preL = (drive * 0.55f + 1.0f) * xL;
            const float preR = (drive * 0.55f + 1.0f) * xR;
            // Asymmetric soft clip: the negative half bends harder and further.
            float tanhL, tanhR;
            fastTanh2(preL >= 0.0f ? preL * 1.55f : preL * 2.35f, preR >= 0.0f ? preR * 1.55f : preR * 2.35f, tanhL,
                      tanhR);
            const float gL = tanhL * (preL >= 0.0f ? 0.64f : 0.82f);
            const float gR = tanhR * (preR >= 0.0f ? 0.64f : 0.82f);
            // A loud previous sample pulls the cutoff down, by up to 30 % at full drive.
            const float fEffL = (1.0f - std::min(std::fabs(satL), 1.0f) * (drive * 0.3f)) * f;
            const float fEffR = (1.0f - std::min(std::fabs(satR), 1.0f) * (drive * 0.3f)) * f;
            satL = satL * 0.18f + gL;
            satR = satR * 0.18f + gR;
            uL = satL * 0.07f + gL;
            uR = satR * 0.07f + gR;
            stepStates(uL, fEffL, q, lowL, bandL);
            stepStates(uR, fEffR, q, lowR, bandR);
        }
        else
        {
            satL = xL;
            satR = xR;
            uL = xL * 0.9985f;
            uR = xR * 0.9985f;
            stepStates(uL, f, q, lowL, bandL);
            stepStates(uR, f, q, lowR, bandR);
        }
        outLeft[i] = selectedOutput(o, xL, uL, lowL, bandL, q, gain);
        outRight[i] = selectedOutput(o, xR, uR, lowR, bandR, q, gain);
    }

    state[lowLeft] = lowL;
    state[bandLeft] = bandL;
    state[saturationLeft] = satL;
    state[lowRight] = lowR;
    state[bandRight] = bandR;
    state[saturationRight] = satR;
}
#if KORVELLE_FAST_TANH_SSE2
// The selected outputs, lane by lane, from the new states and the input u:
// gain × sum × norm, as selectedOutput with an output on.
inline __m128 selectedOutputs(const SidFilterOutputs& o, __m128 u, __m128 low, __m128 band, __m128 q, __m128 gain,
                              __m128 norm)
{
    const __m128 high = _mm_sub_ps(_mm_sub_ps(u, low), _mm_mul_ps(band, q));
    __m128 sum = _mm_setzero_ps();
    if (o.lowPass)
        sum = _mm_add_ps(sum, low);
    if (o.bandPass)
        sum = _mm_add_ps(sum, band);
    if (o.highPass)
        sum = _mm_add_ps(sum, high);
    if (o.notch)
        sum = _mm_add_ps(sum, _mm_add_ps(low, high));
    return _mm_mul_ps(_mm_mul_ps(gain, sum), norm);
}

// The older model's asymmetric soft clip of the driven input, lane by lane:
// the negative half bends harder and further.
inline __m128 softClip(__m128 pre)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 positive = _mm_cmpge_ps(pre, zero);
    const __m128 scaled = _mm_or_ps(_mm_and_ps(positive, _mm_mul_ps(pre, _mm_set1_ps(1.55f))),
                                    _mm_andnot_ps(positive, _mm_mul_ps(pre, _mm_set1_ps(2.35f))));
    const __m128 shape = _mm_or_ps(_mm_and_ps(positive, _mm_set1_ps(0.64f)),
                                   _mm_andnot_ps(positive, _mm_set1_ps(0.82f)));
    return _mm_mul_ps(fastTanh4(scaled), shape);
}

// The soft clip of both channels of samples [from, from + count) (at most
// clipRunLength), two samples to a register: it depends on the input and
// the drive alone, not on the filter's state. Left and right of each sample
// side by side in `clipped`.
constexpr int clipRunLength = 64;

void softClipRun(const float* inLeft, const float* inRight, const float* damping, int from, int count,
                 float* clipped)
{
    float lastDamping = 0.0f, preGain = 0.0f;
    bool known = false;
    const auto preGainAt = [&](int i) {
        if (!(known && damping[i] == lastDamping))
        {
            known = true;
            lastDamping = damping[i];
            const float drive = clampTo((0.72f - damping[i]) / 0.6f, 0.0f, 1.0f);
            preGain = drive * 0.55f + 1.0f;
        }
        return preGain;
    };
    for (int k = 0; k < count; k += 2)
    {
        const int i = from + k;
        const bool pair = k + 1 < count;
        const float gain0 = preGainAt(i);
        const float gain1 = pair ? preGainAt(i + 1) : gain0;
        const __m128 x = _mm_setr_ps(inLeft[i], inRight[i], pair ? inLeft[i + 1] : 0.0f, pair ? inRight[i + 1] : 0.0f);
        _mm_storeu_ps(clipped + 2 * k, softClip(_mm_mul_ps(_mm_setr_ps(gain0, gain0, gain1, gain1), x)));
    }
}

// The same run with the two channels side by side in the low lanes of one
// register: each lane takes the scalar run's operations in its order.
template <bool model6581>
void filterRunInLanes(const float* inLeft, const float* inRight, const float* coefficient, const float* damping,
                      float* outLeft, float* outRight, int count, std::array<float, 6>& state,
                      const SidFilterOutputs& o)
{
    using namespace SidFilterState;
    __m128 low = _mm_setr_ps(state[lowLeft], state[lowRight], 0.0f, 0.0f);
    __m128 band = _mm_setr_ps(state[bandLeft], state[bandRight], 0.0f, 0.0f);
    __m128 sat = _mm_setr_ps(state[saturationLeft], state[saturationRight], 0.0f, 0.0f);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));

    __m128 driveCut = zero, f = zero, q = zero, gain = zero;
    float settingsCoefficient = 0.0f, settingsDamping = 0.0f;
    alignas(16) float clipped[2 * clipRunLength + 2];
    for (int i = 0; i < count; ++i)
    {
        const int inClipRun = i % clipRunLength;
        if constexpr (model6581)
            if (inClipRun == 0)
                softClipRun(inLeft, inRight, damping, i, std::min(clipRunLength, count - i), clipped);
        if (i == 0 || !(coefficient[i] == settingsCoefficient && damping[i] == settingsDamping))
        {
            settingsCoefficient = coefficient[i];
            settingsDamping = damping[i];
            const float drive = clampTo((0.72f - damping[i]) / 0.6f, 0.0f, 1.0f);
            driveCut = _mm_set1_ps(drive * 0.3f);
            f = _mm_set1_ps(clampTo(coefficient[i], 0.0008f, 0.85f));
            q = _mm_set1_ps(clampTo(damping[i], 0.04f, 1.2f));
            gain = _mm_set1_ps(1.0f / (o.k * drive + 1.0f));
        }
        const __m128 x = _mm_setr_ps(inLeft[i], inRight[i], 0.0f, 0.0f);
        __m128 u, fEff;
        if constexpr (model6581)
        {
            // The upper lanes clip nothing: zero, as a zero input gives.
            const __m128 g =
                _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(clipped + 2 * inClipRun)));
            // A loud previous sample pulls the cutoff down, by up to 30 % at
            // full drive. (min takes 1 only where 1 < |sat|, as std::min.)
            const __m128 loud = _mm_min_ps(one, _mm_and_ps(sat, absMask));
            fEff = _mm_mul_ps(_mm_sub_ps(one, _mm_mul_ps(loud, driveCut)), f);
            sat = _mm_add_ps(_mm_mul_ps(sat, _mm_set1_ps(0.18f)), g);
            u = _mm_add_ps(_mm_mul_ps(sat, _mm_set1_ps(0.07f)), g);
        }
        else
        {
            sat = x;
            u = _mm_mul_ps(x, _mm_set1_ps(0.9985f));
            fEff = f;
        }
        const __m128 high = _mm_sub_ps(_mm_sub_ps(u, low), _mm_mul_ps(band, q));
        band = _mm_add_ps(_mm_mul_ps(high, fEff), band);
        low = _mm_add_ps(_mm_mul_ps(band, fEff), low);

        const __m128 out = o.count == 0 ? x : selectedOutputs(o, u, low, band, q, gain, _mm_set1_ps(o.norm));
        outLeft[i] = _mm_cvtss_f32(out);
        outRight[i] = _mm_cvtss_f32(_mm_shuffle_ps(out, out, _MM_SHUFFLE(1, 1, 1, 1)));
    }

    const auto lane = [](__m128 v, int k) {
        alignas(16) float values[4];
        _mm_store_ps(values, v);
        return values[k];
    };
    state[lowLeft] = lane(low, 0);
    state[lowRight] = lane(low, 1);
    state[bandLeft] = lane(band, 0);
    state[bandRight] = lane(band, 1);
    state[saturationLeft] = lane(sat, 0);
    state[saturationRight] = lane(sat, 1);
}

// A run whose settings hold throughout, in blocks of a few samples as three
// streams: the inputs' soft clip (or scaling) four samples of a channel at a
// time, the state-variable recursion with both channels side by side in the
// low lanes of a register, and the selected outputs two samples at a time.
// The recursion is one long chain of dependent operations, so the clip of the
// next block and the outputs of the last one are issued alongside it, where
// the processor has room for them. Each lane takes the scalar run's
// operations in its order.
constexpr int steadyBlock = 8;

struct SteadySettings
{
    __m128 f, q, driveCut, gain, norm, preGain;
};

// Samples [from, from + count) (count up to steadyBlock) of both channels,
// interleaved left and right: the older chip's clipped input (on the AVX2
// path eight samples of a channel at a time), or the newer chip's scaled one.
template <bool model6581>
void steadyInputs(const float* inLeft, const float* inRight, int from, int count, const SteadySettings& s,
                  float* pairs, bool avx2)
{
    alignas(16) float padLeft[steadyBlock] = {}, padRight[steadyBlock] = {};
    const float* left = inLeft + from;
    const float* right = inRight + from;
    if (count < steadyBlock)
    {
        std::copy(left, left + count, padLeft);
        std::copy(right, right + count, padRight);
        left = padLeft;
        right = padRight;
    }
    static_assert(steadyBlock == 8, "the AVX2 clip takes eight samples of each channel");
    if (model6581 && avx2)
    {
        fast_tanh_runs_avx2::asymmetricClipPairs(left, right, _mm_cvtss_f32(s.preGain), pairs);
        return;
    }
    for (int k = 0; k < steadyBlock; k += 4)
    {
        __m128 l = _mm_loadu_ps(left + k), r = _mm_loadu_ps(right + k);
        if constexpr (model6581)
        {
            l = softClip(_mm_mul_ps(s.preGain, l));
            r = softClip(_mm_mul_ps(s.preGain, r));
        }
        else
        {
            l = _mm_mul_ps(l, _mm_set1_ps(0.9985f));
            r = _mm_mul_ps(r, _mm_set1_ps(0.9985f));
        }
        _mm_store_ps(pairs + 2 * k, _mm_unpacklo_ps(l, r));
        _mm_store_ps(pairs + 2 * k + 4, _mm_unpackhi_ps(l, r));
    }
}

struct SteadyTrace
{
    alignas(16) float u[2 * steadyBlock] = {};
    alignas(16) float low[2 * steadyBlock] = {};
    alignas(16) float band[2 * steadyBlock] = {};
};

inline __m128 loadPair(const float* p)
{
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

inline void storePair(float* p, __m128 v)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v));
}

template <bool model6581>
void steadyRecursion(const float* pairs, int count, const SteadySettings& s, __m128& low, __m128& band, __m128& sat,
                     SteadyTrace& trace)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    for (int k = 0; k < count; ++k)
    {
        const __m128 in = loadPair(pairs + 2 * k);
        __m128 u, fEff;
        if constexpr (model6581)
        {
            // A loud previous sample pulls the cutoff down, by up to 30 % at
            // full drive. (min takes 1 only where 1 < |sat|, as std::min.)
            const __m128 loud = _mm_min_ps(one, _mm_and_ps(sat, absMask));
            fEff = _mm_mul_ps(_mm_sub_ps(one, _mm_mul_ps(loud, s.driveCut)), s.f);
            sat = _mm_add_ps(_mm_mul_ps(sat, _mm_set1_ps(0.18f)), in);
            u = _mm_add_ps(_mm_mul_ps(sat, _mm_set1_ps(0.07f)), in);
        }
        else
        {
            u = in;
            fEff = s.f;
        }
        const __m128 high = _mm_sub_ps(_mm_sub_ps(u, low), _mm_mul_ps(band, s.q));
        band = _mm_add_ps(_mm_mul_ps(high, fEff), band);
        low = _mm_add_ps(_mm_mul_ps(band, fEff), low);
        storePair(trace.u + 2 * k, u);
        storePair(trace.low + 2 * k, low);
        storePair(trace.band + 2 * k, band);
    }
}

// The selected outputs of samples [from, from + count) from their states.
void steadyOutputs(const SteadyTrace& trace, const float* inLeft, const float* inRight, int from, int count,
                   const SteadySettings& s, const SidFilterOutputs& o, float* outLeft, float* outRight)
{
    // With no output on, the input passes.
    if (o.count == 0)
    {
        std::copy(inLeft + from, inLeft + from + count, outLeft + from);
        std::copy(inRight + from, inRight + from + count, outRight + from);
        return;
    }
    const auto twoSamples = [&](int k) {
        return selectedOutputs(o, _mm_load_ps(trace.u + 2 * k), _mm_load_ps(trace.low + 2 * k),
                               _mm_load_ps(trace.band + 2 * k), s.q, s.gain, s.norm);
    };
    alignas(16) float left[steadyBlock], right[steadyBlock];
    const bool whole = count == steadyBlock;
    for (int k = 0; k < steadyBlock; k += 4)
    {
        const __m128 first = twoSamples(k), second = twoSamples(k + 2);
        const __m128 l = _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 r = _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1));
        if (whole)
        {
            _mm_storeu_ps(outLeft + from + k, l);
            _mm_storeu_ps(outRight + from + k, r);
        }
        else
        {
            _mm_store_ps(left + k, l);
            _mm_store_ps(right + k, r);
        }
    }
    if (!whole)
    {
        std::copy(left, left + count, outLeft + from);
        std::copy(right, right + count, outRight + from);
    }
}

template <bool model6581>
void filterSteadyRun(const float* inLeft, const float* inRight, float coefficient, float damping, float* outLeft,
                     float* outRight, int count, std::array<float, 6>& state, const SidFilterOutputs& o)
{
    if (count <= 0)
        return;
    const float drive = clampTo((0.72f - damping) / 0.6f, 0.0f, 1.0f);
    SteadySettings s;
    s.f = _mm_set1_ps(clampTo(coefficient, 0.0008f, 0.85f));
    s.q = _mm_set1_ps(clampTo(damping, 0.04f, 1.2f));
    s.driveCut = _mm_set1_ps(drive * 0.3f);
    s.gain = _mm_set1_ps(1.0f / (o.k * drive + 1.0f));
    s.norm = _mm_set1_ps(o.norm);
    s.preGain = _mm_set1_ps(drive * 0.55f + 1.0f);

    using namespace SidFilterState;
    __m128 low = _mm_setr_ps(state[lowLeft], state[lowRight], 0.0f, 0.0f);
    __m128 band = _mm_setr_ps(state[bandLeft], state[bandRight], 0.0f, 0.0f);
    __m128 sat = _mm_setr_ps(state[saturationLeft], state[saturationRight], 0.0f, 0.0f);

    alignas(16) float pairs[2][2 * steadyBlock];
    SteadyTrace trace[2];
    const int blocks = (count + steadyBlock - 1) / steadyBlock;
    const auto length = [&](int b) { return std::min(steadyBlock, count - b * steadyBlock); };
    const bool avx2 = activeVectorPath() == VectorPath::avx2;
    steadyInputs<model6581>(inLeft, inRight, 0, length(0), s, pairs[0], avx2);
    for (int b = 0; b < blocks; ++b)
    {
        steadyRecursion<model6581>(pairs[b & 1], length(b), s, low, band, sat, trace[b & 1]);
        if (b > 0)
            steadyOutputs(trace[(b - 1) & 1], inLeft, inRight, (b - 1) * steadyBlock, steadyBlock, s, o, outLeft,
                          outRight);
        if (b + 1 < blocks)
            steadyInputs<model6581>(inLeft, inRight, (b + 1) * steadyBlock, length(b + 1), s, pairs[(b + 1) & 1],
                                    avx2);
    }
    steadyOutputs(trace[(blocks - 1) & 1], inLeft, inRight, (blocks - 1) * steadyBlock, length(blocks - 1), s, o,
                  outLeft, outRight);

    alignas(16) float lanes[4];
    _mm_store_ps(lanes, low);
    state[lowLeft] = lanes[0];
    state[lowRight] = lanes[1];
    _mm_store_ps(lanes, band);
    state[bandLeft] = lanes[0];
    state[bandRight] = lanes[1];
    if constexpr (model6581)
    {
        _mm_store_ps(lanes, sat);
        state[saturationLeft] = lanes[0];
        state[saturationRight] = lanes[1];
    }
    else
    {
        // Kept so that a switch to the older model starts from this input.
        state[saturationLeft] = inLeft[count - 1];
        state[saturationRight] = inRight[count - 1];
    }
}
#endif

} // namespace

void processSidFilterRun(const float* inLeft, const float* inRight, const float* coefficient, const float* damping,
                         float* outLeft, float* outRight, int count, std::array<float, 6>& state, bool model6581,
                         bool lowPass, bool bandPass, bool highPass, bool notch)
{
    SidFilterOutputs o;
    o.lowPass = lowPass;
    o.bandPass = bandPass;
    o.highPass = highPass;
    o.notch = notch;
    o.count = (lowPass ? 1 : 0) + (bandPass ? 1 : 0) + (highPass ? 1 : 0) + (notch ? 1 : 0);
    o.norm = o.count >= 2 ? 1.0f / std::sqrt(static_cast<float>(o.count)) : 1.0f;
    o.k = model6581 ? 1.35f : 0.4f;
#if KORVELLE_FAST_TANH_SSE2
    // Settings equal (as the per-sample comparison takes them) to the first
    // sample's on every sample: the run never works them out again.
    bool steady = count > 0;
    if (steady)
    {
        const __m128 firstCoefficient = _mm_set1_ps(coefficient[0]), firstDamping = _mm_set1_ps(damping[0]);
        int i = 1;
        for (; i + 4 <= count && steady; i += 4)
            steady = _mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(_mm_loadu_ps(coefficient + i), firstCoefficient),
                                                _mm_cmpeq_ps(_mm_loadu_ps(damping + i), firstDamping)))
                     == 0xF;
        for (; i < count && steady; ++i)
            steady = coefficient[i] == coefficient[0] && damping[i] == damping[0];
    }
    if (steady)
    {
        const auto run = model6581 ? &filterSteadyRun<true> : &filterSteadyRun<false>;
        run(inLeft, inRight, coefficient[0], damping[0], outLeft, outRight, count, state, o);
        return;
    }
    const auto run = model6581 ? &filterRunInLanes<true> : &filterRunInLanes<false>;
    run(inLeft, inRight, coefficient, damping, outLeft, outRight, count, state, o);
#else
    if (model6581)
        filterRun<true>(inLeft, inRight, coefficient, damping, outLeft, outRight, count, state, o);
    else
        filterRun<false>(inLeft, inRight, coefficient, damping, outLeft, outRight, count, state, o);
#endif
}
