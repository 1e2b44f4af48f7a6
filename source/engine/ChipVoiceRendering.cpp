// One chip-model voice over one chunk. It gives exactly what renderVoice
// gives sample by sample, in passes over the chunk: the three envelopes, then
// the phases (with hard sync when it is on), then each oscillator's samples
// through the loop made for its waveform switches (ChipOscillatorRun.h),
// then the mix into the buses (the three oscillators in one pass when all
// three sound throughout into the same buses). Everything fixed for the
// block is decided once, outside the sample loops; the mix works on runs of
// samples, and the bus sums are added voice by voice, oscillator by
// oscillator, in the same order as sample by sample.
#include "processor/PluginProcessor.h"

#include "engine/ChipOscillatorRun.h"
#include "engine/SidOscillator.h"
#include "engine/VoicePhases.h"

#include <algorithm>

namespace
{
struct ChipOscillatorBlock
{
    bool alive = false;       // counts as sounding whatever its level
    bool toFilter = false;    // routed while a filter is on
    ChipOscillatorRunFunction run = nullptr;
};

// The envelope levels of one oscillator after each sample's step. A held
// level at its sustain would step to exactly itself, so the rest of the
// chunk keeps it.
void stepEnvelopeRun (float* levels, int count, float& level, std::uint8_t& stage, bool active,
                      const AmplitudeEnvelopeSettings& envelope)
{
    for (int i = 0; i < count; ++i)
    {
        if (active && stage == 2 && level == envelope.sustainLevel16)
        {
            std::fill (levels + i, levels + count, level);
            return;
        }
        stepEnvelopeLevel (level, stage, active, envelope, true);
        levels[i] = level;
    }
}

// One oscillator's samples [from, to) into the buses.
struct OscillatorMix
{
    bool enabled = false, alive = false, strobeAlwaysPasses = false;
    float volume = 0.0f, velocityGain = 0.0f;
};

// Kept out of line: the restrict-qualified runs are what lets the compiler
// work them several samples at a time.
[[gnu::noinline]] void mixOscillator (const OscillatorMix& mix, int from, int to, const float* __restrict samples,
                                      const float* __restrict levels, const float* __restrict panLeft,
                                      const float* __restrict panRight, const bool* __restrict strobePasses,
                                      float* __restrict left, float* __restrict right, float* __restrict scope)
{
    const float volume = mix.volume, velocityGain = mix.velocityGain;

    if (mix.enabled && mix.alive && mix.strobeAlwaysPasses)
    {
        // Sounding on every sample: one straight run.
        for (int i = from; i < to; ++i)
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

    const bool enabled = mix.enabled, alive = mix.alive;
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

// Three oscillators that sound on every sample of the stretch into the same
// pair of buses: each bus sample takes the three in oscillator order, as
// three passes of mixOscillator would add them, in one pass.
[[gnu::noinline]] void mixThreeOscillators (int from, int to, const std::array<float, 3>& volume, float velocityGain,
                                            const float* __restrict samples0, const float* __restrict samples1,
                                            const float* __restrict samples2, const float* __restrict levels0,
                                            const float* __restrict levels1, const float* __restrict levels2,
                                            const ChunkModulation& m, float* __restrict left,
                                            float* __restrict right, float* __restrict scope0,
                                            float* __restrict scope1, float* __restrict scope2)
{
    const float* __restrict panLeft0 = m.panLeft[0].data();
    const float* __restrict panLeft1 = m.panLeft[1].data();
    const float* __restrict panLeft2 = m.panLeft[2].data();
    const float* __restrict panRight0 = m.panRight[0].data();
    const float* __restrict panRight1 = m.panRight[1].data();
    const float* __restrict panRight2 = m.panRight[2].data();
    const float volume0 = volume[0], volume1 = volume[1], volume2 = volume[2];

    for (int i = from; i < to; ++i)
    {
        const float outLeft0 = samples0[i] * volume0 * panLeft0[i] * levels0[i] * velocityGain;
        const float outRight0 = samples0[i] * volume0 * panRight0[i] * levels0[i] * velocityGain;
        const float outLeft1 = samples1[i] * volume1 * panLeft1[i] * levels1[i] * velocityGain;
        const float outRight1 = samples1[i] * volume1 * panRight1[i] * levels1[i] * velocityGain;
        const float outLeft2 = samples2[i] * volume2 * panLeft2[i] * levels2[i] * velocityGain;
        const float outRight2 = samples2[i] * volume2 * panRight2[i] * levels2[i] * velocityGain;
        left[i] = left[i] + outLeft0 + outLeft1 + outLeft2;
        right[i] = right[i] + outRight0 + outRight1 + outRight2;
        scope0[i] += outLeft0;
        scope1[i] += outLeft1;
        scope2[i] += outLeft2;
    }
}
} // namespace

void KorvelleAudioProcessor::renderChipVoiceChunk (int j, Voice& voice, const BlockSnapshot& s,
                                                   const ChunkModulation& m, ChunkBuses& buses)
{
    if (voice.note < 0)
        return;

    // Coupling only ever sets the flags, and nothing in the chunk clears them.
    const bool anyActive = applyCoupling (voice, s.coupled);

    const auto& constants = voiceBlockConstants[(size_t) j];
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
    std::array<ChunkRun<float>, 3> levels;
    for (size_t n = 0; n < 3; ++n)
        stepEnvelopeRun (levels[n].data(), count, voice.envLevel[n], voice.envStage[n], voice.oscActive[n],
                         s.oscillators[n].envelope);

    // How each oscillator goes into the buses.
    std::array<OscillatorMix, 3> mix;
    std::array<float, 3> volume {};
    bool allOpenOnOneRoute = true;
    for (size_t n = 0; n < 3; ++n)
    {
        auto& x = mix[n];
        x.enabled = s.oscillators[n].enabled;
        x.alive = oscillator[n].alive;
        x.strobeAlwaysPasses = m.strobeAlwaysPasses[n];
        x.volume = volume[n] = s.oscillators[n].volume;
        x.velocityGain = constants.velocityGain;
        allOpenOnOneRoute = allOpenOnOneRoute && x.enabled && x.alive && x.strobeAlwaysPasses
                            && oscillator[n].toFilter == oscillator[0].toFilter;
    }

    VoicePhaseRuns phases;
    std::array<ChunkRun<float>, 3> samples;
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
            oscillator[n].run (run, noise[n], samples[n].data() + from);
        }

        if (allOpenOnOneRoute)
        {
            const bool toFilter = oscillator[0].toFilter;
            mixThreeOscillators (from, to, volume, constants.velocityGain, samples[0].data(), samples[1].data(),
                                 samples[2].data(), levels[0].data(), levels[1].data(), levels[2].data(), m,
                                 toFilter ? buses.filterLeft.data() : buses.dryLeft.data(),
                                 toFilter ? buses.filterRight.data() : buses.dryRight.data(), buses.scope[0].data(),
                                 buses.scope[1].data(), buses.scope[2].data());
            return;
        }

        for (size_t n = 0; n < 3; ++n)
        {
            const bool toFilter = oscillator[n].toFilter;
            mixOscillator (mix[n], from, to, samples[n].data(), levels[n].data(), m.panLeft[n].data(),
                           m.panRight[n].data(), m.strobePasses[n].data(),
                           toFilter ? buses.filterLeft.data() : buses.dryLeft.data(),
                           toFilter ? buses.filterRight.data() : buses.dryRight.data(), buses.scope[n].data());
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
