// One voice for one sample: envelopes, pitch, portamento, phases with hard
// sync, the oscillators of the voice model, pan, the sounding rules and the
// mix into the dry and filter buses.
#include "processor/PluginProcessor.h"

#include "engine/FastTanh.h"
#include "engine/layer/LayerWaveforms.h"
#include "engine/layer/PlainWaveforms.h"
#include "engine/layer/StateVariableFilter.h"
#include "engine/modulation/Portamento.h"
#include "engine/SidOscillator.h"

#include <algorithm>
#include <cmath>

namespace
{
// Chip model: routed oscillators go to the filter bus while a filter is on.
void routeOscillatorOutput (MixBuses& buses, bool route, bool anyFilter, float left, float right)
{
    // Both conditions must hold: a routed oscillator goes dry while every filter is off.
    if (route && anyFilter)
    {
        buses.filterLeft += left;
        buses.filterRight += right;
    }
    else
    {
        buses.dryLeft += left;
        buses.dryRight += right;
    }
}

// Layer model: every switched-on filter type runs through the voice's one
// state pair in turn; the result is the mean of their shaped outputs.
void filterLayerVoice (Voice& voice, const BlockSnapshot& s, const SampleModulation& m, float& left, float& right)
{
    // Sized for the four filter types. Slots past `count` stay zero; `fastTanh4` shapes them, but
    // they are never summed.
    std::array<float, 4> drivenLeft {}, drivenRight {};
    int count = 0;
    auto& state = voice.voiceFilterState;

    for (int t = 0; t < 4; ++t)
    {
        const auto& filter = s.filters[(size_t) t];
        if (! filter.on)
            continue;

        const auto& c = m.filters[(size_t) t];
        // Drive scales the output gain linearly: drive 0 leaves 1, drive 0.5 gives 3.
        const float drive = filter.drive * 4.0f + 1.0f;
        // Each switched-on type filters the same unfiltered input, not the previous type's output.
        // They share the one state pair, and the type index selects the mode.
        const auto y = processStateVariableFilterStereo (left, right, c.coefficient, c.damping, state, t, s.model6581);
        drivenLeft[(size_t) count] = y.left * drive;
        drivenRight[(size_t) count] = y.right * drive;
        ++count;
    }

    // Shaped together, summed in filter order.
    const auto shapedLeft = fastTanh4 (drivenLeft);
    const auto shapedRight = fastTanh4 (drivenRight);
    float sumLeft = 0.0f, sumRight = 0.0f;
    for (size_t k = 0; k < (size_t) count; ++k)
    {
        sumLeft += shapedLeft[k];
        sumRight += shapedRight[k];
    }

    // The mean over the types that are on; for two types this halves the summed shaped outputs.
    left = sumLeft / (float) count;
    right = sumRight / (float) count;
}
} // namespace

// Renders one sample of voice j into the buses. It steps the envelopes, computes pitch with
// portamento for the selected voice, advances the phases with optional hard sync, then renders the
// oscillators of the chip or layer model. Pan, the sounding rules and the mix come last. The chip
// model routes each oscillator separately; the layer model mixes first and filters the mix.
void KorvelleAudioProcessor::renderVoice (int j, Voice& voice, const BlockSnapshot& s, const SampleModulation& m,
                                          MixBuses& buses)
{
    // A negative note marks an unused slot.
    if (voice.note < 0)
        return;

    const auto& osc = s.oscillators;
    const bool anyActive = applyCoupling (voice, s.coupled);
    for (int k = 0; k < 3; ++k)
        stepAmplitudeEnvelope (voice, k, osc[(size_t) k].envelope, s.sidModel);

    const auto& e = voice.envLevel;
    // A silent voice returns before its phases advance or portamento is touched. Silent means no
    // active oscillator and every envelope at or below 0.0001.
    if (! anyActive && e[0] <= 0.0001f && e[1] <= 0.0001f && e[2] <= 0.0001f)
        return;

    // Pitch.
    const float base = voiceBlockConstants[(size_t) j].baseFrequency;
    std::array<float, 3> frequency {};
    for (size_t n = 0; n < 3; ++n)
    {
        float f = osc[n].tuneFactor * base * m.lfoFactor[n] * m.pitchFactor;

        // Portamento state is one value per oscillator, shared across voices, and only the voice
        // selected for oscillator n drives it.
        if (j == m.selectedVoice[n])
        {
            if (s.portamentoOn && osc[n].voiceMode == VoiceMode::mono)
            {
                // Zero or below means no glide has started yet, so the first sample begins at the
                // target pitch.
                if (portamentoFrequency[n] <= 0.0)
                    portamentoFrequency[n] = f;
                glideToward (portamentoFrequency[n], f, s.portamentoCoefficient);
                f = static_cast<float> (portamentoFrequency[n]);
            }
            else
            {
                // While gliding is off, the state follows the target, so turning it on glides from
                // the current pitch.
                portamentoFrequency[n] = f;
            }
        }
        frequency[n] = f;
    }

    // Phases, with hard sync on the sums taken before any restart.
    std::array<uint32_t, 3> oldPhase = voice.phase, newPhase {};
    std::array<bool, 3> wrapped {};
    for (size_t n = 0; n < 3; ++n)
    {
        const auto step = advanceAccumulator (oldPhase[n], phaseIncrement (s.accumulatorScale, frequency[n]));
        newPhase[n] = step.next;
        wrapped[n] = step.wrapped;
    }
    // The sums before sync are kept for the chip noise clock, which must see them rather than the
    // restarted phases.
    const auto unsynced = newPhase;
    if (s.sync)
        applyHardSync (newPhase, wrapped);

    std::array<float, 3> sample {};
    if (s.sidModel)
    {
        for (size_t n = 0; n < 3; ++n)
            if (osc[n].noise)
                clockNoiseLfsr (voice.noiseLfsr[n], oldPhase[n], unsynced[n]);

        voice.phase = newPhase;
        for (size_t n = 0; n < 3; ++n)
        {
            // Ring modulation reads bit 23, the top bit of the 24-bit phase, of the source
            // oscillator's new phase.
            const bool ringMsb = (newPhase[(size_t) ringSourceOscillator ((int) n)] & 0x800000u) != 0;
            sample[n] = renderSidOscillator (newPhase[n], m.pulseWidth12[n], voice.noiseLfsr[n], voice.noiseMixed[n],
                                             osc[n].pulse, osc[n].saw, osc[n].triangle, osc[n].noise, ringMsb, s.ring,
                                             s.model6581);
        }
    }
    else
    {
        voice.phase = newPhase;
        for (size_t n = 0; n < 3; ++n)
        {
            if (osc[n].morph)
                sample[n] = renderMorphedWaveform (newPhase[n], m.pulseWidth12[n], voice.layerNoiseLfsr, m.morphPosition[n],
                                                   osc[n].waveformList);
            else if (n == 0 && s.ring)
                sample[n] = renderTriangleSample (newPhase[n], m.pulseWidth12[n], voice.layerNoiseLfsr);
            else
                sample[n] = renderWeightedWaveformMix (newPhase[n], m.pulseWidth12[n], voice.layerNoiseLfsr, osc[n].layer);
        }
    }

    // Which oscillators sound in this voice for this sample.
    std::array<bool, 3> sounding {};
    for (size_t n = 0; n < 3; ++n)
    {
        // Coupling keeps oscillators 1 and 2 alive. Otherwise an oscillator needs to be active or
        // have an envelope above the silence threshold.
        const bool alive = (n < 2 && s.coupled) || voice.oscActive[n] || e[n] > 0.0001f;
        // A mono oscillator sounds only in the voice selected for it.
        const bool modeAllows = osc[n].voiceMode == VoiceMode::poly || j == m.selectedVoice[n];
        sounding[n] = osc[n].enabled && alive && modeAllows && m.strobePasses[n];
    }

    std::array<float, 3> l {}, r {};
    for (size_t n = 0; n < 3; ++n)
        if (sounding[n])
        {
            l[n] = sample[n] * osc[n].volume * m.panLeft[n];
            r[n] = sample[n] * osc[n].volume * m.panRight[n];
        }

    const float vc = voiceBlockConstants[(size_t) j].velocityGain;

    if (s.sidModel)
    {
        for (size_t n = 0; n < 3; ++n)
        {
            // The scope gets only the left contribution, taken before any filter.
            routeOscillatorOutput (buses, osc[n].filterRoute, s.anyFilter, l[n] * e[n] * vc, r[n] * e[n] * vc);
            buses.scope[n] += l[n] * e[n] * vc;
        }
        return;
    }

    if (s.ring && sounding[0] && sounding[1])
    {
        // Oscillator 1's sample times the sign of oscillator 2, scaled by 0.84. For sample 0.5,
        // volume 1 and oscillator 2 at −0.2, this gives −0.42. Oscillators 1 and 2 reach the dry
        // bus only through this product, and this path skips the voice filter.
        const float ring = sample[0] * osc[0].volume * (sample[1] >= 0.0f ? 1.0f : -1.0f) * 0.84f;
        const float mEnv = std::min (e[0], e[1]);
        buses.dryLeft += m.panLeft[0] * ring * mEnv * vc + e[2] * l[2] * vc;
        buses.dryRight += m.panRight[0] * ring * mEnv * vc + e[2] * r[2] * vc;
        buses.scope[0] += l[0] * e[0] * vc;
        buses.scope[1] += l[1] * e[1] * vc;
        buses.scope[2] += e[2] * l[2] * vc;
        return;
    }

    // The three oscillators are mixed before filtering, so the scope below sees the unfiltered
    // contributions.
    float mixLeft = (l[0] * e[0] + l[1] * e[1] + l[2] * e[2]) * vc;
    float mixRight = (r[0] * e[0] + r[1] * e[1] + r[2] * e[2]) * vc;
    for (size_t n = 0; n < 3; ++n)
        buses.scope[n] += l[n] * e[n] * vc;

    // The voice filter processes the whole mix and replaces it with the mean of the shaped
    // outputs.
    if (s.anyFilter)
        filterLayerVoice (voice, s, m, mixLeft, mixRight);

    buses.dryLeft += mixLeft;
    buses.dryRight += mixRight;
}
