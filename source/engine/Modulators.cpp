// The per-sample modulator step of the render loop and its plain parts.
#include "engine/Modulators.h"

#include "engine/Lfo.h"
#include "engine/PulseWidth.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

// Collects, in voice order, the voices whose envelope for this oscillator exceeds 0.0001 or whose
// oscillator is active with the gate held. Voices beyond the list's capacity are dropped.
void buildVoiceRenderList (const std::vector<Voice>& voices, int oscillator, VoiceIndexList& list)
{
    const auto k = (size_t) oscillator;
    list.count = 0;
    const int n = std::min ((int) voices.size(), (int) list.indexes.size());

    for (int i = 0; i < n; ++i)
    {
        const auto& v = voices[(size_t) i];
        if (v.envLevel[k] > 0.0001f || (v.oscActive[k] && v.gate))
            list.indexes[(size_t) list.count++] = i;
    }
}

// Moves to the next list entry each time the phase, running at rateHz, wraps past 2π. The list
// must be non-empty, and the caller checks its count first.
int selectParaphonyVoice (const VoiceIndexList& list, float& phase, int& index, float rateHz, float sampleRate)
{
    // The floor keeps a zero or negative rate from stalling the phase.
    const float rate = std::max (0.001f, rateHz);
    const float old = phase;
    phase += rate * twoPiF / sampleRate;
    if (phase >= twoPiF)
        phase -= twoPiF;

    // A wrap shows as the phase going down. At 4 Hz and 48000 Hz the step is about 0.000524 rad,
    // so the voice changes every 12000 samples.
    if (old > phase)
        index = (index + 1) % list.count;
    // The list can shrink between samples. The double modulo also maps negatives, so index 5 with
    // count 3 becomes 2, and −1 becomes 2.
    if (index >= list.count || index < 0)
        index = ((index % list.count) + list.count) % list.count;

    return list.indexes[(size_t) index];
}

// Holds each entry of order for period seconds. With a positive gap it then returns −1 with inGap
// set for gap seconds before moving to the next entry.
StrobeResult stepStrobe (bool& inGap, float& clock, float& gapClock, int& index, const int* order, int count,
                         float period, float gap, float sampleRate)
{
    if (count <= 0)
        return {};

    if (index >= count)
        index = 0;

    const float tick = 1.0f / sampleRate;

    if (inGap)
    {
        gapClock += tick;
        if (gapClock >= gap)
        {
            // Subtracting instead of zeroing carries the overshoot, so the timing does not drift.
            gapClock -= gap;
            inGap = false;
            index = (index + 1) % count;
            return { order[index], false };
        }
        return { -1, true };
    }

    clock += tick;
    if (clock >= period)
    {
        clock -= period;
        // With a gap the index advances when the gap ends; without one it advances here at once.
        if (gap > 0.0f)
        {
            inGap = true;
            gapClock = 0.0f;
            return { -1, true };
        }
        index = (index + 1) % count;
    }
    return { order[index], false };
}

CutoffCoefficients modulateCutoff (const FilterTypeSnapshot& filter, float depth, float envelopeLevel,
                                   float automationPhase, bool fullSweep, bool model6581, double sampleRate,
                                   const CutoffCoefficients& unchanged)
{
    if (! filter.automation && std::abs (depth) <= 1.0e-6f)
        return unchanged;

    float c = juce::jlimit (0.0f, 1.0f, depth * envelopeLevel + filter.cutoff);
    if (filter.automation)
        c = fullSweep ? std::sin (automationPhase) * 0.5f + 0.5f
                      : juce::jlimit (0.0f, 1.0f, std::sin (automationPhase) * 0.2f + c);

    return makeCutoffCoefficients (c, filter.resonance, model6581, sampleRate);
}

// Without the SID model each filter keeps its own depth. With it only depths[0] is set, to the
// mean of the enabled filters' depths (0.2 and 0.6 give 0.4); it falls back to filter 0's depth
// when none is on, and the others stay 0.
std::array<float, 4> filterEnvelopeDepths (const BlockSnapshot& s)
{
    std::array<float, 4> depths {};
    if (! s.sidModel)
    {
        for (size_t k = 0; k < 4; ++k)
            depths[k] = s.filters[k].envelopeDepth;
        return depths;
    }

    float sum = 0.0f;
    int enabled = 0;
    for (const auto& f : s.filters)
        if (f.on)
        {
            sum += f.envelopeDepth;
            ++enabled;
        }
    depths[0] = enabled > 0 ? sum / (float) enabled : s.filters[0].envelopeDepth;
    return depths;
}

// Values are read at the current phases before those phases advance. Voice selection, pan, filter
// cutoffs and the strobe follow, and all phases, clocks and indexes are kept between calls.
void KorvelleAudioProcessor::advanceModulators (const BlockSnapshot& s, SampleModulation& m)
{
    const float sr = static_cast<float> (sampleRate);
    const auto& osc = s.oscillators;

    std::array<float, 3> lfoValue {}, pwmSine {};
    for (size_t n = 0; n < 3; ++n)
    {
        lfoValue[n] = osc[n].lfoOn ? lfoSample (osc[n].lfoShape, lfoPhase[n], sharedNoiseRegister) : 0.0f;
        const bool pwmOn = std::abs (osc[n].pwmDepth) > 1.0e-6f;
        pwmSine[n] = pwmOn ? std::sin (pwmPhase[n]) : 0.0f;
        m.pulseWidth12[n] = pwmOn ? pulseWidthTo12Bit (osc[n].pulseWidth, pwmSine[n], osc[n].pwmDepth, s.sidModel)
                                  : osc[n].fixedPulseWidth12;

        if (osc[n].lfoOn)
            lfoPhase[n] = advanceModulatorPhase (lfoPhase[n], osc[n].lfoRate, sr);
        if (pwmOn)
            pwmPhase[n] = advanceModulatorPhase (pwmPhase[n], osc[n].pwmRate, sr);
    }

    aftertouchPhase = advanceModulatorPhase (aftertouchPhase, s.vibratoRate, sr);

    for (size_t n = 0; n < 3; ++n)
        if (osc[n].panAutomation)
            panAutomationPhase[n] = advanceModulatorPhase (panAutomationPhase[n], osc[n].panAutomationRate, sr);

    for (size_t k = 0; k < 4; ++k)
        if (s.filters[k].automation)
            filterAutomationPhase[k] =
                advanceModulatorPhase (filterAutomationPhase[k], s.filters[k].automationRate, sr);

    for (size_t n = 0; n < 3; ++n)
    {
        if (osc[n].sweepOn)
            lfoSweepPhase[n] = advanceModulatorPhase (lfoSweepPhase[n], osc[n].sweepRate, sr);

        if (osc[n].morph)
            morphPosition[n] = wrapPhase (osc[n].morphRate / sr + morphPosition[n], 1.0f);
        m.morphPosition[n] = morphPosition[n];
    }

    for (size_t n = 0; n < 3; ++n)
    {
        // The sweep scales LFO depth between 0 and 1; with no sweep the full depth applies.
        const float sweep = osc[n].sweepOn ? std::sin (lfoSweepPhase[n]) * 0.5f + 0.5f : 1.0f;

        if (osc[n].voiceMode == VoiceMode::poly)
        {
            m.selectedVoice[n] = -1;
        }
        else
        {
            VoiceIndexList& list = voiceRenderLists[n];
            buildVoiceRenderList (voices, (int) n, list);
            // As in poly mode, −1 marks that no voice is selected when nothing sounds.
            if (list.count == 0)
                m.selectedVoice[n] = -1;
            else if (osc[n].voiceMode == VoiceMode::mono)
                m.selectedVoice[n] = list.indexes[(size_t) list.count - 1];
            else
                m.selectedVoice[n] =
                    selectParaphonyVoice (list, paraphonyPhase[n], paraphonyIndex[n], s.paraphonyRate, sr);
        }

        // LFO 1 at full sweep gives 1.03 and at half sweep 1.015; with the LFO off the factor is
        // 1.
        m.lfoFactor[n] = lfoValue[n] * 0.03f * sweep + 1.0f;

        if (osc[n].panAutomation)
        {
            const auto gains = panGains (std::sin (panAutomationPhase[n]) * 0.5f + 0.5f);
            m.panLeft[n] = gains.left;
            m.panRight[n] = gains.right;
        }
        else
        {
            m.panLeft[n] = osc[n].panLeft;
            m.panRight[n] = osc[n].panRight;
        }
    }

    for (size_t k = 0; k < 4; ++k)
        m.filters[k] = s.filters[k].base;

    // Ticked before the cutoffs are set so they use this sample's envelope level.
    tickFilterEnvelope (s.sidModel, s.filterEnvAttack, s.filterEnvDecay, s.filterEnvSustain, s.filterEnvRelease);

    const auto depths = filterEnvelopeDepths (s);
    for (size_t k = 0; k < 4; ++k)
        m.filters[k] = modulateCutoff (s.filters[k], depths[k], filterEnvLevel, filterAutomationPhase[k], s.fullSweep,
                                       s.model6581, sampleRate, m.filters[k]);

    StrobeResult strobe; // no strobe: every oscillator passes
    if (s.strobeOn)
    {
        int order[3];
        int count = 0;
        // Only enabled oscillators take part; with none, count is 0 and every oscillator passes.
        for (int n = 0; n < 3; ++n)
            if (osc[(size_t) n].enabled)
                order[count++] = n;

        strobe = stepStrobe (strobeInGap, strobeClock, strobeGapClock, strobeIndex, order, count, s.strobePeriod,
                             s.strobeGap, sr);
    }
    // Outside a gap, an oscillator passes when no selection was made or when it is the selected
    // one.
    for (int n = 0; n < 3; ++n)
        m.strobePasses[(size_t) n] = ! strobe.inGap && (strobe.selection < 0 || strobe.selection == n);
}
