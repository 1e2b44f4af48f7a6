// "Layer" voices over one chunk, several voices at a time. It gives exactly
// what renderVoice gives sample by sample. Each voice first runs on its own
// through the chunk: envelopes, phases, waveforms, pan and mix, up to the
// input of its filter. Then the voices' filters run side by side, one voice
// in each lane of the vector unit (up to eight with SSE2, 24 with AVX2), through
// every switched-on filter type in turn: each lane does the same operations
// in the same order as the voice's own filter would. A voice left over alone
// runs its own filter, its two channels' states side by side. Last, the
// voices' outputs go into the dry bus in voice order, so the sums are added in
// the same order as sample by sample.
#include "processor/PluginProcessor.h"

#include "engine/FastTanh.h"
#include "engine/layer/LayerFilterLanes.h"
#include "engine/layer/LayerSourceRuns.h"
#include "engine/layer/LayerWaveforms.h"
#include "engine/layer/PlainWaveforms.h"
#include "engine/layer/WaveformMorph.h"
#include "engine/render/VectorPath.h"
#include "engine/render/VoicePhases.h"

#include <algorithm>
#include <cstring>

#if KORVELLE_FAST_TANH_SSE2

namespace
{
// Where one voice's chunk goes: its lane of the filter lanes.
struct VoiceLane
{
    LayerFilterLanes& lanes;
    int lane;
    std::size_t at (int i) const { return (std::size_t) (i * lanes.width + lane); }
};

__m128 allBits()
{
    return _mm_castsi128_ps (_mm_set1_epi32 (-1));
}

// All bits set in the lanes of the four flags that are true.
__m128 boolMask4 (const bool* flags)
{
    std::int32_t bytes;
    std::memcpy (&bytes, flags, sizeof bytes);
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = _mm_unpacklo_epi16 (_mm_unpacklo_epi8 (_mm_cvtsi32_si128 (bytes), zero), zero);
    return _mm_castsi128_ps (_mm_cmpgt_epi32 (words, zero));
}

// A voice's mix of one sample: into its filter's input where a filter is on,
// otherwise into its dry output.
void writeVoiceMix (bool anyFilter, VoiceLane out, int i, float left, float right)
{
    const auto at = out.at (i);
    if (anyFilter)
    {
        out.lanes.left[at] = left;
        out.lanes.right[at] = right;
        out.lanes.filtered[at] = 0xFFFFFFFFu;
    }
    else
    {
        out.lanes.dryLeft[at] = left;
        out.lanes.dryRight[at] = right;
    }
}

// One voice's chunk up to its filter, as renderVoice's "Layer" path: the
// envelopes, the phases, the three waveforms on the voice's shared noise
// register, the sounding rules, pan, and then either the ring mix (straight
// to the dry bus) or the mix into the voice's filter (or into the dry bus
// when no filter is on). The scope sums are added here, in voice order.
void renderLayerVoiceSources (Voice& voice, const VoiceBlockConstants& constants, const BlockSnapshot& s,
                              const ChunkModulation& m, ChunkBuses& buses, VoiceLane out)
{
    if (voice.note < 0)
        return;

    const auto& osc = s.oscillators;
    const bool anyActive = applyCoupling (voice, s.coupled);

    const int count = m.count;
    // The mix below reads four samples at a time, up to this far.
    static_assert (renderChunkLength % 4 == 0, "whole groups of four in a chunk");
    const int readTo = std::min ((count + 3) / 4 * 4, renderChunkLength);
    std::array<ChunkRun<float>, 3> levels;
    stepLayerEnvelopeRuns (voice, s, levels, count);
    for (auto& run : levels)
        std::fill (run.begin() + count, run.begin() + readTo, 0.0f);

    // A voice with no active oscillator and all three levels down is skipped
    // for that sample: its phases, noise and filter stand still.
    ChunkRun<bool> rendered {}; // false past the chunk's end
    for (int i = 0; i < count; ++i)
    {
        const auto k = (size_t) i;
        rendered[k] = anyActive || levels[0][k] > 0.0001f || levels[1][k] > 0.0001f || levels[2][k] > 0.0001f;
    }

    RenderedStretches stretches;
    if (anyActive)
    {
        stretches.count = 1;
        stretches.stretch[0] = { 0, count };
    }
    else
        stretches = findRenderedStretches (rendered, count);
    const bool everySample = stretches.count == 1 && stretches.stretch[0][0] == 0 && stretches.stretch[0][1] == count;
    VoicePhaseRuns phases;
    const auto tunedBase = tunedBaseFrequencies (s, constants.baseFrequency);
    for (int j = 0; j < stretches.count; ++j)
    {
        const auto [from, to] = stretches.stretch[(size_t) j];
        if (s.sync)
            advancePhasesSynced (phases, voice.phase, tunedBase, m, from, to, s.accumulatorScale);
        else
            advancePhasesFreely (phases, voice.phase, tunedBase, m, from, to, s.accumulatorScale);
    }

    std::array<ChunkRun<float>, 3> sample; // zero where not rendered
    for (auto& run : sample)
        std::fill (run.begin() + (anyActive ? count : 0), run.begin() + readTo, 0.0f);
    renderLayerWaveformRuns (s, m, phases, stretches, voice.layerNoiseLfsr, sample);

    // Which oscillators sound: alive by coupling or activity for the whole
    // chunk, otherwise by their level sample by sample.
    const float vc = constants.velocityGain;
    std::array<bool, 3> aliveThroughout {};
    for (size_t n = 0; n < 3; ++n)
        aliveThroughout[n] = (n < 2 && s.coupled) || voice.oscActive[n];

    if (s.ring)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto k = (size_t) i;
            if (! rendered[k])
                continue;
            std::array<float, 3> e {}, l {}, r {};
            std::array<bool, 3> sounding {};
            for (size_t n = 0; n < 3; ++n)
            {
                e[n] = levels[n][k];
                sounding[n] = osc[n].enabled && (aliveThroughout[n] || e[n] > 0.0001f) && m.strobePasses[n][k];
                if (sounding[n])
                {
                    l[n] = sample[n][k] * osc[n].volume * m.panLeft[n][k];
                    r[n] = sample[n][k] * osc[n].volume * m.panRight[n][k];
                }
            }
            if (sounding[0] && sounding[1])
            {
                const float ring = sample[0][k] * osc[0].volume * (sample[1][k] >= 0.0f ? 1.0f : -1.0f) * 0.84f;
                const float mEnv = std::min (e[0], e[1]);
                out.lanes.dryLeft[out.at (i)] = m.panLeft[0][k] * ring * mEnv * vc + e[2] * l[2] * vc;
                out.lanes.dryRight[out.at (i)] = m.panRight[0][k] * ring * mEnv * vc + e[2] * r[2] * vc;
                buses.scope[0][k] += l[0] * e[0] * vc;
                buses.scope[1][k] += l[1] * e[1] * vc;
                buses.scope[2][k] += e[2] * l[2] * vc;
                continue;
            }
            writeVoiceMix (s.anyFilter, out, i, (l[0] * e[0] + l[1] * e[1] + l[2] * e[2]) * vc,
                           (r[0] * e[0] + r[1] * e[1] + r[2] * e[2]) * vc);
            for (size_t n = 0; n < 3; ++n)
                buses.scope[n][k] += l[n] * e[n] * vc;
        }
        return;
    }

    // Without the ring every rendered sample mixes the same way: four
    // samples at a time, past the chunk's end into lanes that are dropped.
    const __m128 velocityGain = _mm_set1_ps (vc);
    ChunkRun<float> mixLeft, mixRight;
    for (int i = 0; i < count; i += 4)
    {
        const auto k = (size_t) i;
        __m128 sumLeft = _mm_setzero_ps(), sumRight = _mm_setzero_ps();
        const __m128 renderedMask = boolMask4 (&rendered[k]);
        const bool allRendered = everySample && i + 4 <= count;
        for (size_t n = 0; n < 3; ++n)
        {
            const __m128 level = _mm_loadu_ps (&levels[n][k]);
            const __m128 alive = aliveThroughout[n] ? allBits() : _mm_cmpgt_ps (level, _mm_set1_ps (0.0001f));
            const __m128 passes = m.strobeAlwaysPasses[n] ? allBits() : boolMask4 (&m.strobePasses[n][k]);
            const __m128 sounding = osc[n].enabled ? _mm_and_ps (alive, passes) : _mm_setzero_ps();
            const __m128 gain = _mm_mul_ps (_mm_loadu_ps (&sample[n][k]), _mm_set1_ps (osc[n].volume));
            const __m128 l = _mm_and_ps (sounding, _mm_mul_ps (gain, _mm_loadu_ps (&m.panLeft[n][k])));
            const __m128 r = _mm_and_ps (sounding, _mm_mul_ps (gain, _mm_loadu_ps (&m.panRight[n][k])));
            const __m128 le = _mm_mul_ps (l, level);
            sumLeft = n == 0 ? le : _mm_add_ps (sumLeft, le);
            sumRight = n == 0 ? _mm_mul_ps (r, level) : _mm_add_ps (sumRight, _mm_mul_ps (r, level));

            const __m128 scope = _mm_loadu_ps (&buses.scope[n][k]);
            const __m128 added = _mm_add_ps (scope, _mm_mul_ps (le, velocityGain));
            _mm_storeu_ps (&buses.scope[n][k],
                           allRendered ? added : _mm_or_ps (_mm_and_ps (renderedMask, added), _mm_andnot_ps (renderedMask, scope)));
        }
        _mm_storeu_ps (&mixLeft[k], _mm_mul_ps (sumLeft, velocityGain));
        _mm_storeu_ps (&mixRight[k], _mm_mul_ps (sumRight, velocityGain));
    }
    if (everySample && s.anyFilter)
        for (int i = 0; i < count; ++i)
        {
            const auto at = out.at (i);
            out.lanes.left[at] = mixLeft[(size_t) i];
            out.lanes.right[at] = mixRight[(size_t) i];
            out.lanes.filtered[at] = 0xFFFFFFFFu;
        }
    else
        for (int i = 0; i < count; ++i)
            if (rendered[(size_t) i])
                writeVoiceMix (s.anyFilter, out, i, mixLeft[(size_t) i], mixRight[(size_t) i]);
}

// The switched-on filter types of the chunk, in filter order.
LayerFilterJob makeFilterJob (const BlockSnapshot& s, const ChunkModulation& m)
{
    LayerFilterJob job;
    job.count = m.count;
    job.saturate = s.model6581;
    for (int t = 0; t < 4; ++t)
    {
        const auto& filter = s.filters[(size_t) t];
        if (! filter.on)
            continue;
        const int c = job.typeCount++;
        job.types[c] = t;
        job.coefficient[c] = m.filterCoefficient[(size_t) t].data();
        job.damping[c] = m.filterDamping[(size_t) t].data();
        job.drive[c] = filter.drive * 4.0f + 1.0f;
    }
    return job;
}

// How many voices go side by side: up to three registers of eight lanes on
// AVX2, of four on SSE2; a last voice alone runs its own filter.
int laneWidth (std::size_t voicesLeft, bool avx2)
{
    if (voicesLeft == 1)
        return 1;
    if (avx2 && voicesLeft > 4)
        return voicesLeft > 16 ? 24 : (voicesLeft > 8 ? 16 : 8);
    return voicesLeft > 4 ? 8 : 4;
}
} // namespace

bool KorvelleAudioProcessor::renderLayerVoicesForChunk (const BlockSnapshot& s, const ChunkModulation& m,
                                                        ChunkBuses& buses)
{
    const int count = m.count;
    const size_t voiceCount = std::min (voices.size(), voiceBlockConstants.size());
    const bool avx2 = activeVectorPath() == VectorPath::avx2;
    const bool avx512 = avx2 && processorHasAvx512();
    const auto job = makeFilterJob (s, m);
    auto& lanes = layerFilterLanes;

    for (size_t first = 0; first < voiceCount;)
    {
        const int width = laneWidth (voiceCount - first, avx2);
        const size_t used = std::min (voiceCount - first, (size_t) width);
        lanes.width = width;
        const auto size = (size_t) (count * width);
        // The filter inputs count only where `filtered` is set.
        std::fill_n (lanes.filtered, size, 0u);
        std::fill_n (lanes.dryLeft, size, 0.0f);
        std::fill_n (lanes.dryRight, size, 0.0f);

        for (size_t v = 0; v < (size_t) width; ++v)
        {
            const auto& state = v < used ? voices[first + v].voiceFilterState : std::array<float, 4> {};
            lanes.lowLeft[v] = state[0];
            lanes.bandLeft[v] = state[1];
            lanes.lowRight[v] = state[2];
            lanes.bandRight[v] = state[3];
        }
        for (size_t v = 0; v < used; ++v)
            renderLayerVoiceSources (voices[first + v], voiceBlockConstants[first + v], s, m, buses,
                                     VoiceLane { lanes, (int) v });

        if (s.anyFilter)
        {
            if (width == 1)
                filterOneLayerVoice (job, lanes);
            else if (avx2 && width >= 8)
            {
                if (! (avx512 && filterLayerLanesAvx512 (job, lanes)))
                    filterLayerLanesAvx2 (job, lanes);
            }
            else
                filterLayerLanesSse2 (job, lanes);
        }

        for (size_t v = 0; v < used; ++v)
            voices[first + v].voiceFilterState = { lanes.lowLeft[v], lanes.bandLeft[v], lanes.lowRight[v], lanes.bandRight[v] };

        // Into the dry bus in voice order.
        for (int i = 0; i < count; ++i)
        {
            const float* voiceLeft = lanes.dryLeft + i * width;
            const float* voiceRight = lanes.dryRight + i * width;
            float left = buses.dryLeft[(size_t) i], right = buses.dryRight[(size_t) i];
            for (size_t v = 0; v < used; ++v)
            {
                left += voiceLeft[v];
                right += voiceRight[v];
            }
            buses.dryLeft[(size_t) i] = left;
            buses.dryRight[(size_t) i] = right;
        }
        first += used;
    }
    return true;
}

#else

bool KorvelleAudioProcessor::renderLayerVoicesForChunk (const BlockSnapshot&, const ChunkModulation&, ChunkBuses&)
{
    return false; // without the vector unit the voices render sample by sample
}

#endif
