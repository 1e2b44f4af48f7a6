#include "engine/layer/LayerSourceRuns.h"

#include "engine/layer/LayerWaveforms.h"
#include "engine/layer/PlainWaveforms.h"
#include "engine/layer/WaveformMorph.h"

#include <algorithm>
#include <bit>
#include <type_traits>

namespace
{
// Runs `step` on the level from sample `from` on, writing each level, until
// the run ends or a step leaves the level as it was (bit for bit); the rest
// of the run then holds it.
template <typename Step>
void stepUntilHeld (float& level, float* levels, int from, int count, Step step)
{
    for (int i = from; i < count; ++i)
    {
        const float next = step (level);
        levels[i] = next;
        const bool held = std::bit_cast<std::uint32_t> (next) == std::bit_cast<std::uint32_t> (level);
        level = next;
        if (held)
        {
            std::fill (levels + i + 1, levels + count, level);
            return;
        }
    }
}
} // namespace

void stepLayerEnvelopeRuns (Voice& voice, const BlockSnapshot& s, std::array<ChunkRun<float>, 3>& levels, int count)
{
    // Each attack, sample by sample until it hands over; then the decay
    // toward the sustain or the release toward zero, whose stage stays.
    std::array<int, 3> attackEnd {};
    std::array<float, 3> target {}, coefficient {};
    for (std::size_t n = 0; n < 3; ++n)
    {
        float& level = voice.envLevel[n];
        auto& stage = voice.envStage[n];
        const bool active = voice.oscActive[n];
        const auto& settings = s.oscillators[n].envelope;
        int i = 0;
        while (i < count && active && stage < 2)
        {
            stepEnvelopeLevel (level, stage, active, settings, false);
            levels[n][(std::size_t) i++] = level;
        }
        attackEnd[n] = i;
        const bool decays = active && stage == 2;
        target[n] = decays ? settings.sustain : 0.0f;
        coefficient[n] = decays ? settings.decayCoefficient : settings.releaseCoefficient;
    }
    const auto step = [&] (std::size_t n, float x) { return x + (target[n] - x) * coefficient[n]; };

    // Up to where all three attacks have ended, each on its own.
    const int from = std::max ({ attackEnd[0], attackEnd[1], attackEnd[2] });
    for (std::size_t n = 0; n < 3; ++n)
        stepUntilHeld (voice.envLevel[n], levels[n].data(), attackEnd[n], from, [&] (float x) { return step (n, x); });

    float& a = voice.envLevel[0];
    float& b = voice.envLevel[1];
    float& c = voice.envLevel[2];
    const auto holds = [&] (std::size_t n, float x) {
        return std::bit_cast<std::uint32_t> (step (n, x)) == std::bit_cast<std::uint32_t> (x);
    };
    if (holds (0, a) && holds (1, b) && holds (2, c))
    {
        std::fill (levels[0].begin() + from, levels[0].begin() + count, a);
        std::fill (levels[1].begin() + from, levels[1].begin() + count, b);
        std::fill (levels[2].begin() + from, levels[2].begin() + count, c);
        return;
    }
    // A held level steps to itself, so all three step to the end.
    float x = a, y = b, z = c;
    for (int i = from; i < count; ++i)
    {
        const auto k = (std::size_t) i;
        x = step (0, x);
        y = step (1, y);
        z = step (2, z);
        levels[0][k] = x;
        levels[1][k] = y;
        levels[2][k] = z;
    }
    a = x;
    b = y;
    c = z;
}

RenderedStretches findRenderedStretches (const ChunkRun<bool>& rendered, int count)
{
    RenderedStretches out;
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
        out.stretch[(size_t) out.count++] = { from, to };
        from = to;
    }
    return out;
}

namespace
{
// Calls f (from, to) for each stretch of rendered samples.
template <typename F>
void forEachRenderedStretch (const RenderedStretches& rendered, F&& f)
{
    for (int j = 0; j < rendered.count; ++j)
        f (rendered.stretch[(size_t) j][0], rendered.stretch[(size_t) j][1]);
}

// sum = weight * layer + sum for one tonal layer on samples [from, to).
template <int type>
void addTonalLayer (float weight, int shift, const std::uint32_t* phase, const int* pulseWidth12, float* sum, int from,
                    int to)
{
    if (shift != 0)
    {
        for (int k = from; k < to; ++k)
            sum[k] = weight * renderShiftedWaveformSample (type, phase[k], pulseWidth12[k], 0u, shift) + sum[k];
        return;
    }
    for (int k = from; k < to; ++k)
        sum[k] = weight * plain_waveform_detail::renderTonalSample (type, phase[k], pulseWidth12[k], 23) + sum[k];
}

// A run of noiseLfsrStepsAtOnce noise values in whole groups of four: the
// last ones are spare, written past the run and overwritten by the next.
constexpr int noiseGroup = (noiseLfsrStepsAtOnce + 3) / 4 * 4;

// Bit j of the register after noiseLfsrStepsAtOnce steps is its bit 0
// after noiseLfsrStepsAtOnce - j steps: the bit to test for step i + 1
// (none for the spare values).
constexpr auto lastShiftedIn = [] {
    std::array<std::uint32_t, noiseGroup> bits {};
    for (int i = 0; i < noiseLfsrStepsAtOnce; ++i)
        bits[(std::size_t) i] = 1u << (noiseLfsrStepsAtOnce - 1 - i);
    return bits;
}();

bool readsNoise (const BlockSnapshot& s, std::size_t n)
{
    const auto& o = s.oscillators[n];
    if (o.morph)
        return true;
    if (n == 0 && s.ring)
        return false;
    return o.layer.noiseOn && o.layer.noiseWeight > 0.0f;
}
} // namespace

void renderLayerWaveformRuns (const BlockSnapshot& s, const ChunkModulation& m, const VoicePhaseRuns& phases,
                              const RenderedStretches& rendered, std::uint32_t& noiseRegister,
                              std::array<ChunkRun<float>, 3>& samples)
{
    const auto& osc = s.oscillators;

    // The noise layers' values, with room past the chunk for the spare
    // values of a last run.
    std::array<std::array<float, renderChunkLength + noiseGroup>, 3> noise;
    // Whatever reads or steps the shared register, sample by sample in
    // oscillator order: morphs whole, the noise layers' values.
    const std::array<bool, 3> noisy { readsNoise (s, 0), readsNoise (s, 1), readsNoise (s, 2) };
    const int noisyCount = (int) noisy[0] + (int) noisy[1] + (int) noisy[2];
    const size_t onlyNoisy = noisy[0] ? 0 : (noisy[1] ? 1 : 2);
    if (noisyCount == 1 && ! osc[onlyNoisy].morph)
    {
        // One noise layer alone on the register: its colour picked once.
        auto& values = noise[onlyNoisy];
        const auto colourRun = [&] (auto colour) {
            forEachRenderedStretch (rendered, [&] (int from, int to) {
                for (int k = from; k < to; k += noiseLfsrStepsAtOnce)
                {
                    const int steps = std::min (noiseLfsrStepsAtOnce, to - k);
                    float* out = values.data() + k;
                    if constexpr (decltype (colour)::value == NoiseColour::chipLike)
                    {
                        // Bit 0 after i steps is the feedback bit shifted in last:
                        // a test of one bit each, which the compiler does four at a
                        // time, whole groups with no branch on the bits.
                        const std::uint32_t feedback = noiseLfsrAfterSteps (noiseRegister, noiseLfsrStepsAtOnce);
                        for (int i = 0; i < noiseGroup; ++i)
                            out[i] = (feedback & lastShiftedIn[(size_t) i]) != 0 ? 1.0f : -1.0f;
                    }
                    else
                        for (int i = 1; i <= steps; ++i)
                            out[i - 1] = noiseColourLevel (noiseLfsrAfterSteps (noiseRegister, i), colour);
                    noiseRegister = noiseLfsrAfterSteps (noiseRegister, steps);
                }
            });
        };
        switch (osc[onlyNoisy].layer.noiseColour)
        {
            case NoiseColour::darkest: colourRun (std::integral_constant<int, NoiseColour::darkest>()); break;
            case NoiseColour::darker: colourRun (std::integral_constant<int, NoiseColour::darker>()); break;
            case NoiseColour::dark: colourRun (std::integral_constant<int, NoiseColour::dark>()); break;
            default: colourRun (std::integral_constant<int, NoiseColour::chipLike>()); break;
        }
    }
    else if (noisyCount > 0)
        forEachRenderedStretch (rendered, [&] (int from, int to) {
            for (int k = from; k < to; ++k)
                for (size_t n = 0; n < 3; ++n)
                {
                    if (! noisy[n])
                        continue;
                    const auto i = (size_t) k;
                    if (osc[n].morph)
                        samples[n][i] = renderMorphedWaveform (phases.phase[n][i], m.pulseWidth12[n][i], noiseRegister,
                                                               m.morphPosition[n][i], osc[n].waveformList);
                    else
                        noise[n][i] = renderNoiseColour (noiseRegister, osc[n].layer.noiseColour);
                }
        });

    for (size_t n = 0; n < 3; ++n)
    {
        if (osc[n].morph)
            continue;
        const std::uint32_t* phase = phases.phase[n].data();
        const int* pulseWidth12 = m.pulseWidth12[n].data();
        float* out = samples[n].data();

        if (n == 0 && s.ring)
        {
            forEachRenderedStretch (rendered, [&] (int from, int to) {
                for (int k = from; k < to; ++k)
                    out[k] = renderTriangleSample (phase[k], pulseWidth12[k], 0u);
            });
            continue;
        }

        // The weighted mix: the tonal layers in order, then the noise.
        const auto& layer = osc[n].layer;
        float total = 0.0f;
        forEachRenderedStretch (rendered, [&] (int from, int to) { std::fill (out + from, out + to, 0.0f); });
        const auto add = [&] (bool on, float weight, auto addLayer) {
            if (! on || ! (weight > 0.0f))
                return;
            forEachRenderedStretch (rendered, [&] (int from, int to) { addLayer (weight, from, to); });
            total += weight;
        };
        add (layer.pulseOn, layer.pulseWeight, [&] (float w, int from, int to) {
            addTonalLayer<WaveformType::pulse> (w, layer.pulseShift, phase, pulseWidth12, out, from, to);
        });
        add (layer.sawOn, layer.sawWeight, [&] (float w, int from, int to) {
            addTonalLayer<WaveformType::saw> (w, layer.sawShift, phase, pulseWidth12, out, from, to);
        });
        add (layer.triangleOn, layer.triangleWeight, [&] (float w, int from, int to) {
            addTonalLayer<WaveformType::triangle> (w, layer.triangleShift, phase, pulseWidth12, out, from, to);
        });
        if (noisy[n])
        {
            const float w = layer.noiseWeight;
            forEachRenderedStretch (rendered, [&] (int from, int to) {
                for (int k = from; k < to; ++k)
                    out[k] += w * noise[n][(size_t) k];
            });
            total += w;
        }

        // A total of at most 1 divides by 1, which leaves the sum as it is.
        const float divisor = std::max (total, 1.0f);
        if (total <= 0.0f || divisor != 1.0f)
            forEachRenderedStretch (rendered, [&] (int from, int to) {
                for (int k = from; k < to; ++k)
                    out[k] = total <= 0.0f ? 0.0f : out[k] / divisor;
            });
    }
}
