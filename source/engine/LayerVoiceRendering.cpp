// "Layer" voices over one chunk, four voices at a time. It gives exactly what
// renderVoice gives sample by sample. Each voice first runs on its own
// through the chunk: envelopes, phases, waveforms, pan and mix, up to the
// input of its filter. Then the four voices' filters run side by side, one
// voice in each lane of the vector unit, through every switched-on filter
// type in turn: each lane does the same operations in the same order as the
// voice's own filter would, and fastTanh4 gives lane for lane what fastTanh
// gives. Last, the voices' outputs go into the dry bus in voice order, so
// the sums are added in the same order as sample by sample.
#include "processor/PluginProcessor.h"

#include "engine/FastTanh.h"
#include "engine/LayerWaveforms.h"
#include "engine/PlainWaveforms.h"
#include "engine/StateVariableFilter.h"
#include "engine/VoicePhases.h"
#include "engine/WaveformMorph.h"

#include <algorithm>
#include <cstring>

#if KORVELLE_FAST_TANH_SSE2

namespace
{
constexpr std::size_t lanes = 4;

// One voice's chunk up to its filter.
struct LayerVoiceRun
{
    ChunkRun<float> filterLeft, filterRight; // the mix into the voice's filter
    ChunkRun<float> dryLeft, dryRight;       // what the voice adds to the dry bus
    ChunkRun<float> filtered;                // all bits set where the sample runs through the filter
};

__m128 select (__m128 mask, __m128 whenSet, __m128 otherwise)
{
    return _mm_or_ps (_mm_and_ps (mask, whenSet), _mm_andnot_ps (mask, otherwise));
}

// clampState of each lane: below -32 gives -32, above 32 gives 32, NaN stays.
__m128 clampStates (__m128 x)
{
    using StateVariableFilterDetail::stateLimit;
    const __m128 limit = _mm_set1_ps (stateLimit);
    const __m128 upper = _mm_min_ps (limit, x); // x unless 32 < x, as std::min (x, 32)
    return select (_mm_cmplt_ps (x, _mm_set1_ps (-stateLimit)), _mm_set1_ps (-stateLimit), upper);
}

// stateVariableFilterOutput of each lane.
__m128 filterOutput (int mode, __m128 high, __m128 low, __m128 band)
{
    return StateVariableFilterDetail::selectFilterOutput (mode, high, low, band,
                                                          [] (__m128 a, __m128 b) { return _mm_add_ps (a, b); });
}

__m128 loadLanes (const std::array<LayerVoiceRun, lanes>& runs, ChunkRun<float> LayerVoiceRun::*signal, std::size_t i)
{
    return _mm_setr_ps ((runs[0].*signal)[i], (runs[1].*signal)[i], (runs[2].*signal)[i], (runs[3].*signal)[i]);
}

void storeLanes (std::array<LayerVoiceRun, lanes>& runs, ChunkRun<float> LayerVoiceRun::*signal, std::size_t i,
                 __m128 values)
{
    alignas (16) float v[lanes];
    _mm_store_ps (v, values);
    for (std::size_t k = 0; k < lanes; ++k)
        (runs[k].*signal)[i] = v[k];
}

// A lane mask of all bits set, as a float.
const float allLanes = [] {
    float f;
    const std::uint32_t bits = 0xFFFFFFFFu;
    std::memcpy (&f, &bits, sizeof f);
    return f;
}();

// One voice's chunk up to its filter, as renderVoice's "Layer" path: the
// envelopes, the phases, the three waveforms on the voice's shared noise
// register, the sounding rules, pan, and then either the ring mix (straight
// to the dry bus) or the mix into the voice's filter (or into the dry bus
// when no filter is on). The scope sums are added here, in voice order.
void renderLayerVoiceSources (Voice& voice, const VoiceBlockConstants& constants, const BlockSnapshot& s,
                              const ChunkModulation& m, ChunkBuses& buses, LayerVoiceRun& run)
{
    if (voice.note < 0)
        return;

    const auto& osc = s.oscillators;
    const bool anyActive = applyCoupling (voice, s.coupled);

    const int count = m.count;
    std::array<ChunkRun<float>, 3> levels;
    for (size_t n = 0; n < 3; ++n)
        for (int i = 0; i < count; ++i)
        {
            stepEnvelopeLevel (voice.envLevel[n], voice.envStage[n], voice.oscActive[n], osc[n].envelope, false);
            levels[n][(size_t) i] = voice.envLevel[n];
        }

    // A voice with no active oscillator and all three levels down is skipped
    // for that sample: its phases, noise and filter stand still.
    ChunkRun<bool> rendered;
    for (int i = 0; i < count; ++i)
    {
        const auto k = (size_t) i;
        rendered[k] = anyActive || levels[0][k] > 0.0001f || levels[1][k] > 0.0001f || levels[2][k] > 0.0001f;
    }

    VoicePhaseRuns phases;
    const auto tunedBase = tunedBaseFrequencies (s, constants.baseFrequency);
    for (int from = 0; from < count;)
    {
        if (! rendered[(size_t) from])
        {
            ++from;
            continue;
        }
        int to = from + 1;
        while (to < count && rendered[(size_t) to])
            ++to;
        if (s.sync)
            advancePhasesSynced (phases, voice.phase, tunedBase, m, from, to, s.accumulatorScale);
        else
            advancePhasesFreely (phases, voice.phase, tunedBase, m, from, to, s.accumulatorScale);
        from = to;
    }

    const float vc = constants.velocityGain;
    for (int i = 0; i < count; ++i)
    {
        const auto k = (size_t) i;
        if (! rendered[k])
            continue;

        std::array<float, 3> sample {};
        for (size_t n = 0; n < 3; ++n)
        {
            const std::uint32_t a = phases.phase[n][k];
            const int pulseWidth12 = m.pulseWidth12[n][k];
            if (osc[n].morph)
                sample[n] = renderMorphedWaveform (a, pulseWidth12, voice.layerNoiseLfsr, m.morphPosition[n][k],
                                                   osc[n].waveformList);
            else if (n == 0 && s.ring)
                sample[n] = renderTriangleSample (a, pulseWidth12, voice.layerNoiseLfsr);
            else
                sample[n] = renderWeightedWaveformMix (a, pulseWidth12, voice.layerNoiseLfsr, osc[n].layer);
        }

        std::array<float, 3> e {}, l {}, r {};
        std::array<bool, 3> sounding {};
        for (size_t n = 0; n < 3; ++n)
        {
            e[n] = levels[n][k];
            const bool alive = (n < 2 && s.coupled) || voice.oscActive[n] || e[n] > 0.0001f;
            sounding[n] = osc[n].enabled && alive && m.strobePasses[n][k];
            if (sounding[n])
            {
                l[n] = sample[n] * osc[n].volume * m.panLeft[n][k];
                r[n] = sample[n] * osc[n].volume * m.panRight[n][k];
            }
        }

        if (s.ring && sounding[0] && sounding[1])
        {
            const float ring = sample[0] * osc[0].volume * (sample[1] >= 0.0f ? 1.0f : -1.0f) * 0.84f;
            const float mEnv = std::min (e[0], e[1]);
            run.dryLeft[k] = m.panLeft[0][k] * ring * mEnv * vc + e[2] * l[2] * vc;
            run.dryRight[k] = m.panRight[0][k] * ring * mEnv * vc + e[2] * r[2] * vc;
            buses.scope[0][k] += l[0] * e[0] * vc;
            buses.scope[1][k] += l[1] * e[1] * vc;
            buses.scope[2][k] += e[2] * l[2] * vc;
            continue;
        }

        const float mixLeft = (l[0] * e[0] + l[1] * e[1] + l[2] * e[2]) * vc;
        const float mixRight = (r[0] * e[0] + r[1] * e[1] + r[2] * e[2]) * vc;
        for (size_t n = 0; n < 3; ++n)
            buses.scope[n][k] += l[n] * e[n] * vc;

        if (s.anyFilter)
        {
            run.filterLeft[k] = mixLeft;
            run.filterRight[k] = mixRight;
            run.filtered[k] = allLanes;
        }
        else
        {
            run.dryLeft[k] = mixLeft;
            run.dryRight[k] = mixRight;
        }
    }
}

// The filters of four voices side by side: every switched-on type in turn
// through each voice's one state pair, the outputs shaped by tanh and
// averaged, as filterLayerVoice in renderVoice. A lane whose sample does not
// run through the filter keeps its states and its dry output.
void filterLayerVoices (const BlockSnapshot& s, const ChunkModulation& m, std::array<LayerVoiceRun, lanes>& runs,
                        const std::array<std::array<float, 4>*, lanes>& states)
{
    // States as four registers, a voice per lane.
    alignas (16) float lowLeftLanes[lanes], bandLeftLanes[lanes], lowRightLanes[lanes], bandRightLanes[lanes];
    for (size_t k = 0; k < lanes; ++k)
    {
        lowLeftLanes[k] = (*states[k])[0];
        bandLeftLanes[k] = (*states[k])[1];
        lowRightLanes[k] = (*states[k])[2];
        bandRightLanes[k] = (*states[k])[3];
    }
    __m128 lowLeft = _mm_load_ps (lowLeftLanes), bandLeft = _mm_load_ps (bandLeftLanes);
    __m128 lowRight = _mm_load_ps (lowRightLanes), bandRight = _mm_load_ps (bandRightLanes);

    int typeCount = 0;
    std::array<int, 4> types {};
    for (int t = 0; t < 4; ++t)
        if (s.filters[(size_t) t].on)
            types[(size_t) typeCount++] = t;
    const bool saturate = s.model6581;

    for (int i = 0; i < m.count; ++i)
    {
        const auto k = (size_t) i;
        const __m128 filtered = loadLanes (runs, &LayerVoiceRun::filtered, k);
        if (_mm_movemask_ps (filtered) == 0)
            continue;

        const __m128 left = loadLanes (runs, &LayerVoiceRun::filterLeft, k);
        const __m128 right = loadLanes (runs, &LayerVoiceRun::filterRight, k);
        __m128 sumLeft = _mm_setzero_ps(), sumRight = _mm_setzero_ps();

        for (int c = 0; c < typeCount; ++c)
        {
            const auto t = (size_t) types[(size_t) c];
            const __m128 coefficient = _mm_set1_ps (m.filterCoefficient[t][k]);
            const __m128 damping = _mm_set1_ps (m.filterDamping[t][k]);

            const __m128 highLeft = _mm_sub_ps (_mm_sub_ps (left, lowLeft), _mm_mul_ps (bandLeft, damping));
            const __m128 nextBandLeft = _mm_add_ps (_mm_mul_ps (highLeft, coefficient), bandLeft);
            const __m128 nextLowLeft = _mm_add_ps (_mm_mul_ps (nextBandLeft, coefficient), lowLeft);
            const __m128 highRight = _mm_sub_ps (_mm_sub_ps (right, lowRight), _mm_mul_ps (bandRight, damping));
            const __m128 nextBandRight = _mm_add_ps (_mm_mul_ps (highRight, coefficient), bandRight);
            const __m128 nextLowRight = _mm_add_ps (_mm_mul_ps (nextBandRight, coefficient), lowRight);

            __m128 newLowLeft, newBandLeft, newLowRight, newBandRight;
            if (saturate)
            {
                const __m128 in = _mm_set1_ps (1.01f), out = _mm_set1_ps (0.99f);
                newLowLeft = clampStates (_mm_mul_ps (fastTanh4 (_mm_mul_ps (nextLowLeft, in)), out));
                newBandLeft = clampStates (_mm_mul_ps (fastTanh4 (_mm_mul_ps (nextBandLeft, in)), out));
                newLowRight = clampStates (_mm_mul_ps (fastTanh4 (_mm_mul_ps (nextLowRight, in)), out));
                newBandRight = clampStates (_mm_mul_ps (fastTanh4 (_mm_mul_ps (nextBandRight, in)), out));
            }
            else
            {
                const __m128 leak = _mm_set1_ps (0.9985f);
                newLowLeft = clampStates (_mm_mul_ps (nextLowLeft, leak));
                newBandLeft = clampStates (_mm_mul_ps (nextBandLeft, leak));
                newLowRight = clampStates (_mm_mul_ps (nextLowRight, leak));
                newBandRight = clampStates (_mm_mul_ps (nextBandRight, leak));
            }

            const int mode = (int) t;
            const __m128 drive = _mm_set1_ps (s.filters[t].drive * 4.0f + 1.0f);
            const __m128 outLeft = filterOutput (mode, highLeft, newLowLeft, newBandLeft);
            const __m128 outRight = filterOutput (mode, highRight, newLowRight, newBandRight);
            sumLeft = _mm_add_ps (sumLeft, fastTanh4 (_mm_mul_ps (outLeft, drive)));
            sumRight = _mm_add_ps (sumRight, fastTanh4 (_mm_mul_ps (outRight, drive)));

            lowLeft = select (filtered, newLowLeft, lowLeft);
            bandLeft = select (filtered, newBandLeft, bandLeft);
            lowRight = select (filtered, newLowRight, lowRight);
            bandRight = select (filtered, newBandRight, bandRight);
        }

        const __m128 types4 = _mm_set1_ps ((float) typeCount);
        storeLanes (runs, &LayerVoiceRun::dryLeft, k,
                    select (filtered, _mm_div_ps (sumLeft, types4), loadLanes (runs, &LayerVoiceRun::dryLeft, k)));
        storeLanes (runs, &LayerVoiceRun::dryRight, k,
                    select (filtered, _mm_div_ps (sumRight, types4), loadLanes (runs, &LayerVoiceRun::dryRight, k)));
    }

    _mm_store_ps (lowLeftLanes, lowLeft);
    _mm_store_ps (bandLeftLanes, bandLeft);
    _mm_store_ps (lowRightLanes, lowRight);
    _mm_store_ps (bandRightLanes, bandRight);
    for (size_t k = 0; k < lanes; ++k)
        *states[k] = { lowLeftLanes[k], bandLeftLanes[k], lowRightLanes[k], bandRightLanes[k] };
}
} // namespace

bool KorvelleAudioProcessor::renderLayerVoicesForChunk (const BlockSnapshot& s, const ChunkModulation& m,
                                                        ChunkBuses& buses)
{
    const int count = m.count;
    const size_t voiceCount = std::min (voices.size(), voiceBlockConstants.size());
    std::array<LayerVoiceRun, lanes> runs;
    std::array<std::array<float, 4>*, lanes> states {};
    std::array<float, 4> unusedState {};

    for (size_t first = 0; first < voiceCount; first += lanes)
    {
        for (size_t k = 0; k < lanes; ++k)
        {
            const size_t j = first + k;
            auto& run = runs[k];
            std::fill (run.filtered.begin(), run.filtered.begin() + count, 0.0f);
            std::fill (run.dryLeft.begin(), run.dryLeft.begin() + count, 0.0f);
            std::fill (run.dryRight.begin(), run.dryRight.begin() + count, 0.0f);
            std::fill (run.filterLeft.begin(), run.filterLeft.begin() + count, 0.0f);
            std::fill (run.filterRight.begin(), run.filterRight.begin() + count, 0.0f);
            states[k] = &unusedState;
            if (j < voiceCount)
            {
                renderLayerVoiceSources (voices[j], voiceBlockConstants[j], s, m, buses, run);
                states[k] = &voices[j].voiceFilterState;
            }
        }

        if (s.anyFilter)
            filterLayerVoices (s, m, runs, states);

        // Into the dry bus in voice order.
        for (size_t k = 0; k < lanes && first + k < voiceCount; ++k)
            for (int i = 0; i < count; ++i)
            {
                buses.dryLeft[(size_t) i] += runs[k].dryLeft[(size_t) i];
                buses.dryRight[(size_t) i] += runs[k].dryRight[(size_t) i];
            }
    }
    return true;
}

#else

bool KorvelleAudioProcessor::renderLayerVoicesForChunk (const BlockSnapshot&, const ChunkModulation&, ChunkBuses&)
{
    return false; // without the vector unit the voices render sample by sample
}

#endif
