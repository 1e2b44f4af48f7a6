// The per-sample modulator step of the render loop and its plain parts.
#include "engine/modulation/Modulators.h"

#include "engine/modulation/EnvelopeSteps.h"
#include "engine/modulation/FilterEnvelope.h"
#include "engine/modulation/Lfo.h"
#include "engine/modulation/PulseWidth.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

void buildVoiceRenderList (const std::vector<Voice>& voices, int oscillator, VoiceIndexList& list)
{
    const auto k = (size_t) oscillator;
    list.count = 0;
    // Voices beyond the capacity of the index array are never listed, so a longer voice vector is
    // cut to its first voiceCapacity entries.
    const int n = std::min ((int) voices.size(), (int) list.indexes.size());

    for (int i = 0; i < n; ++i)
    {
        const auto& v = voices[(size_t) i];
        // A voice whose gate is released keeps rendering while its envelope tail stays above
        // 0.0001. A gated voice whose oscillator is inactive and silent is left out.
        if (v.envLevel[k] > 0.0001f || (v.oscActive[k] && v.gate))
            list.indexes[(size_t) list.count++] = i;
    }
}

float aftertouchPitchFactor (float vibratoPhase, float aftertouch)
{
    if (aftertouch == 0.0f)
        return 1.0f;

    // Example: aftertouch 0.5 gives a vibrato of plus or minus 0.22 around 1.11, so the factor
    // swings between 0.89 and 1.33.
    const float vibratoFactor = std::sin (vibratoPhase) * (0.44f * aftertouch) + 1.0f;
    return vibratoFactor + 0.22f * aftertouch;
}

int selectParaphonyVoice (const VoiceIndexList& list, float& phase, int& index, float rateHz, float sampleRate)
{
    const float rate = std::max (0.001f, rateHz);
    const float old = phase;
    phase += rate * twoPiF / sampleRate;
    if (phase >= twoPiF)
        phase -= twoPiF;

    // A wrap shows as the new phase being below the old one. Example: 2 Hz at 48 kHz wraps every
    // 24000 samples, so each listed voice sounds for half a second in turn.
    if (old > phase)
        index = (index + 1) % list.count;
    // The list may have shrunk since the index was stored, so the index is brought back into
    // 0..count-1 before it is read.
    if (index >= list.count || index < 0)
        index = ((index % list.count) + list.count) % list.count;

    return list.indexes[(size_t) index];
}

StrobeResult stepStrobe (bool& inGap, float& clock, float& gapClock, int& index, const int* order, int count,
                         float period, float gap, float sampleRate)
{
    if (count <= 0)
        return {};

    // The order may have lost oscillators since the last sample, so the index restarts at the
    // first entry to stay readable.
    if (index >= count)
        index = 0;

    const float tick = 1.0f / sampleRate;

    if (inGap)
    {
        gapClock += tick;
        if (gapClock >= gap)
        {
            // Subtracting rather than zeroing carries the overshoot into the next interval, so
            // periods and gaps keep their set lengths on average.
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
        // With a gap the index stays put and moves on only when the gap ends. Example: period 0.1
        // s, gap 0.05 s at 48 kHz, order {0, 2}. Oscillator 0 sounds for about 4800 samples, all
        // are silent for about 2400, then oscillator 2 sounds.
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
    // With no automation and a negligible depth nothing moves the cutoff, so the coefficients are
    // not recomputed.
    if (! filter.automation && std::abs (depth) <= 1.0e-6f)
        return unchanged;

    // Example: cutoff 0.5, depth 0.4 and envelope level 0.5 give 0.7. Partial automation at a sine
    // of 1 raises that to 0.9. Full sweep ignores both and follows the sine over 0..1.
    float c = juce::jlimit (0.0f, 1.0f, depth * envelopeLevel + filter.cutoff);
    if (filter.automation)
        c = fullSweep ? std::sin (automationPhase) * 0.5f + 0.5f
                      : juce::jlimit (0.0f, 1.0f, std::sin (automationPhase) * 0.2f + c);

    return makeCutoffCoefficients (c, filter.resonance, model6581, sampleRate);
}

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
    // Example: enabled types with depths 0.2 and 0.6 give 0.4 to the low-pass, and the other three
    // stay 0. With none enabled, the first type's own depth is used.
    depths[0] = enabled > 0 ? sum / (float) enabled : s.filters[0].envelopeDepth;
    return depths;
}

void KorvelleAudioProcessor::advanceModulators (const BlockSnapshot& s, SampleModulation& m)
{
    advanceModulators (s, &m, 1);
}

void KorvelleAudioProcessor::advanceModulators (const BlockSnapshot& s, SampleModulation* run, int count)
{
    const float sr = static_cast<float> (sampleRate);
    const auto& osc = s.oscillators;

    // What stays the same for the block, decided once for the run.
    std::array<bool, 3> lfoOn {}, pwmOn {}, panAutomation {}, sweepOn {}, morph {}, poly {};
    for (size_t n = 0; n < 3; ++n)
    {
        lfoOn[n] = osc[n].lfoOn;
        // Below this depth the snapshot's fixed 12-bit width is used, and the PWM phase does not
        // move.
        pwmOn[n] = std::abs (osc[n].pwmDepth) > 1.0e-6f;
        panAutomation[n] = osc[n].panAutomation;
        sweepOn[n] = osc[n].sweepOn;
        morph[n] = osc[n].morph;
        poly[n] = osc[n].voiceMode == VoiceMode::poly;
    }
    const bool vibrato = s.aftertouch != 0.0f;
    const auto depths = filterEnvelopeDepths (s);
    std::array<bool, 4> filterAutomation {}, cutoffMoves {};
    for (size_t k = 0; k < 4; ++k)
    {
        filterAutomation[k] = s.filters[k].automation;
        // Written as a negated <= so that a NaN depth counts as moving, as it does in
        // modulateCutoff's own test.
        cutoffMoves[k] = s.filters[k].automation || ! (std::abs (depths[k]) <= 1.0e-6f);
    }
    int strobeOrder[3];
    int strobeCount = 0;
    // Holds the enabled oscillators in ascending order. The strobe's selection is an entry of this
    // array, so it names an oscillator directly.
    for (int n = 0; n < 3; ++n)
        if (osc[(size_t) n].enabled)
            strobeOrder[strobeCount++] = n;

    for (int i = 0; i < count; ++i)
    {
        auto& m = run[i];

        std::array<float, 3> lfoValue {}, pwmSine {};
        for (size_t n = 0; n < 3; ++n)
        {
            // Each value is read at the phase before this sample's step. Noise LFOs of several
            // oscillators draw from one register in oscillator order, so each draw advances the
            // register that the next one reads.
            lfoValue[n] = lfoOn[n] ? lfoSample (osc[n].lfoShape, lfoPhase[n], sharedNoiseRegister) : 0.0f;
            pwmSine[n] = pwmOn[n] ? std::sin (pwmPhase[n]) : 0.0f;
            m.pulseWidth12[n] = pwmOn[n] ? pulseWidthTo12Bit (osc[n].pulseWidth, pwmSine[n], osc[n].pwmDepth, s.sidModel)
                                         : osc[n].fixedPulseWidth12;

            if (lfoOn[n])
                lfoPhase[n] = advanceModulatorPhase (lfoPhase[n], osc[n].lfoRate, sr);
            if (pwmOn[n])
                pwmPhase[n] = advanceModulatorPhase (pwmPhase[n], osc[n].pwmRate, sr);
        }

        // The factor uses the phase before its step. The phase advances even without aftertouch,
        // as it also does in advanceStillModulators.
        m.pitchFactor = vibrato ? aftertouchPitchFactor (aftertouchPhase, s.aftertouch) : 1.0f;
        aftertouchPhase = advanceModulatorPhase (aftertouchPhase, s.vibratoRate, sr);

        for (size_t n = 0; n < 3; ++n)
            if (panAutomation[n])
                panAutomationPhase[n] = advanceModulatorPhase (panAutomationPhase[n], osc[n].panAutomationRate, sr);

        for (size_t k = 0; k < 4; ++k)
            if (filterAutomation[k])
                filterAutomationPhase[k] =
                    advanceModulatorPhase (filterAutomationPhase[k], s.filters[k].automationRate, sr);

        for (size_t n = 0; n < 3; ++n)
        {
            if (sweepOn[n])
                lfoSweepPhase[n] = advanceModulatorPhase (lfoSweepPhase[n], osc[n].sweepRate, sr);

            // Example: a morph rate of 2 at 48 kHz adds 1/24000 per sample, one full pass every
            // 24000 samples. With morph off, the held position is still handed on.
            if (morph[n])
                morphPosition[n] = wrapPhase (osc[n].morphRate / sr + morphPosition[n], 1.0f);
            m.morphPosition[n] = morphPosition[n];
        }

        for (size_t n = 0; n < 3; ++n)
        {
            const float sweep = sweepOn[n] ? std::sin (lfoSweepPhase[n]) * 0.5f + 0.5f : 1.0f;

            // Poly voices each render themselves, so no single voice is selected.
            if (poly[n])
            {
                m.selectedVoice[n] = -1;
            }
            else
            {
                VoiceIndexList& list = voiceRenderLists[n];
                buildVoiceRenderList (voices, (int) n, list);
                // Mono sounds the last listed voice, the highest index in the voice list that
                // still qualifies. Pseudo cycles through the list.
                if (list.count == 0)
                    m.selectedVoice[n] = -1;
                else if (osc[n].voiceMode == VoiceMode::mono)
                    m.selectedVoice[n] = list.indexes[(size_t) list.count - 1];
                else
                    m.selectedVoice[n] =
                        selectParaphonyVoice (list, paraphonyPhase[n], paraphonyIndex[n], s.paraphonyRate, sr);
            }

            // The LFO moves pitch by at most 3 percent: a value of 1 at full sweep gives 1.03.
            m.lfoFactor[n] = lfoValue[n] * 0.03f * sweep + 1.0f;

            if (panAutomation[n])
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

        // The envelope steps before the cutoff loop below, which reads filterEnvLevel for this
        // same sample.
        tickFilterEnvelope (s.sidModel, s.filterEnvAttack, s.filterEnvDecay, s.filterEnvSustain, s.filterEnvRelease);

        // A cutoff that neither the envelope nor the automation moves keeps
        // the block's settings (modulateCutoff would hand them back).
        for (size_t k = 0; k < 4; ++k)
            m.filters[k] = cutoffMoves[k] ? modulateCutoff (s.filters[k], depths[k], filterEnvLevel,
                                                            filterAutomationPhase[k], s.fullSweep, s.model6581,
                                                            sampleRate, s.filters[k].base)
                                          : s.filters[k].base;

        StrobeResult strobe; // no strobe: every oscillator passes
        if (s.strobeOn)
            strobe = stepStrobe (strobeInGap, strobeClock, strobeGapClock, strobeIndex, strobeOrder, strobeCount,
                                 s.strobePeriod, s.strobeGap, sr);
        for (int n = 0; n < 3; ++n)
            m.strobePasses[(size_t) n] = ! strobe.inGap && (strobe.selection < 0 || strobe.selection == n);
    }
}

bool KorvelleAudioProcessor::modulatorsHoldStill (const BlockSnapshot& s) const
{
    // Mono and Pseudo count as moving, since the selected voice can change from one sample to the
    // next.
    for (const auto& o : s.oscillators)
        if (o.lfoOn || std::abs (o.pwmDepth) > 1.0e-6f || o.panAutomation || o.sweepOn || o.morph
            || o.voiceMode != VoiceMode::poly)
            return false;
    if (s.strobeOn)
        return false;
    for (const auto& f : s.filters)
        if (f.automation)
            return false;

    // A resting filter envelope steps to exactly its own level.
    if (filterEnvStage == FilterEnvelopeState::idle)
        return true;
    // Under the chip model the decay aims at the quantised sustain, so that is the level a resting
    // envelope holds. Attack and release never count as resting.
    const float sustain = s.sidModel ? quantiseTo16Levels (s.filterEnvSustain) : s.filterEnvSustain;
    return filterEnvStage == FilterEnvelopeState::decaySustain && filterEnvLevel == sustain;
}

namespace
{
bool sameBits (float a, float b)
{
    // Compares bit patterns rather than using ==, so +0 and -0 differ and a NaN equals itself.
    // Cached runs are reused only for identical values.
    return std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b);
}

template <size_t n>
bool sameBits (const std::array<float, n>& a, const std::array<float, n>& b)
{
    return std::equal (a.begin(), a.end(), b.begin(), [] (float x, float y) { return sameBits (x, y); });
}

// `count` steps of phase = wrapPhase (step + phase, 2 pi). The phase rises
// monotonically between wraps, so where four sums in a row stay below the
// period none of them wrapped, and the branch is taken once per four steps.
float stepPhaseRun (float phase, float step, int count)
{
    int i = 0;
    // Batching needs both values non-negative so the sums only rise. Then p1..p3 lie below p4 and
    // below 2 pi, where wrapPhase returns them unchanged, so skipping it alters nothing. The tail,
    // and any batch that would wrap, fall back to single steps.
    if (step >= 0.0f && phase >= 0.0f)
        while (i + 4 <= count)
        {
            const float p1 = step + phase, p2 = step + p1, p3 = step + p2, p4 = step + p3;
            if (! (p4 < twoPiF))
                break;
            phase = p4;
            i += 4;
        }
    for (; i < count; ++i)
        phase = wrapPhase (step + phase, twoPiF);
    return phase;
}
} // namespace

void KorvelleAudioProcessor::advanceStillModulators (const BlockSnapshot& s, ChunkModulation& out, int count)
{
    const float sr = static_cast<float> (sampleRate);
    const auto& osc = s.oscillators;
    const auto fill = [count] (auto& run, auto value) { std::fill (run.begin(), run.begin() + count, value); };

    // The runs usually hold what the last chunk filled them with already:
    // only what differs is written again.
    auto& held = out.still;
    // Cached values describe the runs only if the chunk that wrote them covered at least as many
    // samples as this one.
    const bool longEnough = held.filled && held.count >= count;
    bool filled = false;

    out.count = count;
    ChunkModulation::StillFill wanted;
    for (size_t n = 0; n < 3; ++n)
    {
        wanted.pulseWidth12[n] = osc[n].fixedPulseWidth12;
        wanted.panLeft[n] = osc[n].panLeft;
        wanted.panRight[n] = osc[n].panRight;
        out.lfoFactorFixed[n] = true;
        out.strobeAlwaysPasses[n] = true;
    }
    if (! (longEnough && wanted.pulseWidth12 == held.pulseWidth12 && sameBits (wanted.panLeft, held.panLeft)
           && sameBits (wanted.panRight, held.panRight)))
    {
        for (size_t n = 0; n < 3; ++n)
        {
            fill (out.pulseWidth12[n], wanted.pulseWidth12[n]);
            // No LFO and no sweep: the factor of a silent LFO at full sweep.
            fill (out.lfoFactor[n], 0.0f * 0.03f * 1.0f + 1.0f);
            fill (out.panLeft[n], wanted.panLeft[n]);
            fill (out.panRight[n], wanted.panRight[n]);
            fill (out.strobePasses[n], true);
        }
        held.pulseWidth12 = wanted.pulseWidth12;
        held.panLeft = wanted.panLeft;
        held.panRight = wanted.panRight;
        filled = true;
    }

    // The vibrato phase moves on whether or not aftertouch reads it; its step
    // is the same product and quotient for every sample, so it is taken once.
    const float vibratoStep = s.vibratoRate * twoPiF / sr;
    // vibratoStep is rate * 2 pi / sr in the same order that advanceModulatorPhase evaluates it,
    // so the phases below match the per-sample path bit for bit.
    if (s.aftertouch == 0.0f)
    {
        // Without aftertouch the factor is exactly 1 on every sample.
        aftertouchPhase = stepPhaseRun (aftertouchPhase, vibratoStep, count);
        // The ones are written only when the runs do not already hold them for at least count
        // samples.
        if (! (longEnough && held.pitchFactorOne))
        {
            fill (out.pitchFactor, 1.0f);
            held.pitchFactorOne = true;
            filled = true;
        }
        out.pitchFactorFixed = true;
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            out.pitchFactor[(size_t) i] = aftertouchPitchFactor (aftertouchPhase, s.aftertouch);
            aftertouchPhase = wrapPhase (vibratoStep + aftertouchPhase, twoPiF);
        }
        // Example: a vibrato rate of 0 keeps the phase fixed, so every entry equals the first and
        // the factor is marked fixed.
        out.pitchFactorFixed = std::all_of (out.pitchFactor.begin(), out.pitchFactor.begin() + count,
                                            [&] (float f) { return f == out.pitchFactor[0]; });
        held.pitchFactorOne = false;
        filled = true;
    }

    // The global filter's settings: the envelope rests, so a cutoff it moves
    // stays where it moved it.
    const auto depths = filterEnvelopeDepths (s);
    const auto& lowPass = s.filters[0];
    // One setting fills the whole run. Only the first filter type's coefficient and damping runs
    // are written here.
    const auto settings = std::abs (depths[0]) <= 1.0e-6f
                              ? lowPass.base
                              : modulateCutoff (lowPass, depths[0], filterEnvLevel, filterAutomationPhase[0],
                                                s.fullSweep, s.model6581, sampleRate, lowPass.base);
    if (! (longEnough && sameBits (settings.coefficient, held.filter.coefficient)
           && sameBits (settings.damping, held.filter.damping)))
    {
        fill (out.filterCoefficient[0], settings.coefficient);
        fill (out.filterDamping[0], settings.damping);
        held.filter = settings;
        filled = true;
    }

    // Runs not rewritten here already held at least count samples, so recording the shorter count
    // keeps the cache accurate.
    if (filled)
        held.count = count;
    held.filled = true;
}
