// One chip-model voice over a run of samples. It gives exactly what
// renderVoice gives sample by sample; the voice's state stays in locals for
// the whole run and what is fixed for the block is read once.
#include "processor/PluginProcessor.h"

#include "engine/SidOscillator.h"

namespace
{
// What one oscillator of the chip model needs that is fixed for the block.
struct ChipOscillatorConstants
{
    bool pulse = false, saw = false, triangle = false, noise = false;
    bool enabled = false;
    bool toFilter = false;  // routed while a filter is on
    float tunedBase = 0.0f; // tune factor × the voice's base frequency
    float volume = 0.0f;
    const AmplitudeEnvelopeSettings* envelope = nullptr;
};
} // namespace

void KorvelleAudioProcessor::renderChipVoiceChunk (int j, Voice& voice, const BlockSnapshot& s,
                                                   const SampleModulation* modulation, MixBuses* buses, int count)
{
    if (voice.note < 0)
        return;

    // Coupling only ever sets the flags, and nothing in the run clears them.
    if (s.coupled && voice.gate)
        voice.oscActive[0] = voice.oscActive[1] = true;
    const auto active = voice.oscActive;
    const bool anyActive = active[0] || active[1] || active[2];

    const auto& constants = voiceBlockConstants[(size_t) j];
    const float vc = constants.velocityGain;
    std::array<ChipOscillatorConstants, 3> oscillator;
    for (size_t n = 0; n < 3; ++n)
    {
        const auto& o = s.oscillators[n];
        auto& c = oscillator[n];
        c.pulse = o.pulse;
        c.saw = o.saw;
        c.triangle = o.triangle;
        c.noise = o.noise;
        c.enabled = o.enabled;
        c.toFilter = o.filterRoute && s.anyFilter;
        c.tunedBase = o.tuneFactor * constants.baseFrequency;
        c.volume = o.volume;
        c.envelope = &o.envelope;
    }
    const bool coupled = s.coupled, sync = s.sync, ring = s.ring, model6581 = s.model6581;
    const float pitchFactor = s.pitchFactor, scale = s.accumulatorScale;

    Voice v = voice;
    auto& e = v.envLevel;

    for (int i = 0; i < count; ++i)
    {
        const auto& m = modulation[i];

        for (int n = 0; n < 3; ++n)
            stepAmplitudeEnvelope (v, n, *oscillator[(size_t) n].envelope, true);

        if (! anyActive && e[0] <= 0.0001f && e[1] <= 0.0001f && e[2] <= 0.0001f)
            continue;

        // Phases, with hard sync on the sums taken before any restart.
        std::array<uint32_t, 3> newPhase {};
        std::array<bool, 3> wrapped {};
        for (size_t n = 0; n < 3; ++n)
        {
            const float f = oscillator[n].tunedBase * m.lfoFactor[n] * pitchFactor;
            const auto step = advanceAccumulator (v.phase[n], phaseIncrement (scale, f));
            newPhase[n] = step.next;
            wrapped[n] = step.wrapped;
        }

        for (size_t n = 0; n < 3; ++n)
            if (oscillator[n].noise)
                clockNoiseLfsrInline (v.noiseLfsr[n], v.phase[n], newPhase[n]);

        if (sync)
            applyHardSync (newPhase, wrapped);
        v.phase = newPhase;

        auto& b = buses[i];
        for (size_t n = 0; n < 3; ++n)
        {
            const auto& c = oscillator[n];
            const bool ringMsb = (newPhase[(size_t) ringSourceOscillator ((int) n)] & 0x800000u) != 0;
            const float sample = renderSidOscillator (newPhase[n], m.pulseWidth12[n], v.noiseLfsr[n], v.noiseMixed[n],
                                                      c.pulse, c.saw, c.triangle, c.noise, ringMsb, ring, model6581);

            const bool alive = (n < 2 && coupled) || active[n] || e[n] > 0.0001f;
            const bool strobeAllows = ! m.strobeInGap && (m.strobeSelection < 0 || m.strobeSelection == (int) n);
            float l = 0.0f, r = 0.0f;
            if (c.enabled && alive && strobeAllows)
            {
                l = sample * c.volume * m.panLeft[n];
                r = sample * c.volume * m.panRight[n];
            }

            const float outLeft = l * e[n] * vc;
            const float outRight = r * e[n] * vc;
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
        }
    }

    voice = v;
}
