// One chip-model voice over one chunk. It gives exactly what renderVoice
// gives sample by sample. A voice that sounds throughout with evenly
// stepping phases goes through the voice pass, one oscillator at a time
// from phase to buses (renderInOnePass). Any other goes in passes over the
// chunk: the three envelopes, then the phases (with hard sync when it is
// on), then each oscillator's samples through the loop made for its
// waveform switches (ChipOscillatorRun.h), then the mix into the buses (the
// three oscillators in one pass when all three sound throughout into the
// same buses). Everything fixed for the block is decided once, outside the
// sample loops; the mix works on runs of samples, and the bus sums are added
// voice by voice, oscillator by oscillator, in the same order as sample by
// sample.
#include "processor/PluginProcessor.h"

#include "engine/chip/ChipOscillatorRun.h"
#include "engine/chip/ChipVoiceLoops.h"
#include "engine/render/VoicePhases.h"
#include "engine/SidOscillator.h"

#include <algorithm>
#include <bit>

namespace
{
struct ChipOscillatorBlock
{
    bool alive = false;       // counts as sounding whatever its level
    bool toFilter = false;    // routed while a filter is on
    ChipOscillatorRunFunction run = nullptr;
};

// A held level at its sustain steps to exactly itself.
bool envelopeRests (float level, std::uint8_t stage, bool active, const AmplitudeEnvelopeSettings& envelope)
{
    return active && stage == 2 && level == envelope.sustainLevel16;
}

// The envelope levels of one oscillator after each sample's step. From a
// resting level on, the rest of the chunk keeps it.
void stepEnvelopeRun (float* levels, int count, float& level, std::uint8_t& stage, bool active,
                      const AmplitudeEnvelopeSettings& envelope)
{
    for (int i = 0; i < count; ++i)
    {
        if (envelopeRests (level, stage, active, envelope))
        {
            std::fill (levels + i, levels + count, level);
            return;
        }
        stepEnvelopeLevel (level, stage, active, envelope, true);
        levels[i] = level;
    }
}

bool noiseAlone (const OscillatorSnapshot& o)
{
    return o.noise && ! o.pulse && ! o.saw && ! o.triangle;
}

bool holdsItsFirstBits (const float* run, int count)
{
    // Without a branch per value, so that the compiler takes several at once.
    const auto first = std::bit_cast<std::uint32_t> (run[0]);
    std::uint32_t differ = 0;
    for (int i = 0; i < count; ++i)
        differ |= std::bit_cast<std::uint32_t> (run[i]) ^ first;
    return differ == 0;
}

// What the voices of a chunk share on their way through the voice pass
// (ChipVoiceLoops.h): the pass with all but each voice's own fields, and
// each oscillator's kernel.
struct ChipChunkPlan
{
    bool onePass = false; // the chunk's settings let a voice take the pass
    ChipVoicePass pass;
    std::array<std::array<ChipOscillatorPassFunction, 2>, 3> run {}; // by oscillator, then level held
};

// The pass takes a chunk without hard sync whose three oscillators are on,
// pass the strobe on every sample, step their phases evenly and go into one
// pair of buses, and whose noise (if any) plays alone.
ChipChunkPlan planChipChunk (const BlockSnapshot& s, const ChunkModulation& m, ChunkBuses& buses)
{
    static_assert (renderChunkLength <= chipVoicePassLongest);
    ChipChunkPlan plan;
    if (s.sync || ! m.pitchFactorFixed)
        return plan;
    const bool toFilter = s.oscillators[0].filterRoute && s.anyFilter;
    for (size_t n = 0; n < 3; ++n)
    {
        const auto& o = s.oscillators[n];
        if (! (o.enabled && m.strobeAlwaysPasses[n] && m.lfoFactorFixed[n]
               && (o.filterRoute && s.anyFilter) == toFilter && (! o.noise || noiseAlone (o))))
            return plan;
    }

    auto& pass = plan.pass;
    pass.count = m.count;
    pass.dac = sidDacTable (s.model6581).data();
    pass.noiseOutputBytes[0] = noise_output_detail::lowByte.data();
    pass.noiseOutputBytes[1] = noise_output_detail::middleByte.data();
    pass.noiseOutputBytes[2] = noise_output_detail::highByte.data();
    pass.left = toFilter ? buses.filterLeft.data() : buses.dryLeft.data();
    pass.right = toFilter ? buses.filterRight.data() : buses.dryRight.data();
    for (size_t n = 0; n < 3; ++n)
    {
        const auto& o = s.oscillators[n];
        auto& x = pass.oscillators[n];
        x.pulseWidth12 = m.pulseWidth12[n].data();
        x.pulse = o.pulse;
        x.saw = o.saw;
        x.triangle = o.triangle;
        x.noise = o.noise;
        x.ring = s.ring;
        x.thin = combinedWaveformThinning (s.model6581, (o.pulse ? 1 : 0) + (o.saw ? 1 : 0) + (o.triangle ? 1 : 0));
        x.volume = o.volume;
        x.panLeft = m.panLeft[n].data();
        x.panRight = m.panRight[n].data();
        x.panHeld = holdsItsFirstBits (x.panLeft, m.count) && holdsItsFirstBits (x.panRight, m.count);
        x.scope = buses.scope[n].data();
        plan.run[n][0] = chipOscillatorPassFor (x, false);
        plan.run[n][1] = chipOscillatorPassFor (x, true);
    }
    plan.onePass = true;
    return plan;
}

// A voice of a chunk the plan lets through that sounds on every sample, its
// three oscillators kept alive, and whose noise is clocked at most once per
// step goes through the voice pass. Returns false, having changed nothing,
// otherwise.
bool renderInOnePass (Voice& voice, const VoiceBlockConstants& constants, const BlockSnapshot& s,
                      const ChunkModulation& m, ChipChunkPlan& plan)
{
    if (! plan.onePass)
        return false;
    std::array<std::uint32_t, 3> increment;
    for (size_t n = 0; n < 3; ++n)
    {
        const auto& o = s.oscillators[n];
        if (! ((n < 2 && s.coupled) || voice.oscActive[n]))
            return false;
        increment[n] = steadyPhaseIncrement (o.tuneFactor * constants.baseFrequency, m, n, s.accumulatorScale);
        if (o.noise && increment[n] > 0x100000u)
            return false;
    }

    auto& pass = plan.pass;
    const int count = pass.count;
    pass.velocityGain = constants.velocityGain;
    std::array<ChunkRun<float>, 3> levels;
    for (size_t n = 0; n < 3; ++n)
    {
        const auto& o = s.oscillators[n];
        const auto source = static_cast<size_t> (ringSourceOscillator ((int) n));
        auto& x = pass.oscillators[n];
        x.phaseBefore = voice.phase[n];
        x.increment = increment[n];
        x.ringSourceBefore = voice.phase[source];
        x.ringSourceIncrement = increment[source];
        x.noiseRegister = voice.noiseLfsr[n];
        const bool levelHeld = envelopeRests (voice.envLevel[n], voice.envStage[n], voice.oscActive[n], o.envelope);
        if (levelHeld)
        {
            x.levels = nullptr;
            x.heldLevel = voice.envLevel[n];
        }
        else
        {
            stepEnvelopeRun (levels[n].data(), count, voice.envLevel[n], voice.envStage[n], voice.oscActive[n],
                             o.envelope);
            x.levels = levels[n].data();
        }
        plan.run[n][levelHeld ? 1 : 0](pass, x);
    }

    for (size_t n = 0; n < 3; ++n)
    {
        voice.phase[n] = (voice.phase[n] + static_cast<std::uint32_t> (count) * increment[n]) & accumulatorMask;
        if (s.oscillators[n].noise)
            voice.noiseLfsr[n] = pass.oscillators[n].noiseRegister;
        else
            voice.noiseMixed[n] = false;
    }
    return true;
}

} // namespace

namespace
{
void renderChipVoice (Voice& voice, const VoiceBlockConstants& constants, const BlockSnapshot& s,
                      const ChunkModulation& m, ChunkBuses& buses, ChipChunkPlan& plan)
{
    if (voice.note < 0)
        return;

    // Coupling only ever sets the flags, and nothing in the chunk clears them.
    const bool anyActive = applyCoupling (voice, s.coupled);
    if (anyActive && renderInOnePass (voice, constants, s, m, plan))
        return;

    std::array<ChipOscillatorBlock, 3> oscillator;
    const auto tunedBase = tunedBaseFrequencies (s, constants.baseFrequency);
    for (size_t n = 0; n < 3; ++n)
    {
        const auto& o = s.oscillators[n];
        auto& c = oscillator[n];
        c.alive = (n < 2 && s.coupled) || voice.oscActive[n];
        c.toFilter = o.filterRoute && s.anyFilter;
        c.run = chipOscillatorRunFor (o.pulse, o.saw, o.triangle, o.noise, s.model6581, s.ring);
    }

    const int count = m.count;
    // Levels that rest throughout are only written out where a loop reads
    // them per sample.
    std::array<ChunkRun<float>, 3> levels;
    std::array<bool, 3> rests {};
    for (size_t n = 0; n < 3; ++n)
    {
        rests[n] = envelopeRests (voice.envLevel[n], voice.envStage[n], voice.oscActive[n], s.oscillators[n].envelope);
        if (rests[n])
            continue;
        stepEnvelopeRun (levels[n].data(), count, voice.envLevel[n], voice.envStage[n], voice.oscActive[n],
                         s.oscillators[n].envelope);
    }

    // How each oscillator goes into the buses.
    std::array<ChunkRun<float>, 3> samples;
    std::array<ChipOscillatorMixRun, 3> mix;
    ChipThreeOscillatorMixRun mixThree;
    bool allOpenOnOneRoute = true;
    for (size_t n = 0; n < 3; ++n)
    {
        auto& x = mix[n];
        x.enabled = s.oscillators[n].enabled;
        x.alive = oscillator[n].alive;
        x.alwaysSounds = m.strobeAlwaysPasses[n];
        x.volume = mixThree.volume[n] = s.oscillators[n].volume;
        x.velocityGain = constants.velocityGain;
        x.samples = mixThree.samples[n] = samples[n].data();
        x.levels = mixThree.levels[n] = levels[n].data();
        x.panLeft = mixThree.panLeft[n] = m.panLeft[n].data();
        x.panRight = mixThree.panRight[n] = m.panRight[n].data();
        x.strobePasses = m.strobePasses[n].data();
        const bool toFilter = oscillator[n].toFilter;
        x.left = toFilter ? buses.filterLeft.data() : buses.dryLeft.data();
        x.right = toFilter ? buses.filterRight.data() : buses.dryRight.data();
        x.scope = mixThree.scope[n] = buses.scope[n].data();
        allOpenOnOneRoute = allOpenOnOneRoute && x.enabled && x.alive && x.alwaysSounds
                            && oscillator[n].toFilter == oscillator[0].toFilter;
    }
    mixThree.velocityGain = constants.velocityGain;
    mixThree.left = mix[0].left;
    mixThree.right = mix[0].right;
    mixThree.levelsHeld = rests[0] && rests[1] && rests[2] && anyActive && allOpenOnOneRoute;
    for (size_t n = 0; n < 3; ++n)
    {
        mixThree.heldLevel[n] = voice.envLevel[n];
        if (rests[n] && ! mixThree.levelsHeld)
            std::fill (levels[n].begin(), levels[n].begin() + count, voice.envLevel[n]);
    }

    VoicePhaseRuns phases;
    std::array<ChipNoiseState, 3> noise;
    for (size_t n = 0; n < 3; ++n)
        noise[n] = { voice.noiseLfsr[n], voice.noiseMixed[n] };

    // Samples [from, to): phases, then each oscillator's samples and mix.
    const auto renderStretch = [&] (int from, int to) {
        const auto before = voice.phase;
        if (s.sync)
            advancePhasesSynced (phases, voice.phase, tunedBase, m, from, to, s.accumulatorScale);
        else
            advancePhasesFreely (phases, voice.phase, tunedBase, m, from, to, s.accumulatorScale);

        for (size_t n = 0; n < 3; ++n)
        {
            const auto source = static_cast<size_t> (ringSourceOscillator ((int) n));
            ChipOscillatorRun run;
            run.phase = phases.phase[n].data() + from;
            run.unsyncedPhase = (s.sync ? phases.unsynced[n].data() : phases.phase[n].data()) + from;
            run.ringSourcePhase = phases.phase[source].data() + from;
            run.phaseBefore = before[n];
            run.pulseWidth12 = m.pulseWidth12[n].data() + from;
            run.count = to - from;
            run.steady = phases.steady[n];
            run.increment = phases.steadyIncrement[n];
            oscillator[n].run (run, noise[n], samples[n].data() + from);
        }

        if (allOpenOnOneRoute)
        {
            mixThree.from = from;
            mixThree.to = to;
            mixThreeChipOscillators (mixThree);
            return;
        }

        for (size_t n = 0; n < 3; ++n)
        {
            mix[n].from = from;
            mix[n].to = to;
            mixChipOscillator (mix[n]);
        }
    };

    // A voice with no active oscillator and all three levels down is skipped
    // for that sample: its phases stand still. Each run of samples that is
    // not skipped is rendered in turn.
    if (anyActive)
    {
        renderStretch (0, count);
    }
    else
    {
        const auto rendered = [&] (int i) {
            const auto k = (size_t) i;
            return levels[0][k] > 0.0001f || levels[1][k] > 0.0001f || levels[2][k] > 0.0001f;
        };
        for (int from = 0; from < count;)
        {
            if (! rendered (from))
            {
                ++from;
                continue;
            }
            int to = from + 1;
            while (to < count && rendered (to))
                ++to;
            renderStretch (from, to);
            from = to;
        }
    }

    for (size_t n = 0; n < 3; ++n)
    {
        voice.noiseLfsr[n] = noise[n].noise;
        voice.noiseMixed[n] = noise[n].mixed;
    }
}
} // namespace

void KorvelleAudioProcessor::renderChipVoicesForChunk (const BlockSnapshot& s, const ChunkModulation& m,
                                                       ChunkBuses& buses)
{
    auto plan = planChipChunk (s, m, buses);
    const size_t voiceCount = std::min (voices.size(), voiceBlockConstants.size());
    for (size_t j = 0; j < voiceCount; ++j)
        renderChipVoice (voices[j], voiceBlockConstants[j], s, m, buses, plan);
}
