// One chip-model voice over a run of samples. It gives exactly what
// renderVoice gives sample by sample; the voice's state stays in locals for
// the whole run, what is fixed for the block is read once, and the three
// oscillators are written out one after another rather than looped over.
#include "processor/PluginProcessor.h"

#include "engine/SidOscillator.h"

#include <type_traits>

namespace
{
// What one oscillator of the chip model needs that is fixed for the block.
struct ChipOscillatorConstants
{
    bool pulse = false, saw = false, triangle = false, noise = false;
    bool enabled = false;
    bool alwaysAlive = false; // oscillators 1 and 2 under coupling
    bool toFilter = false;    // routed while a filter is on
    float tunedBase = 0.0f;   // tune factor × the voice's base frequency
    float volume = 0.0f;
    AmplitudeEnvelopeSettings envelope;
};

// The running state of one oscillator of the voice.
struct ChipOscillatorState
{
    std::uint32_t phase = 0, noise = 0;
    bool noiseMixed = false;
    bool active = false;
    float level = 0.0f;
    std::uint8_t stage = 0;
};

template <std::size_t n>
using OscillatorIndex = std::integral_constant<std::size_t, n>;

// Calls f with oscillators 0, 1 and 2 as compile-time indexes.
template <typename Function>
inline void forEachOscillator (Function&& f)
{
    f (OscillatorIndex<0> {});
    f (OscillatorIndex<1> {});
    f (OscillatorIndex<2> {});
}

// Clocks a noise register kept in a register-allocated local.
inline void clockNoise (std::uint32_t& noise, std::uint32_t oldPhase, std::uint32_t newPhase)
{
    std::uint32_t r = noise;
    clockNoiseLfsrInline (r, oldPhase, newPhase);
    noise = r;
}
} // namespace

void KorvelleAudioProcessor::renderChipVoiceChunk (int j, Voice& voice, const BlockSnapshot& s,
                                                   const SampleModulation* modulation, MixBuses* buses, int count)
{
    if (voice.note < 0)
        return;

    // Coupling only ever sets the flags, and nothing in the run clears them.
    if (s.coupled && voice.gate)
        voice.oscActive[0] = voice.oscActive[1] = true;
    const bool anyActive = voice.oscActive[0] || voice.oscActive[1] || voice.oscActive[2];

    const auto& constants = voiceBlockConstants[(size_t) j];
    const float vc = constants.velocityGain;
    const bool sync = s.sync, ring = s.ring, model6581 = s.model6581;
    const float pitchFactor = s.pitchFactor, scale = s.accumulatorScale;

    std::array<ChipOscillatorConstants, 3> oscillator;
    std::array<ChipOscillatorState, 3> state;
    for (size_t n = 0; n < 3; ++n)
    {
        const auto& o = s.oscillators[n];
        auto& c = oscillator[n];
        c.pulse = o.pulse;
        c.saw = o.saw;
        c.triangle = o.triangle;
        c.noise = o.noise;
        c.enabled = o.enabled;
        c.alwaysAlive = n < 2 && s.coupled;
        c.toFilter = o.filterRoute && s.anyFilter;
        c.tunedBase = o.tuneFactor * constants.baseFrequency;
        c.volume = o.volume;
        c.envelope = o.envelope;

        auto& st = state[n];
        st.phase = voice.phase[n];
        st.noise = voice.noiseLfsr[n];
        st.noiseMixed = voice.noiseMixed[n];
        st.active = voice.oscActive[n];
        st.level = voice.envLevel[n];
        st.stage = voice.envStage[n];
    }

    for (int i = 0; i < count; ++i)
    {
        const auto& m = modulation[i];

        forEachOscillator ([&] (auto n) {
            auto& st = state[n];
            const auto& envelope = oscillator[n].envelope;
            // A held level at its sustain would step to exactly itself.
            if (st.active && st.stage == 2 && st.level == envelope.sustainLevel16)
                return;
            stepEnvelopeLevel (st.level, st.stage, st.active, envelope, true);
        });

        if (! anyActive && state[0].level <= 0.0001f && state[1].level <= 0.0001f && state[2].level <= 0.0001f)
            continue;

        // Phases, with hard sync on the sums taken before any restart.
        std::array<uint32_t, 3> newPhase {};
        std::array<bool, 3> wrapped {};
        forEachOscillator ([&] (auto n) {
            const float f = oscillator[n].tunedBase * m.lfoFactor[n] * pitchFactor;
            const auto step = advanceAccumulator (state[n].phase, phaseIncrement (scale, f));
            newPhase[n] = step.next;
            if (sync)
                wrapped[n] = step.wrapped;
            if (oscillator[n].noise)
                clockNoise (state[n].noise, state[n].phase, step.next);
        });

        if (sync)
            applyHardSync (newPhase, wrapped);

        MixBuses b = buses[i];
        forEachOscillator ([&] (auto n) {
            const auto& c = oscillator[n];
            auto& st = state[n];
            st.phase = newPhase[n];

            constexpr auto ringSource = static_cast<std::size_t> (ringSourceOscillator (static_cast<int> (n())));
            const bool ringMsb = (newPhase[ringSource] & 0x800000u) != 0;
            const float sample = renderSidOscillator (st.phase, m.pulseWidth12[n], st.noise, st.noiseMixed, c.pulse,
                                                      c.saw, c.triangle, c.noise, ringMsb, ring, model6581);

            const bool alive = c.alwaysAlive || st.active || st.level > 0.0001f;
            float l = 0.0f, r = 0.0f;
            if (c.enabled && alive && m.strobePasses[n])
            {
                l = sample * c.volume * m.panLeft[n];
                r = sample * c.volume * m.panRight[n];
            }

            const float outLeft = l * st.level * vc;
            const float outRight = r * st.level * vc;
            if (c.toFilter)
            {
                b.filterLeft += outLeft;
                b.filterRight += outRight;
            }
            else
            {
                b.dryLeft += outLeft;
                b.dryRight += outRight;
            }
            b.scope[n] += outLeft;
        });
        buses[i] = b;
    }

    for (size_t n = 0; n < 3; ++n)
    {
        const auto& st = state[n];
        voice.phase[n] = st.phase;
        voice.noiseLfsr[n] = st.noise;
        voice.noiseMixed[n] = st.noiseMixed;
        voice.envLevel[n] = st.level;
        voice.envStage[n] = st.stage;
    }
}
