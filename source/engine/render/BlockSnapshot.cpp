// The per-block parameter snapshot with mod-wheel targets and aftertouch.
#include "engine/render/BlockSnapshot.h"

#include "engine/events/MidiControllers.h"
#include "engine/modulation/EnvelopeSteps.h"
#include "engine/modulation/Lfo.h"
#include "engine/modulation/Portamento.h"
#include "engine/modulation/PulseWidth.h"
#include "engine/SidOscillator.h"

#include <algorithm>
#include <cmath>

namespace
{
// lo when x < lo, else min(x, hi).
float clampTo (float x, float lo, float hi)
{
    // Example: clampTo (1.3, 0, 1) gives 1, and clampTo (-0.2, 0, 1) gives 0.
    return x < lo ? lo : std::min (x, hi);
}

// Fills one oscillator's snapshot from its handles. The index is 0-based, so ring modulation
// changes only index 0, and coupling forces indices 0 and 1 on. Each mod-wheel amount is scaled
// for its target, added to the raw value and then clamped.
void readOscillator (OscillatorSnapshot& o, const OscillatorParameters& p, int index, bool coupled, bool ring,
                     bool sidModel, float lineFrequency, float modWheel, float aftertouch, double sampleRate)
{
    o.pulse = p.wavePulse.isOn();
    o.saw = p.waveSaw.isOn();
    o.triangle = p.waveTriangle.isOn();
    o.noise = p.waveNoise.isOn();
    o.morph = p.morphEnable.isOn();
    // The wheel amount is scaled by 30 and added to the raw rate. The sum is floored at 0.0001 and
    // capped at the line frequency: raw 2 with amount 0.5 gives 17, which stays under 50.
    o.morphRate = std::min (std::max (0.0001f, p.modMorphRate.amount (modWheel) * 30.0f + p.morphRate.rawValue()),
                            lineFrequency);
    o.filterRoute = p.filterRoute.isOn();

    // Under Layer ring modulation oscillator 1 plays a bare triangle.
    const bool ringOverride = index == 0 && ring;
    auto& layer = o.layer;
    // The override goes into the Layer flags, not the oscillator's own switches. o.pulse and the
    // others still show what the user set, while the waveform list built below sees a lone
    // triangle.
    layer.pulseOn = ringOverride ? false : o.pulse;
    layer.sawOn = ringOverride ? false : o.saw;
    layer.triangleOn = ringOverride ? true : o.triangle;
    layer.noiseOn = ringOverride ? false : o.noise;
    if (ringOverride)
        o.morph = false;
    // Weights come from ten-step lists: index 0 gives 0.1 and index 9 gives 1.0.
    layer.pulseWeight = readWaveVolume (p.pulseVolume);
    layer.sawWeight = readWaveVolume (p.sawVolume);
    layer.triangleWeight = readWaveVolume (p.triangleVolume);
    layer.noiseWeight = readWaveVolume (p.noiseVolume);
    layer.pulseShift = readHarmonicOffset (p.pulseOctave);
    layer.sawShift = readHarmonicOffset (p.sawOctave);
    layer.triangleShift = readHarmonicOffset (p.triangleOctave);
    layer.noiseColour = p.noiseOctave.choiceIndex (4);
    o.waveformList = makeWaveformList (layer.pulseOn, layer.sawOn, layer.triangleOn, layer.noiseOn);

    // The wheel moves the width by 0.45 of its amount: raw 0.5 with amount 1 gives 0.95. The Layer
    // model then narrows the range, so raw 0.02 becomes 0.05.
    o.pulseWidth = clampTo (p.pulseWidth.rawValue() + p.modPulseWidth.amount (modWheel) * 0.45f, 0.0f, 1.0f);
    if (! sidModel)
        o.pulseWidth = clampTo (o.pulseWidth, 0.05f, 0.95f);
    o.pwmRate = p.pwmRate.rawValue();
    o.pwmDepth = p.pwmDepth.rawValue();
    // A sine of 0 gives the comparator value of the unmodulated width. Width 0.5 maps to roundf
    // (2047.5), which is 2048.
    o.fixedPulseWidth12 = pulseWidthTo12Bit (o.pulseWidth, 0.0f, o.pwmDepth, sidModel);
    // The wheel adds up to 24 semitones. The factor is 2 for tune 12 and 0.25 for tune -24.
    o.tune = clampTo (p.tune.rawValue() + p.modTune.amount (modWheel) * 24.0f, -24.0f, 24.0f);
    o.tuneFactor = std::pow (2.0f, o.tune / 12.0f);

    auto& e = o.envelope;
    e.attack = p.attack.rawValue();
    e.decay = p.decay.rawValue();
    e.sustain = p.sustain.rawValue();
    e.release = p.release.rawValue();
    // This must come after the four stage reads, because the steps are derived from them and the
    // sample rate.
    deriveEnvelopeSteps (e, sampleRate);

    o.lfoOn = p.lfoEnable.isOn();
    o.lfoRate = clampTo (p.lfoRate.rawValue() + p.modLfoRate.amount (modWheel) * 60.0f, 0.0001f, 250.0f);
    o.lfoShape = p.lfoShape.choiceIndex (4);
    // Oscillators 1 and 2 count as enabled under sync or ring even when their own switch is off.
    o.enabled = p.enable.isOn() || (index < 2 && coupled);
    o.pan = p.pan.rawValue();
    // Pan 0.5 gives θ = π/4, so both gains are about 0.707.
    const auto gains = panGains (o.pan);
    o.panLeft = gains.left;
    o.panRight = gains.right;
    o.panAutomation = p.panAutomationEnable.isOn();
    o.panAutomationRate = p.panAutomationRate.rawValue();
    o.sweepOn = p.lfoSweepEnable.isOn();
    o.sweepRate = std::min (p.lfoSweepRate.rawValue(), lineFrequency);
    o.voiceMode = p.voiceMode.choiceIndex (3);
    // Aftertouch scales the clamped volume, e.g. by 1.6 at at = 1. Volume 1 then gives 1.6, and
    // volume 2 gives 3.2.
    o.volume = clampTo (p.volume.rawValue() + p.modVolume.amount (modWheel), 0.0f, 2.0f) * (1.0f + 0.6f * aftertouch);
}
} // namespace

float readWaveVolume (const CachedParameter& parameter)
{
    // Index 0 gives 0.1, and index 9 gives 1.0.
    return static_cast<float> (parameter.choiceIndex (10) + 1) * 0.1f;
}

int readHarmonicOffset (const CachedParameter& parameter)
{
    static constexpr int offsets[] = { 0, 12, 19, 24, 28, 31, 34 };
    // Example: index 3 gives 24 semitones.
    return offsets[parameter.choiceIndex (7)];
}

float effectiveAftertouch (const EngineParameters& parameters, float aftertouchLevel)
{
    // With aftertouch off the result is 0, so oscillator volumes stay unscaled and outputGain
    // stays 1.
    if (! parameters.midiAftertouchEnable.isOn())
        return 0.0f;

    // The curve, a three-way choice, shapes the stored pressure before the amount scales it.
    return applyAftertouchCurve (aftertouchLevel, parameters.midiAftertouchCurve.choiceIndex (3))
           * parameters.midiAftertouchAmount.rawValue();
}

// Follows the same rule as ModwheelTargetParameters::amount, but it looks each id up in the tree
// on every call instead of using bound handles.
float getModwheelTargetAmount (juce::AudioProcessorValueTreeState& state, juce::StringRef enableId,
                               juce::StringRef depthId, juce::StringRef invertId, float modWheel)
{
    // A wheel at or below 0 yields 0, so an inverted target does not move while the wheel is at
    // rest.
    if (getChoiceIndex (state, enableId, 2) <= 0 || modWheel <= 0.0f)
        return 0.0f;

    auto* depth = state.getRawParameterValue (depthId);
    // A missing depth id reads as depth 0.
    const float value = (depth != nullptr ? depth->load() : 0.0f) * modWheel;
    return getChoiceIndex (state, invertId, 2) > 0 ? -value : value;
}

PanGains panGains (float pan)
{
    const float theta = pan * (piF / 2.0f);
    // Pan 0 gives (1, 0), full left. Pan 1 gives (about 0, 1), full right.
    return { std::cos (theta), std::sin (theta) };
}

// Wheel and aftertouch are settled first, because the oscillator, filter and effect reads below
// scale by them. coupled is derived before the oscillator loop, which needs it.
BlockSnapshot takeBlockSnapshot (const EngineParameters& p, const ControllerValues& controllers, double sampleRate)
{
    BlockSnapshot s;

    // With the wheel switch off the wheel is 0, so every amount() returns 0 and each target keeps
    // its raw value.
    s.effectiveModWheel = p.midiModWheelEnable.isOn() ? controllers.modWheel : 0.0f;
    const float wheel = s.effectiveModWheel;
    const float bend = p.midiPitchBendEnable.isOn() ? controllers.pitchBend : 0.0f;
    s.aftertouch = effectiveAftertouch (p, controllers.aftertouchLevel);
    const float at = s.aftertouch;

    s.sync = p.syncEnable.isOn();
    s.ring = p.ringMod.isOn();
    s.coupled = s.sync || s.ring;
    // Choice index 0 selects the chip model here, and the 6581 character on the next line.
    s.sidModel = p.voiceModel.choiceIndex (2) == 0;
    s.model6581 = p.filterCharacter.choiceIndex (2) == 0;
    // The line frequency also caps the morph, sweep and filter automation rates.
    s.lineFrequency = p.effects.lineNoiseFrequency.choiceIndex (2) == 1 ? 60.0f : 50.0f;

    for (int i = 0; i < 3; ++i)
        readOscillator (s.oscillators[(size_t) i], p.oscillators[(size_t) i], i, s.coupled, s.ring, s.sidModel,
                        s.lineFrequency, wheel, at, sampleRate);

    // One wheel amount each for cutoff, resonance and drive, shared by all four filter types.
    const float cutoffMod = p.modFilterCutoff.amount (wheel);
    const float resonanceMod = p.modFilterResonance.amount (wheel);
    const float driveMod = p.modFilterDrive.amount (wheel);
    for (size_t k = 0; k < 4; ++k)
    {
        auto& f = s.filters[k];
        const auto& fp = p.filters[k];
        f.on = fp.enable.isOn();
        f.cutoff = clampTo (fp.cutoff.rawValue() + cutoffMod, 0.0f, 1.0f);
        f.resonance = clampTo (fp.resonance.rawValue() + resonanceMod, 0.1f, 2.0f);
        f.drive = clampTo (fp.drive.rawValue() + driveMod, 0.0f, 2.0f);
        f.automation = fp.automationEnable.isOn();
        f.automationRate = std::min (fp.automationRate.rawValue(), s.lineFrequency);
        f.envelopeDepth = fp.envelopeDepth.rawValue();
        f.base = makeCutoffCoefficients (f.cutoff, f.resonance, s.model6581, sampleRate);
        // anyFilter starts false and turns true once any type is on. The render loop runs the
        // global filter only when this holds under the chip model.
        s.anyFilter = s.anyFilter || f.on;
    }
    s.fullSweep = p.filterFullSweep.isOn();

    s.filterEnvAttack = p.filterEnvAttack.rawValue();
    s.filterEnvDecay = p.filterEnvDecay.rawValue();
    s.filterEnvSustain = p.filterEnvSustain.rawValue();
    s.filterEnvRelease = p.filterEnvRelease.rawValue();

    s.bitcrusherAmount = clampTo (p.effects.bitcrusherAmount.rawValue() + p.modBitcrusherAmount.amount (wheel), 0.0f, 1.0f);
    // The formula is 2^(12 - amount × 8): amount 0 gives 4096 levels, 0.5 gives 256 and 1 gives
    // 16.
    s.crushLevels = std::pow (2.0f, 12.0f - s.bitcrusherAmount * 8.0f);
    s.accumulatorScale = accumulatorScale (sampleRate);

    s.vibratoRate = p.midiAftertouchRate.rawValue();
    // Bend 1 with range 2 gives 2^(1/6), about 1.122. Bend -1 with range 12 gives 0.5.
    s.bendFactor = std::pow (2.0f, bend * p.midiPitchBendRange.rawValue() / 12.0f);

    s.masterVolume = p.masterVolume.rawValue();
    // Full aftertouch (at = 1) gives 2.25.
    s.outputGain = 1.0f + 1.25f * at;
    s.portamentoOn = p.portamentoEnable.isOn();
    s.portamentoRate = p.portamentoRate.rawValue();
    s.portamentoCoefficient = portamentoCoefficient (s.portamentoRate, sampleRate);
    s.paraphonyRate = p.paraphonyRate.rawValue();

    s.strobeOn = p.strobeEnable.isOn();
    // The rate is floored at 0.01, so rate 0 gives a 100 s period, and rate 4 gives 0.25 s. With
    // the strobe off the period is 0.
    s.strobePeriod = s.strobeOn ? 1.0f / std::max (0.01f, p.strobeRate.rawValue()) : 0.0f;
    s.strobeGap = std::max (0.0f, p.strobeGap.rawValue());

    // These amounts are stored unclamped for the output stages.
    s.modDistortionDrive = p.modDistortionDrive.amount (wheel);
    s.modDistortionMix = p.modDistortionMix.amount (wheel);
    s.modDelayMix = p.modDelayMix.amount (wheel);
    s.modChorusDepth = p.modChorusDepth.amount (wheel);
    s.modReverbMix = p.modReverbMix.amount (wheel);
    return s;
}
