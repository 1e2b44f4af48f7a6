// The bodies of the chip voice loops (ChipVoiceLoops.h), included by the one
// file of each vector path and nothing else: everything here has internal
// linkage, so each path keeps its own copy (engine/render/VectorPath.h
// explains why). Each lane of the vector types does what one sample of the
// scalar oscillator and mix do, in the same order. Only intrinsics and
// plain-data headers may be included here.
#pragma once

#include "engine/chip/ChipVoiceLoops.h"

#include <cstdint>
#include <cstring>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace
{
// Eight lanes with AVX2, four with SSE2.
#if defined(__AVX2__)
constexpr int lanes = 8;
#else
constexpr int lanes = 4;
#endif
typedef std::uint32_t U32xN __attribute__ ((vector_size (4 * lanes)));
typedef std::int32_t I32xN __attribute__ ((vector_size (4 * lanes)));
typedef float FxN __attribute__ ((vector_size (4 * lanes)));

template <typename Vector, typename T>
inline Vector load (const T* p)
{
    Vector v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

template <typename Vector, typename T>
inline void store (T* p, Vector v)
{
    std::memcpy (p, &v, sizeof v);
}

// The combined 12-bit value of one sample, as renderSidOscillator forms it
// before thinning.
template <bool pulse, bool saw, bool triangle, bool ring>
inline std::uint32_t combinedBits (std::uint32_t a, int pulseWidth12, std::uint32_t ringSource)
{
    const std::uint32_t index = (a >> 12) & 0xFFFu;
    std::uint32_t v = 0xFFFu;
    if constexpr (pulse)
        v = static_cast<int> (index) >= pulseWidth12 ? 0xFFFu : 0u;
    if constexpr (saw)
        v &= index;
    if constexpr (triangle)
    {
        const bool fold = ((ring ? ringSource : a) & 0x800000u) != 0;
        v &= ((fold ? (a ^ 0x7FFFFFu) : a) >> 11) & 0xFFEu;
    }
    return v;
}

template <bool pulse, bool saw, bool triangle, bool ring>
inline U32xN combinedBits (U32xN a, I32xN pulseWidth12, U32xN ringSource)
{
    const U32xN index = (a >> 12) & 0xFFFu;
    U32xN v = index * 0u + 0xFFFu;
    if constexpr (pulse)
        v = reinterpret_cast<U32xN> (reinterpret_cast<I32xN> (index) >= pulseWidth12) & 0xFFFu;
    if constexpr (saw)
        v &= index;
    if constexpr (triangle)
    {
        const U32xN fold = ((ring ? ringSource : a) >> 23) & 1u; // 1 or 0
        v &= ((a ^ ((0u - fold) & 0x7FFFFFu)) >> 11) & 0xFFEu;
    }
    return v;
}

#if defined(__AVX2__)
// The gathers are written out: a gather keeps the lanes its mask leaves out,
// so it waits for the last writer of its destination, and seeing a full
// mask the compiler gathers into whatever register is free, often the one
// the gather of the step before wrote, which chains the steps of a loop one
// after the other. Here each gather starts from a register just cleared.
// `size` entries of the table may be read.
template <int size>
[[gnu::always_inline]] inline __m256 gatherFloats (const float* table, __m256i index)
{
    __m256 out, mask;
    asm ("vpcmpeqd %[mask], %[mask], %[mask]\n\t"
         "vxorps %[out], %[out], %[out]\n\t"
         "vgatherdps %[mask], (%[table], %[index], 4), %[out]"
         : [out] "=&x"(out), [mask] "=&x"(mask)
         : [table] "r"(table), [index] "x"(index), "m"(*reinterpret_cast<const float (*)[size]> (table)));
    return out;
}

// Entries of a table of `size` 16-bit values (the two bytes after an entry
// are read with it).
template <int size>
[[gnu::always_inline]] inline __m256i gatherWords (const std::uint16_t* table, __m256i index)
{
    __m256i out, mask;
    asm ("vpcmpeqd %[mask], %[mask], %[mask]\n\t"
         "vpxor %[out], %[out], %[out]\n\t"
         "vpgatherdd %[mask], (%[table], %[index], 2), %[out]"
         : [out] "=&x"(out), [mask] "=&x"(mask)
         : [table] "r"(table), [index] "x"(index), "m"(*reinterpret_cast<const std::uint16_t (*)[size]> (table)));
    return _mm256_and_si256 (out, _mm256_set1_epi32 (0xFFFF));
}
#endif

// `lanes` entries of a float table.
template <int size>
[[gnu::always_inline]] inline FxN lookUp (const float* table, U32xN index)
{
#if defined(__AVX2__)
    __m256i i;
    std::memcpy (&i, &index, sizeof i);
    const __m256 v = gatherFloats<size> (table, i);
    FxN out;
    std::memcpy (&out, &v, sizeof out);
    return out;
#else
    FxN out;
    for (int k = 0; k < lanes; ++k)
        out[k] = table[index[k]];
    return out;
#endif
}

// Lane by lane `a` where `mask` is set, else `b`.
inline FxN select (I32xN mask, FxN a, FxN b)
{
    return reinterpret_cast<FxN> ((reinterpret_cast<I32xN> (a) & mask) | (reinterpret_cast<I32xN> (b) & ~mask));
}

// The converter's table and what is read of it beside the samples.
struct WaveformTables
{
    const float* dac;
    const std::uint16_t* thin;
    FxN pulseHigh, pulseLow; // the pulse alone has two values only: the converter's ends
};

inline WaveformTables waveformTables (const float* dac, const std::uint16_t* thin)
{
    return { dac, thin, FxN {} + dac[0xFFF] * 0.5f, FxN {} + dac[0] * 0.5f };
}

// The samples of `lanes` phases (bits above 23 are not read), as renderSidOscillator
// gives them: the combined value, thinned when a table is given, through the
// converter, times 0.5.
template <bool pulse, bool saw, bool triangle, bool ring, bool thinned>
[[gnu::always_inline]] inline FxN waveformLanes (U32xN a, I32xN pulseWidth12, U32xN ringSource, const WaveformTables& t)
{
    U32xN v = combinedBits<pulse, saw, triangle, ring> (a, pulseWidth12, ringSource);
    if constexpr (pulse && ! saw && ! triangle)
        return select (reinterpret_cast<I32xN> (v) != 0, t.pulseHigh, t.pulseLow);
    if constexpr (thinned)
    {
#if defined(__AVX2__)
        __m256i index;
        std::memcpy (&index, &v, sizeof index);
        index = gatherWords<4097> (t.thin, index);
        std::memcpy (&v, &index, sizeof v);
#else
        for (int k = 0; k < lanes; ++k)
            v[k] = t.thin[v[k]];
#endif
    }
    return lookUp<4096> (t.dac, v) * 0.5f;
}

template <bool pulse, bool saw, bool triangle, bool ring, bool thinned>
inline float waveformSample (std::uint32_t a, int pulseWidth12, std::uint32_t ringSource, const float* dac,
                             const std::uint16_t* thin)
{
    const std::uint32_t v = combinedBits<pulse, saw, triangle, ring> (a, pulseWidth12, ringSource);
    return dac[thinned ? thin[v] : v] * 0.5f;
}

template <bool pulse, bool saw, bool triangle, bool ring, bool thinned>
void waveformRun (const ChipWaveformRun& run, float* __restrict samples)
{
    const std::uint32_t* const phase = run.phase;
    const std::uint32_t* const ringSourcePhase = run.ringSourcePhase;
    const int* const pulseWidth12 = run.pulseWidth12;
    const float* const dac = run.dac;
    const std::uint16_t* const thin = run.thin;
    const WaveformTables tables = waveformTables (dac, thin);
    const int count = run.count;

    int i = 0;
    for (; i + lanes <= count; i += lanes)
    {
        U32xN source {};
        I32xN width {};
        if constexpr (triangle && ring)
            source = load<U32xN> (ringSourcePhase + i);
        if constexpr (pulse)
            width = load<I32xN> (pulseWidth12 + i);
        store (samples + i,
               waveformLanes<pulse, saw, triangle, ring, thinned> (load<U32xN> (phase + i), width, source, tables));
    }
    for (; i < count; ++i)
        samples[i] = waveformSample<pulse, saw, triangle, ring, thinned> (
            phase[i], pulse ? pulseWidth12[i] : 0, (triangle && ring) ? ringSourcePhase[i] : 0u, dac, thin);
}

// Calls f.template operator()<pulse, saw, triangle, ring, thinned>() for the
// switches of a run with at least one of the three waveforms (ring counts
// only with the triangle, thinning only for two or more waveforms); false
// when none is on.
template <bool pulse, bool saw, bool triangle, typename F>
void withRingAndThinning (bool ring, bool thin, F& f)
{
    constexpr bool combined = (pulse ? 1 : 0) + (saw ? 1 : 0) + (triangle ? 1 : 0) >= 2;
    if (triangle && ring)
    {
        if (combined && thin)
            f.template operator()<pulse, saw, triangle, triangle, combined>();
        else
            f.template operator()<pulse, saw, triangle, triangle, false>();
    }
    else
    {
        if (combined && thin)
            f.template operator()<pulse, saw, triangle, false, combined>();
        else
            f.template operator()<pulse, saw, triangle, false, false>();
    }
}

template <typename F>
bool withWaveformSwitches (bool pulse, bool saw, bool triangle, bool ring, bool thin, F&& f)
{
    switch ((pulse ? 1 : 0) | (saw ? 2 : 0) | (triangle ? 4 : 0))
    {
        case 1: withRingAndThinning<true, false, false> (ring, thin, f); return true;
        case 2: withRingAndThinning<false, true, false> (ring, thin, f); return true;
        case 3: withRingAndThinning<true, true, false> (ring, thin, f); return true;
        case 4: withRingAndThinning<false, false, true> (ring, thin, f); return true;
        case 5: withRingAndThinning<true, false, true> (ring, thin, f); return true;
        case 6: withRingAndThinning<false, true, true> (ring, thin, f); return true;
        case 7: withRingAndThinning<true, true, true> (ring, thin, f); return true;
        default: return false;
    }
}

void waveformRunBody (const ChipWaveformRun& run, float* samples)
{
    const bool any = withWaveformSwitches (run.pulse, run.saw, run.triangle, run.ring, run.thin != nullptr,
                                           [&]<bool pulse, bool saw, bool triangle, bool ring, bool thinned>() {
                                               waveformRun<pulse, saw, triangle, ring, thinned> (run, samples);
                                           });
    if (! any)
        for (int i = 0; i < run.count; ++i)
            samples[i] = 0.0f;
}

void phaseRunBody (std::uint32_t* __restrict phase, int count, std::uint32_t before, std::uint32_t increment)
{
    // The sums run unmasked: masking once after many additions keeps the
    // same 24 bits as masking after each.
    U32xN sum;
    for (int k = 0; k < lanes; ++k)
        sum[k] = before + static_cast<std::uint32_t> (k + 1) * increment;
    const std::uint32_t stride = static_cast<std::uint32_t> (lanes) * increment;
    int i = 0;
    for (; i + lanes <= count; i += lanes)
    {
        const U32xN masked = sum & 0xFFFFFFu;
        std::memcpy (phase + i, &masked, sizeof masked);
        sum += stride;
    }
    for (int k = 0; i < count; ++i, ++k)
        phase[i] = sum[k] & 0xFFFFFFu;
}

// The register stepped once, as the chip steps it; a register that would
// clear is set again.
inline void clockNoiseOnce (std::uint32_t& r)
{
    const std::uint32_t bit = ((r >> 22) ^ (r >> 17)) & 1u;
    r = ((r & 0x3FFFFFu) << 1) | bit;
    if (r == 0)
        r = 0x7FFFFFu;
}

// What noise alone plays for a register: its output bits through the
// converter, times 0.5.
struct NoiseHeard
{
    const float* dac;
    const std::uint16_t* const* outputBytes; // by register byte, low to high

    float operator() (std::uint32_t r) const
    {
        return dac[(outputBytes[0][r & 0xFFu] | outputBytes[1][(r >> 8) & 0xFFu] | outputBytes[2][(r >> 16) & 0xFFu])
                   & 0xFFFu]
               * 0.5f;
    }
};

// The sample before the run's first clock edge; a cleared register is set
// first, as the clock sets it.
inline float firstNoiseSample (std::uint32_t& reg, const NoiseHeard& heard)
{
    if ((reg & 0x7FFFFFu) == 0)
        reg = 0x7FFFFFu;
    return heard (reg);
}

void noiseRunBody (const ChipNoiseRun& run, std::uint32_t& noiseRegister, float* __restrict samples)
{
    const int count = run.count;
    if (count <= 0)
        return;
    const NoiseHeard heard { run.dac, run.noiseOutputBytes };
    std::uint32_t reg = noiseRegister;
    float sample = firstNoiseSample (reg, heard);

    // The clock's rising edges, shifted by half their period, fall on the
    // multiples of 2^20: the edges a step crosses are the multiples it
    // passes (the 24-bit wrap is one of them).
    const std::uint32_t increment = run.increment;
    const std::uint32_t start = run.phaseBefore + 0x80000u;
    U32xN shifted;
    for (int k = 0; k < lanes; ++k)
        shifted[k] = start + static_cast<std::uint32_t> (k + 1) * increment;
    const std::uint32_t stride = static_cast<std::uint32_t> (lanes) * increment;
    std::uint32_t edgesBefore = start >> 20;

    for (int i = 0; i < count; i += lanes)
    {
        const U32xN edges = shifted >> 20;
        shifted += stride;
        const int n = count - i < lanes ? count - i : lanes;
        if (edges[lanes - 1] == edgesBefore)
        {
            // No edge in these samples.
            for (int k = 0; k < n; ++k)
                samples[i + k] = sample;
            continue;
        }
        for (int k = 0; k < n; ++k)
        {
            for (std::uint32_t e = edgesBefore; e != edges[k]; ++e)
                clockNoiseOnce (reg);
            if (edges[k] != edgesBefore)
                sample = heard (reg);
            edgesBefore = edges[k];
            samples[i + k] = sample;
        }
        edgesBefore = edges[lanes - 1];
    }
    noiseRegister = reg;
}

// The runs as restrict-qualified parameters, which is what lets the compiler
// work them several samples at a time.
[[gnu::noinline]] void mixOscillatorLoop (const ChipOscillatorMixRun& run, const float* __restrict samples,
                                          const float* __restrict levels, const float* __restrict panLeft,
                                          const float* __restrict panRight, const bool* __restrict strobePasses,
                                          float* __restrict left, float* __restrict right, float* __restrict scope)
{
    const float volume = run.volume, velocityGain = run.velocityGain;
    const int from = run.from, to = run.to;

    if (run.enabled && run.alive && run.alwaysSounds)
    {
        // Sounding on every sample: one straight run.
        int i = from;
        for (; i + lanes <= to; i += lanes)
        {
            const FxN sample = load<FxN> (samples + i) * volume;
            const FxN level = load<FxN> (levels + i);
            const FxN outLeft = sample * load<FxN> (panLeft + i) * level * velocityGain;
            const FxN outRight = sample * load<FxN> (panRight + i) * level * velocityGain;
            store (left + i, load<FxN> (left + i) + outLeft);
            store (right + i, load<FxN> (right + i) + outRight);
            store (scope + i, load<FxN> (scope + i) + outLeft);
        }
        for (; i < to; ++i)
        {
            const float l = samples[i] * volume * panLeft[i];
            const float r = samples[i] * volume * panRight[i];
            const float outLeft = l * levels[i] * velocityGain;
            const float outRight = r * levels[i] * velocityGain;
            left[i] += outLeft;
            right[i] += outRight;
            scope[i] += outLeft;
        }
        return;
    }

    const bool enabled = run.enabled, alive = run.alive;
    for (int i = from; i < to; ++i)
    {
        const bool sounds = enabled && (alive || levels[i] > 0.0001f) && strobePasses[i];
        const float l = sounds ? samples[i] * volume * panLeft[i] : 0.0f;
        const float r = sounds ? samples[i] * volume * panRight[i] : 0.0f;
        const float outLeft = l * levels[i] * velocityGain;
        const float outRight = r * levels[i] * velocityGain;
        left[i] += outLeft;
        right[i] += outRight;
        scope[i] += outLeft;
    }
}

void mixOscillatorBody (const ChipOscillatorMixRun& run)
{
    mixOscillatorLoop (run, run.samples, run.levels, run.panLeft, run.panRight, run.strobePasses, run.left, run.right,
                       run.scope);
}

template <bool levelsHeld>
[[gnu::noinline]] void mixThreeOscillatorsLoop (
    const ChipThreeOscillatorMixRun& run, const float* __restrict samples0, const float* __restrict samples1,
    const float* __restrict samples2, const float* __restrict levels0, const float* __restrict levels1,
    const float* __restrict levels2, const float* __restrict panLeft0, const float* __restrict panLeft1,
    const float* __restrict panLeft2, const float* __restrict panRight0, const float* __restrict panRight1,
    const float* __restrict panRight2, float* __restrict left, float* __restrict right, float* __restrict scope0,
    float* __restrict scope1, float* __restrict scope2)
{
    const float volume0 = run.volume[0], volume1 = run.volume[1], volume2 = run.volume[2];
    const float velocityGain = run.velocityGain;
    const float heldLevel0 = run.heldLevel[0], heldLevel1 = run.heldLevel[1], heldLevel2 = run.heldLevel[2];
    const int from = run.from, to = run.to;

    int i = from;
    for (; i + lanes <= to; i += lanes)
    {
        const FxN s0 = load<FxN> (samples0 + i) * volume0;
        const FxN s1 = load<FxN> (samples1 + i) * volume1;
        const FxN s2 = load<FxN> (samples2 + i) * volume2;
        const FxN l0 = levelsHeld ? FxN {} + heldLevel0 : load<FxN> (levels0 + i);
        const FxN l1 = levelsHeld ? FxN {} + heldLevel1 : load<FxN> (levels1 + i);
        const FxN l2 = levelsHeld ? FxN {} + heldLevel2 : load<FxN> (levels2 + i);
        const FxN outLeft0 = s0 * load<FxN> (panLeft0 + i) * l0 * velocityGain;
        const FxN outRight0 = s0 * load<FxN> (panRight0 + i) * l0 * velocityGain;
        const FxN outLeft1 = s1 * load<FxN> (panLeft1 + i) * l1 * velocityGain;
        const FxN outRight1 = s1 * load<FxN> (panRight1 + i) * l1 * velocityGain;
        const FxN outLeft2 = s2 * load<FxN> (panLeft2 + i) * l2 * velocityGain;
        const FxN outRight2 = s2 * load<FxN> (panRight2 + i) * l2 * velocityGain;
        store (left + i, load<FxN> (left + i) + outLeft0 + outLeft1 + outLeft2);
        store (right + i, load<FxN> (right + i) + outRight0 + outRight1 + outRight2);
        store (scope0 + i, load<FxN> (scope0 + i) + outLeft0);
        store (scope1 + i, load<FxN> (scope1 + i) + outLeft1);
        store (scope2 + i, load<FxN> (scope2 + i) + outLeft2);
    }
    for (; i < to; ++i)
    {
        const float l0 = levelsHeld ? heldLevel0 : levels0[i];
        const float l1 = levelsHeld ? heldLevel1 : levels1[i];
        const float l2 = levelsHeld ? heldLevel2 : levels2[i];
        const float outLeft0 = samples0[i] * volume0 * panLeft0[i] * l0 * velocityGain;
        const float outRight0 = samples0[i] * volume0 * panRight0[i] * l0 * velocityGain;
        const float outLeft1 = samples1[i] * volume1 * panLeft1[i] * l1 * velocityGain;
        const float outRight1 = samples1[i] * volume1 * panRight1[i] * l1 * velocityGain;
        const float outLeft2 = samples2[i] * volume2 * panLeft2[i] * l2 * velocityGain;
        const float outRight2 = samples2[i] * volume2 * panRight2[i] * l2 * velocityGain;
        left[i] = left[i] + outLeft0 + outLeft1 + outLeft2;
        right[i] = right[i] + outRight0 + outRight1 + outRight2;
        scope0[i] += outLeft0;
        scope1[i] += outLeft1;
        scope2[i] += outLeft2;
    }
}

void mixThreeOscillatorsBody (const ChipThreeOscillatorMixRun& r)
{
    (r.levelsHeld ? mixThreeOscillatorsLoop<true> : mixThreeOscillatorsLoop<false>) (r, r.samples[0], r.samples[1], r.samples[2], r.levels[0], r.levels[1], r.levels[2],
                             r.panLeft[0], r.panLeft[1], r.panLeft[2], r.panRight[0], r.panRight[1], r.panRight[2],
                             r.left, r.right, r.scope[0], r.scope[1], r.scope[2]);
}
// Where one oscillator of a voice pass goes, and its gains.
struct PassMix
{
    float volume, velocityGain, heldLevel;
    const float* levels; // none while the level is held
    const float* panLeft;
    const float* panRight;
    float* left;
    float* right;
    float* scope;
};

inline PassMix passMixOf (const ChipVoicePass& voice, const ChipOscillatorPass& o)
{
    return { o.volume, voice.velocityGain, o.heldLevel, o.levels, o.panLeft, o.panRight, voice.left, voice.right,
             o.scope };
}

[[gnu::always_inline]] inline void addLanes (const PassMix& m, int i, FxN outLeft, FxN outRight)
{
    store (m.left + i, load<FxN> (m.left + i) + outLeft);
    store (m.right + i, load<FxN> (m.right + i) + outRight);
    store (m.scope + i, load<FxN> (m.scope + i) + outLeft);
}

// Samples i.. i + lanes - 1 into the buses, as the three-oscillator mix adds
// one oscillator.
template <bool levelHeld>
[[gnu::always_inline]] inline void mixLanes (const PassMix& m, int i, FxN samples)
{
    const FxN sample = samples * m.volume;
    const FxN level = levelHeld ? FxN {} + m.heldLevel : load<FxN> (m.levels + i);
    const FxN outLeft = sample * load<FxN> (m.panLeft + i) * level * m.velocityGain;
    const FxN outRight = sample * load<FxN> (m.panRight + i) * level * m.velocityGain;
    addLanes (m, i, outLeft, outRight);
}

template <bool levelHeld>
[[gnu::always_inline]] inline void mixSample (const PassMix& m, int i, float sample)
{
    const float level = levelHeld ? m.heldLevel : m.levels[i];
    const float outLeft = sample * m.volume * m.panLeft[i] * level * m.velocityGain;
    const float outRight = sample * m.volume * m.panRight[i] * level * m.velocityGain;
    m.left[i] += outLeft;
    m.right[i] += outRight;
    m.scope[i] += outLeft;
}

// The phases after steps 1..lanes from `before`, unmasked: masking after
// many additions keeps the same 24 bits as masking after each.
inline U32xN firstLanePhases (std::uint32_t before, std::uint32_t increment)
{
    U32xN steps;
    for (int k = 0; k < lanes; ++k)
        steps[k] = static_cast<std::uint32_t> (k + 1);
    return before + steps * increment;
}

template <bool pulse, bool saw, bool triangle, bool ring, bool thinned, bool levelHeld>
void waveformPass (const ChipVoicePass& voice, ChipOscillatorPass& o)
{
    const PassMix m = passMixOf (voice, o);
    const int* const pulseWidth12 = o.pulseWidth12;
    const WaveformTables tables = waveformTables (voice.dac, o.thin);
    const int count = voice.count;

    // The sums run unmasked: the waveforms read no bit above 23.
    U32xN phase = firstLanePhases (o.phaseBefore, o.increment);
    U32xN source = firstLanePhases (o.ringSourceBefore, o.ringSourceIncrement);
    const std::uint32_t stride = static_cast<std::uint32_t> (lanes) * o.increment;
    const std::uint32_t sourceStride = static_cast<std::uint32_t> (lanes) * o.ringSourceIncrement;
    int i = 0;
    for (; i + lanes <= count; i += lanes)
    {
        I32xN width {};
        if constexpr (pulse)
            width = load<I32xN> (pulseWidth12 + i);
        mixLanes<levelHeld> (m, i,
                             waveformLanes<pulse, saw, triangle, ring, thinned> (phase, width, source, tables));
        phase += stride;
        source += sourceStride;
    }
    // The rest from the phases themselves: reading the sums' lanes would
    // keep them in memory throughout the loop.
    for (; i < count; ++i)
    {
        const auto steps = static_cast<std::uint32_t> (i + 1);
        mixSample<levelHeld> (m, i,
                              waveformSample<pulse, saw, triangle, ring, thinned> (
                                  o.phaseBefore + steps * o.increment, pulse ? pulseWidth12[i] : 0,
                                  o.ringSourceBefore + steps * o.ringSourceIncrement, tables.dac, tables.thin));
    }
}

template <bool levelHeld>
void constantPass (const ChipVoicePass& voice, const ChipOscillatorPass& o, float sample)
{
    const PassMix m = passMixOf (voice, o);
    int i = 0;
    for (; i + lanes <= voice.count; i += lanes)
        mixLanes<levelHeld> (m, i, FxN {} + sample);
    for (; i < voice.count; ++i)
        mixSample<levelHeld> (m, i, sample);
}

// The register after `steps` (up to 18) steps from `r` (set, as every
// register the clock has stepped is), as clockNoiseOnce steps it: step k
// shifts in bit 23 - k XOR bit 18 - k of r itself, so the steps need not
// wait for each other.
inline std::uint32_t noiseRegisterAfter (std::uint32_t r, std::uint32_t steps)
{
    const std::uint32_t feedback = (r ^ (r >> 5)) & 0x3FFFFu;
    return ((r << steps) | (feedback >> (18u - steps))) & 0x7FFFFFu;
}

// The register after 0..lanes - 1 steps from `r`, lane by lane.
inline U32xN noiseRegistersFrom (std::uint32_t r)
{
    const std::uint32_t feedback = (r ^ (r >> 5)) & 0x3FFFFu;
    U32xN steps;
    for (int k = 0; k < lanes; ++k)
        steps[k] = static_cast<std::uint32_t> (k);
    return ((r << steps) | (feedback >> (18u - steps))) & 0x7FFFFFu;
}

// noiseOutput12 lane by lane: register bits 22, 20, 16, 13, 11, 7, 4, 2 on
// output bits 11..4.
inline U32xN noiseOutputLanes (U32xN r)
{
    return ((r >> 11) & 0x800u) | ((r >> 10) & 0x400u) | ((r >> 7) & 0x200u) | ((r >> 5) & 0x100u)
           | ((r >> 4) & 0x80u) | ((r >> 1) & 0x40u) | ((r << 1) & 0x20u) | ((r << 2) & 0x10u);
}

// The values of `lanes` samples from the edges their phases have passed,
// which rise by at most one from sample to sample. `values` is aligned to
// `lanes` entries and must hold entries up to the multiple of `lanes` after
// the last edge's. With AVX2 the lanes take them from the two aligned
// blocks around the first lane's edge, by permutations: a load across the
// blocks just stored would wait for both stores to reach the cache.
[[gnu::always_inline]] inline FxN noiseLanes (const float* values, U32xN edge)
{
#if defined(__AVX2__)
    __m256i index;
    std::memcpy (&index, &edge, sizeof index);
    const int block = _mm256_cvtsi256_si32 (index) & ~(lanes - 1);
    const __m256i within = _mm256_sub_epi32 (index, _mm256_set1_epi32 (block)); // 0 .. 2 * lanes - 2
    const __m256 low = _mm256_permutevar8x32_ps (_mm256_load_ps (values + block), within);
    const __m256 high = _mm256_permutevar8x32_ps (_mm256_load_ps (values + block + lanes), within);
    const __m256 v = _mm256_blendv_ps (low, high, _mm256_castsi256_ps (_mm256_slli_epi32 (within, 28)));
    FxN out;
    std::memcpy (&out, &v, sizeof out);
    return out;
#else
    // Mostly the lanes have passed the same edges (the noise is clocked far
    // less often than once per sample): one value for all.
    FxN out;
    const bool oneValue = edge[lanes - 1] == edge[0];
    for (int k = 0; k < lanes; ++k)
        out[k] = values[oneValue ? edge[0] : edge[k]];
    return out;
#endif
}

// While the pan stays and the level is held, what a sample value adds to the
// buses is worked out once for the value, as mixLanes works it out in each
// lane (the held level taken as the lanes take it).
struct FoldedOut
{
    float left, right;
};

inline FoldedOut foldedOut (const PassMix& m, float sample)
{
    const float level = 0.0f + m.heldLevel;
    return { sample * m.volume * m.panLeft[0] * level * m.velocityGain,
             sample * m.volume * m.panRight[0] * level * m.velocityGain };
}

// Noise alone, at most one clock edge per step: the register's values over
// the run are worked out first, one per edge, and each sample takes the one
// of the edges its phase has passed. Folded (while the pan stays and the
// level is held), what each value adds to the buses is worked out with it.
template <bool levelHeld, bool folded>
void noisePass (const ChipVoicePass& voice, ChipOscillatorPass& o)
{
    static_assert (levelHeld || ! folded);
    const int count = voice.count;
    if (count <= 0)
        return;
    const PassMix m = passMixOf (voice, o);
    std::uint32_t reg = o.noiseRegister;
    if ((reg & 0x7FFFFFu) == 0) // a cleared register is set first, as the clock sets it
        reg = 0x7FFFFFu;
    // The edges as in noiseRunBody: multiples of 2^20 of the phase shifted
    // by half a period.
    const std::uint32_t start = o.phaseBefore + 0x80000u;
    const std::uint32_t edgeBefore = start >> 20;
    const auto edgesAfter = [&] (int steps) {
        return static_cast<int> (((start + static_cast<std::uint32_t> (steps) * o.increment) >> 20) - edgeBefore);
    };
    const int edges = edgesAfter (count);

    // Entry e holds the value after e edges, in whole blocks of lanes, and
    // one block more for what noiseLanes reads past the last edge.
    constexpr int valueCount = (chipVoicePassLongest / lanes + 2) * lanes;
    alignas (4 * lanes) float values[valueCount];
    alignas (4 * lanes) float lefts[folded ? valueCount : 1];
    alignas (4 * lanes) float rights[folded ? valueCount : 1];
    const float level = 0.0f + m.heldLevel;
    int e = 0;
    for (;; e += lanes)
    {
        const FxN value = lookUp<4096> (voice.dac, noiseOutputLanes (noiseRegistersFrom (reg))) * 0.5f;
        store (values + e, value);
        if constexpr (folded)
        {
            store (lefts + e, value * m.volume * m.panLeft[0] * level * m.velocityGain);
            store (rights + e, value * m.volume * m.panRight[0] * level * m.velocityGain);
        }
        if (edges - e < lanes)
            break;
        reg = noiseRegisterAfter (reg, lanes);
    }
    o.noiseRegister = noiseRegisterAfter (reg, static_cast<std::uint32_t> (edges - e));
    store (values + e + lanes, FxN {});
    if constexpr (folded)
    {
        store (lefts + e + lanes, FxN {});
        store (rights + e + lanes, FxN {});
    }

    U32xN shifted = firstLanePhases (start, o.increment);
    const std::uint32_t stride = static_cast<std::uint32_t> (lanes) * o.increment;
    int i = 0;
    if constexpr (folded)
    {
        for (; i + lanes <= count; i += lanes)
        {
            const U32xN edge = (shifted >> 20) - edgeBefore;
            addLanes (m, i, noiseLanes (lefts, edge), noiseLanes (rights, edge));
            shifted += stride;
        }
    }
    else
    {
        if (edges == 0)
        {
            constantPass<levelHeld> (voice, o, values[0]);
            return;
        }
        for (; i + lanes <= count; i += lanes)
        {
            mixLanes<levelHeld> (m, i, noiseLanes (values, (shifted >> 20) - edgeBefore));
            shifted += stride;
        }
    }
    for (; i < count; ++i)
        mixSample<levelHeld> (m, i, values[edgesAfter (i + 1)]);
}

// The pulse alone, folded: two values only.
void pulseFoldedPass (const ChipVoicePass& voice, ChipOscillatorPass& o)
{
    const PassMix m = passMixOf (voice, o);
    const int* const pulseWidth12 = o.pulseWidth12;
    const WaveformTables tables = waveformTables (voice.dac, nullptr);
    const FoldedOut high = foldedOut (m, tables.pulseHigh[0]), low = foldedOut (m, tables.pulseLow[0]);
    const FxN highLeft = FxN {} + high.left, highRight = FxN {} + high.right;
    const FxN lowLeft = FxN {} + low.left, lowRight = FxN {} + low.right;
    const int count = voice.count;

    U32xN phase = firstLanePhases (o.phaseBefore, o.increment);
    const std::uint32_t stride = static_cast<std::uint32_t> (lanes) * o.increment;
    int i = 0;
    for (; i + lanes <= count; i += lanes)
    {
        const I32xN on = reinterpret_cast<I32xN> ((phase >> 12) & 0xFFFu) >= load<I32xN> (pulseWidth12 + i);
        addLanes (m, i, select (on, highLeft, lowLeft), select (on, highRight, lowRight));
        phase += stride;
    }
    for (; i < count; ++i)
        mixSample<true> (m, i,
                         waveformSample<true, false, false, false, false> (
                             o.phaseBefore + static_cast<std::uint32_t> (i + 1) * o.increment, pulseWidth12[i], 0u,
                             tables.dac, nullptr));
}

// An oscillator without any waveform adds silence.
template <bool levelHeld>
void silentPass (const ChipVoicePass& voice, ChipOscillatorPass& o)
{
    constantPass<levelHeld> (voice, o, 0.0f);
}

template <bool levelHeld>
ChipOscillatorPassFunction oscillatorPassFor (const ChipOscillatorPass& o)
{
    if constexpr (levelHeld)
    {
        if (o.panHeld && o.noise)
            return &noisePass<true, true>;
        if (o.panHeld && o.pulse && ! o.saw && ! o.triangle)
            return &pulseFoldedPass;
    }
    if (o.noise)
        return &noisePass<levelHeld, false>;
    ChipOscillatorPassFunction pass = &silentPass<levelHeld>;
    withWaveformSwitches (o.pulse, o.saw, o.triangle, o.ring, o.thin != nullptr,
                          [&]<bool pulse, bool saw, bool triangle, bool ring, bool thinned>() {
                              pass = &waveformPass<pulse, saw, triangle, ring, thinned, levelHeld>;
                          });
    return pass;
}

ChipOscillatorPassFunction oscillatorPassBody (const ChipOscillatorPass& o, bool levelHeld)
{
    return levelHeld ? oscillatorPassFor<true> (o) : oscillatorPassFor<false> (o);
}
} // namespace
