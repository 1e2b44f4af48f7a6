// The bodies of the chip voice loops (ChipVoiceLoops.h), included by the one
// file of each vector path and nothing else: everything here has internal
// linkage, so each path keeps its own copy (engine/VectorPath.h explains
// why). Each lane of the vector types does what one sample of the scalar
// oscillator and mix do, in the same order. Only intrinsics and plain-data
// headers may be included here.
#pragma once

#include "engine/ChipVoiceLoops.h"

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
// The vector types below are sized from this, at 4 bytes per lane (16 or 32 bytes).
constexpr int lanes = 4;
#endif
// GCC/Clang vector extensions: arithmetic, shifts and comparisons work lane by lane, and a
// comparison gives all ones in true lanes and 0 elsewhere, which the masks below rely on.
typedef std::uint32_t U32xN __attribute__ ((vector_size (4 * lanes)));
typedef std::int32_t I32xN __attribute__ ((vector_size (4 * lanes)));
typedef float FxN __attribute__ ((vector_size (4 * lanes)));

// memcpy loads and stores need no alignment, so the buffers may start at any float.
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
    // The top 12 bits of the 24-bit phase form the index.
    const std::uint32_t index = (a >> 12) & 0xFFFu;
    // v starts at all ones so that each selected waveform can be ANDed in; with no waveform
    // selected the value stays 0xFFF.
    std::uint32_t v = 0xFFFu;
    if constexpr (pulse)
        v = static_cast<int> (index) >= pulseWidth12 ? 0xFFFu : 0u;
    if constexpr (saw)
        v &= index;
    if constexpr (triangle)
    {
        // Bit 23 (of the ring source's phase when ring-modulated) folds the triangle; bits 12..22
        // become bits 1..11 and bit 0 stays clear. Example: a = 0x400000 gives 0x800; a = 0xC00000
        // folds to 0xBFFFFF, giving 0x7FE.
        const bool fold = ((ring ? ringSource : a) & 0x800000u) != 0;
        v &= ((fold ? (a ^ 0x7FFFFFu) : a) >> 11) & 0xFFEu;
    }
    return v;
}

template <bool pulse, bool saw, bool triangle, bool ring>
inline U32xN combinedBits (U32xN a, I32xN pulseWidth12, U32xN ringSource)
{
    const U32xN index = (a >> 12) & 0xFFFu;
    // Multiplying by 0u and adding broadcasts 0xFFF into every lane.
    U32xN v = index * 0u + 0xFFFu;
    if constexpr (pulse)
        v = reinterpret_cast<U32xN> (reinterpret_cast<I32xN> (index) >= pulseWidth12) & 0xFFFu;
    if constexpr (saw)
        v &= index;
    if constexpr (triangle)
    {
        // 0u - fold is all ones or zero, so the XOR applies 0x7FFFFF only in folding lanes, with
        // no branch.
        const U32xN fold = ((ring ? ringSource : a) >> 23) & 1u; // 1 or 0
        v &= ((a ^ ((0u - fold) & 0x7FFFFFu)) >> 11) & 0xFFEu;
    }
    return v;
}

// Fills samples[0..count) with half the converter level of each sample's combined value: full
// vectors first, then the remaining count % lanes samples through the scalar combinedBits.
template <bool pulse, bool saw, bool triangle, bool ring, bool thinned>
void waveformRun (const ChipWaveformRun& run, float* __restrict samples)
{
    const std::uint32_t* const phase = run.phase;
    const std::uint32_t* const ringSourcePhase = run.ringSourcePhase;
    const int* const pulseWidth12 = run.pulseWidth12;
    const float* const dac = run.dac;
    const std::uint16_t* const thin = run.thin;
    const int count = run.count;

    int i = 0;
    for (; i + lanes <= count; i += lanes)
    {
        // source and width stay zero when their waveform is off, and are then never read.
        U32xN a, source {};
        I32xN width {};
        std::memcpy (&a, phase + i, sizeof a);
        if constexpr (triangle && ring)
            std::memcpy (&source, ringSourcePhase + i, sizeof source);
        if constexpr (pulse)
            std::memcpy (&width, pulseWidth12 + i, sizeof width);
        const U32xN v = combinedBits<pulse, saw, triangle, ring> (a, width, source);
        // Plain pulse yields only 0 or 0xFFF, so each lane picks one of the two end levels by
        // mask, with no table lookup and no thinning.
        if constexpr (pulse && ! saw && ! triangle)
        {
            // Two values only: the converter's ends.
            const FxN high = FxN {} + dac[0xFFF] * 0.5f, low = FxN {} + dac[0] * 0.5f;
            // All ones in lanes whose value is 0xFFF.
            const I32xN on = reinterpret_cast<I32xN> (v) != 0;
            store (samples + i, reinterpret_cast<FxN> ((reinterpret_cast<I32xN> (high) & on)
                                                       | (reinterpret_cast<I32xN> (low) & ~on)));
            continue;
        }
#if defined(__AVX2__)
        __m256i index;
        std::memcpy (&index, &v, sizeof index);
        // thin holds 16-bit entries; a 32-bit gather at scale 2 reads each entry together with the
        // one above it, and the AND keeps the low half, which on little-endian x86 is the entry
        // itself.
        if constexpr (thinned)
            index = _mm256_and_si256 (_mm256_i32gather_epi32 (reinterpret_cast<const int*> (thin), index, 2),
                                      _mm256_set1_epi32 (0xFFFF));
        // The converter levels are gathered at scale 4 (one float each) and halved, as the scalar
        // tail does.
        const __m256 out = _mm256_mul_ps (_mm256_i32gather_ps (dac, index, 4), _mm256_set1_ps (0.5f));
        _mm256_storeu_ps (samples + i, out);
#else
        // Without AVX2 there is no gather, so each lane is looked up on its own.
        std::uint32_t index[lanes];
        store (index, v);
        for (int k = 0; k < lanes; ++k)
            samples[i + k] = dac[thinned ? thin[index[k]] : index[k]] * 0.5f;
#endif
    }
    // Leftover samples take the scalar path, which gives the same value per sample.
    for (; i < count; ++i)
    {
        const std::uint32_t v = combinedBits<pulse, saw, triangle, ring> (
            phase[i], pulse ? pulseWidth12[i] : 0, (triangle && ring) ? ringSourcePhase[i] : 0u);
        samples[i] = dac[thinned ? thin[v] : v] * 0.5f;
    }
}

template <bool pulse, bool saw, bool triangle>
void waveformRunOf (const ChipWaveformRun& run, float* samples)
{
    // Thinning applies only when at least two waveforms are combined; a single waveform reads the
    // converter directly.
    constexpr bool combined = (pulse ? 1 : 0) + (saw ? 1 : 0) + (triangle ? 1 : 0) >= 2;
    // Only the triangle uses ring; picking the instantiation here keeps both flags out of the
    // inner loop.
    const bool ring = triangle && run.ring;
    const bool thinned = combined && run.thin != nullptr;
    if (ring)
    {
        if (thinned)
            waveformRun<pulse, saw, triangle, true, combined> (run, samples);
        else
            waveformRun<pulse, saw, triangle, true, false> (run, samples);
    }
    else
    {
        if (thinned)
            waveformRun<pulse, saw, triangle, false, combined> (run, samples);
        else
            waveformRun<pulse, saw, triangle, false, false> (run, samples);
    }
}

void waveformRunBody (const ChipWaveformRun& run, float* samples)
{
    // Bit 1 is pulse, 2 is saw and 4 is triangle, so saw with triangle is case 6; case 0 (no
    // waveform) writes silence.
    switch ((run.pulse ? 1 : 0) | (run.saw ? 2 : 0) | (run.triangle ? 4 : 0))
    {
        case 1: waveformRunOf<true, false, false> (run, samples); break;
        case 2: waveformRunOf<false, true, false> (run, samples); break;
        case 3: waveformRunOf<true, true, false> (run, samples); break;
        case 4: waveformRunOf<false, false, true> (run, samples); break;
        case 5: waveformRunOf<true, false, true> (run, samples); break;
        case 6: waveformRunOf<false, true, true> (run, samples); break;
        case 7: waveformRunOf<true, true, true> (run, samples); break;
        default:
            for (int i = 0; i < run.count; ++i)
                samples[i] = 0.0f;
            break;
    }
}

// Writes phase[i] = (before + (i+1) * increment) mod 2^24, so before is the phase just ahead of
// the first sample. Example: before 0xFFFFF0 with increment 0x20 gives phase[0] = 0x000010.
void phaseRunBody (std::uint32_t* __restrict phase, int count, std::uint32_t before, std::uint32_t increment)
{
    // The sums run unmasked: masking once after many additions keeps the
    // same 24 bits as masking after each.
    U32xN sum;
    for (int k = 0; k < lanes; ++k)
        sum[k] = before + static_cast<std::uint32_t> (k + 1) * increment;
    // The sums may pass 2^24 and even wrap at 2^32; the mask still yields the right 24 bits, since
    // 2^32 is a multiple of 2^24.
    const std::uint32_t stride = static_cast<std::uint32_t> (lanes) * increment;
    int i = 0;
    for (; i + lanes <= count; i += lanes)
    {
        const U32xN masked = sum & 0xFFFFFFu;
        std::memcpy (phase + i, &masked, sizeof masked);
        sum += stride;
    }
    // The tail reads the lanes of the next, unwritten group, lane k standing for sample i.
    for (int k = 0; i < count; ++i, ++k)
        phase[i] = sum[k] & 0xFFFFFFu;
}

// The register stepped once, as the chip steps it; a register that would
// clear is set again.
inline void clockNoiseOnce (std::uint32_t& r)
{
    // Bit 22 XOR bit 17 is shifted in at bit 0; the mask and shift keep 23 bits.
    const std::uint32_t bit = ((r >> 22) ^ (r >> 17)) & 1u;
    r = ((r & 0x3FFFFFu) << 1) | bit;
    // An all-zero register would stay zero for good, so it is set to 23 ones.
    if (r == 0)
        r = 0x7FFFFFu;
}

// Holds the heard level between clock edges and steps the register once per edge crossed; the
// register carries over between calls through noiseRegister, while phases are not written here.
void noiseRunBody (const ChipNoiseRun& run, std::uint32_t& noiseRegister, float* __restrict samples)
{
    const int count = run.count;
    // A count of zero or less leaves the register untouched.
    if (count <= 0)
        return;
    const float* const dac = run.dac;
    const std::uint16_t* const low = run.noiseOutputBytes[0];
    const std::uint16_t* const middle = run.noiseOutputBytes[1];
    const std::uint16_t* const high = run.noiseOutputBytes[2];
    // Three 256-entry tables, indexed by the register's three bytes, are ORed together and limited
    // to 12 bits, then converted and halved.
    const auto heard = [&] (std::uint32_t r) {
        return dac[(low[r & 0xFFu] | middle[(r >> 8) & 0xFFu] | high[(r >> 16) & 0xFFu]) & 0xFFFu] * 0.5f;
    };

    std::uint32_t reg = noiseRegister;
    float sample = heard (reg);
    // A stored register whose low 23 bits are zero is reset before the first sample, as
    // clockNoiseOnce would reset it.
    if ((reg & 0x7FFFFFu) == 0)
    {
        reg = 0x7FFFFFu;
        sample = heard (reg);
    }

    // The clock's rising edges, shifted by half their period, fall on the
    // multiples of 2^20: the edges a step crosses are the multiples it
    // passes (the 24-bit wrap is one of them).
    const std::uint32_t increment = run.increment;
    // Example: phaseBefore 0x070000 shifts to 0x0F0000; with increment 0x20000 the first sample
    // reaches 0x110000, crossing 0x100000, which is one clock.
    const std::uint32_t start = run.phaseBefore + 0x80000u;
    U32xN shifted;
    for (int k = 0; k < lanes; ++k)
        shifted[k] = start + static_cast<std::uint32_t> (k + 1) * increment;
    const std::uint32_t stride = static_cast<std::uint32_t> (lanes) * increment;
    // edgesBefore counts the edges up to the previous sample; each lane's difference from it is
    // the number of clocks in that sample.
    std::uint32_t edgesBefore = start >> 20;

    for (int i = 0; i < count; i += lanes)
    {
        const U32xN edges = shifted >> 20;
        shifted += stride;
        const int n = count - i < lanes ? count - i : lanes;
        // When the last lane's count equals the previous one, no lane in this group crossed an
        // edge, and the held sample fills them.
        if (edges[lanes - 1] == edgesBefore)
        {
            // No edge in these samples.
            for (int k = 0; k < n; ++k)
                samples[i + k] = sample;
            continue;
        }
        for (int k = 0; k < n; ++k)
        {
            // A large increment can cross several edges in one sample, each one clock.
            for (std::uint32_t e = edgesBefore; e != edges[k]; ++e)
                clockNoiseOnce (reg);
            if (edges[k] != edgesBefore)
                sample = heard (reg);
            edgesBefore = edges[k];
            samples[i + k] = sample;
        }
        // The next group continues from the last lane's count.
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

    // When the oscillator sounds on every sample, the per-sample test is dropped and whole vectors
    // are mixed; the scalar tail forms the same products.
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
            // The scope takes only the left output.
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
        // A released oscillator keeps sounding while its level is above 0.0001. A disabled one, or
        // one failing the strobe, adds zero to all three buffers.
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

// Unpacks the run's buffers into the restrict parameters of the noinline loop.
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
        // Adding a scalar to an empty vector broadcasts it to every lane.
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
        // Left and right sum all three oscillators; each scope gets only its own oscillator's left
        // output.
        left[i] = left[i] + outLeft0 + outLeft1 + outLeft2;
        right[i] = right[i] + outRight0 + outRight1 + outRight2;
        scope0[i] += outLeft0;
        scope1[i] += outLeft1;
        scope2[i] += outLeft2;
    }
}

// Chooses the instantiation at run time by levelsHeld and spreads the arrays into separate
// restrict parameters.
void mixThreeOscillatorsBody (const ChipThreeOscillatorMixRun& r)
{
    (r.levelsHeld ? mixThreeOscillatorsLoop<true> : mixThreeOscillatorsLoop<false>) (r, r.samples[0], r.samples[1], r.samples[2], r.levels[0], r.levels[1], r.levels[2],
                             r.panLeft[0], r.panLeft[1], r.panLeft[2], r.panRight[0], r.panRight[1], r.panRight[2],
                             r.left, r.right, r.scope[0], r.scope[1], r.scope[2]);
}
} // namespace
