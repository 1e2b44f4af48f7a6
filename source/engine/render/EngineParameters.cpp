// Binding of the engine's parameter handles, and the choice-index read that
// matches getChoiceIndex without looking anything up.
#include "engine/render/EngineParameters.h"

// A missing id leaves all three pointers null, so rawValue() and choiceIndex() both give 0.
// lastFinite is seeded with the default converted to the raw range, so a NaN read before any
// finite one gives the default.
void CachedParameter::bind (juce::AudioProcessorValueTreeState& state, juce::StringRef id)
{
    parameter = state.getParameter (id);
    // This is null for any parameter that is not a choice, which sends choiceIndex() down the raw
    // path.
    choice = dynamic_cast<juce::AudioParameterChoice*> (parameter);
    raw = parameter != nullptr ? state.getRawParameterValue (id) : nullptr;
    lastFinite.store (parameter != nullptr ? parameter->convertFrom0to1 (parameter->getDefaultValue()) : 0.0f,
                      std::memory_order_relaxed);
}

// The choice path uses the choice's own list size and ignores numChoices. Only the raw path uses
// numChoices.
int CachedParameter::choiceIndex (int numChoices) const noexcept
{
    // The choice's own index would round a NaN it holds; its raw value is
    // the same index as a float, and rawValue() keeps that finite.
    if (choice != nullptr)
        return choiceIndexOfRawValue (rawValue(), choice->choices.size());

    // Non-choice parameters map their raw value onto numChoices steps here.
    if (raw != nullptr)
        return choiceIndexFromValue (raw->load (std::memory_order_relaxed), numChoices);

    // A missing parameter reads as index 0, so isOn() is false.
    return 0;
}

void ModwheelTargetParameters::bind (juce::AudioProcessorValueTreeState& state, const juce::String& target)
{
    // Target "osc1_pw" gives "modwheel_osc1_pw_enable", "modwheel_osc1_pw_depth" and
    // "modwheel_osc1_pw_invert".
    enable.bind (state, "modwheel_" + target + "_enable");
    depth.bind (state, "modwheel_" + target + "_depth");
    invert.bind (state, "modwheel_" + target + "_invert");
}

float ModwheelTargetParameters::amount (float modWheel) const noexcept
{
    // A wheel at or below 0 gives 0, whatever the depth.
    if (! enable.isOn() || modWheel <= 0.0f)
        return 0.0f;

    // The depth is read through rawValue(), so it is finite. Depth 0.5 with wheel 0.8 gives 0.4,
    // or -0.4 when inverted.
    const float value = depth.rawValue() * modWheel;
    return invert.isOn() ? -value : value;
}

void OscillatorParameters::bind (juce::AudioProcessorValueTreeState& state, int oscillatorIndex)
{
    // Index 0 gives prefix "osc1_", so the lfoRate handle of index 1 binds to "osc2_lfo_rate".
    const juce::String prefix = "osc" + juce::String (oscillatorIndex + 1) + "_";
    // Binds one handle to the prefix plus a suffix. The lambda captures state and prefix by
    // reference and is used only within this call.
    const auto at = [&] (CachedParameter& p, const char* suffix) { p.bind (state, prefix + suffix); };

    at (wavePulse, "wave_pulse");
    at (waveSaw, "wave_saw");
    at (waveTriangle, "wave_triangle");
    at (waveNoise, "wave_noise");
    at (pulseVolume, "pulse_volume");
    at (pulseOctave, "pulse_octave");
    at (sawVolume, "saw_volume");
    at (sawOctave, "saw_octave");
    at (triangleVolume, "triangle_volume");
    at (triangleOctave, "triangle_octave");
    at (noiseVolume, "noise_volume");
    at (noiseOctave, "noise_octave");
    at (morphEnable, "wave_morph_enable");
    at (morphRate, "wave_morph_rate");
    at (enable, "enable");
    at (voiceMode, "voice_mode");
    at (pan, "pan");
    at (panAutomationEnable, "pan_automation_enable");
    at (panAutomationRate, "pan_automation_rate");
    at (volume, "volume");
    at (midiChannel, "midi_channel");
    at (lowNote, "low_note");
    at (highNote, "high_note");
    at (minVelocity, "min_velocity");
    at (maxVelocity, "max_velocity");
    at (lfoEnable, "lfo_enable");
    at (lfoRate, "lfo_rate");
    at (lfoShape, "lfo_shape");
    at (lfoSweepEnable, "lfo_sweep_enable");
    at (lfoSweepRate, "lfo_sweep_rate");
    // The pulse width's id ends in "pw". Its mod-wheel target below uses the same stem.
    at (pulseWidth, "pw");
    at (tune, "tune");
    at (attack, "attack");
    at (decay, "decay");
    at (sustain, "sustain");
    at (release, "release");
    at (filterRoute, "filter_route");
    at (pwmDepth, "pwm_depth");
    at (pwmRate, "pwm_rate");

    // Mod-wheel targets use the same "osc<n>_" stem. ModwheelTargetParameters::bind adds the
    // "modwheel_" prefix and the three suffixes.
    const juce::String target = "osc" + juce::String (oscillatorIndex + 1) + "_";
    modVolume.bind (state, target + "volume");
    modPulseWidth.bind (state, target + "pw");
    modTune.bind (state, target + "tune");
    modLfoRate.bind (state, target + "lfo_rate");
    modMorphRate.bind (state, target + "wave_morph_rate");
}

void FilterTypeParameters::bind (juce::AudioProcessorValueTreeState& state, const juce::String& type)
{
    // Type "lp" gives "filter_lp_enable", "filter_lp_cutoff" and so on.
    const juce::String prefix = "filter_" + type + "_";
    enable.bind (state, prefix + "enable");
    cutoff.bind (state, prefix + "cutoff");
    resonance.bind (state, prefix + "resonance");
    drive.bind (state, prefix + "drive");
    automationEnable.bind (state, prefix + "automation_enable");
    automationRate.bind (state, prefix + "automation_rate");
    // The envelope depth follows a different pattern: "filter_env_lp_depth".
    envelopeDepth.bind (state, "filter_env_" + type + "_depth");
}

void EffectParameters::bind (juce::AudioProcessorValueTreeState& state)
{
    distortionEnable.bind (state, "distortion_enable");
    distortionDrive.bind (state, "distortion_drive");
    distortionTone.bind (state, "distortion_tone");
    distortionMix.bind (state, "distortion_mix");
    chorusEnable.bind (state, "chorus_enable");
    chorusMix.bind (state, "chorus_mix");
    chorusRate.bind (state, "chorus_rate");
    chorusDepth.bind (state, "chorus_depth");
    delayEnable.bind (state, "delay_enable");
    delayMix.bind (state, "delay_mix");
    delayTime.bind (state, "delay_time");
    delayFeedback.bind (state, "delay_feedback");
    reverbEnable.bind (state, "reverb_enable");
    reverbMix.bind (state, "reverb_mix");
    reverbSize.bind (state, "reverb_size");
    reverbDamping.bind (state, "reverb_damping");
    lineNoiseEnable.bind (state, "line_noise_enable");
    lineNoiseVolume.bind (state, "line_noise_volume");
    // takeBlockSnapshot reads this id as a two-way choice: index 1 means 60 Hz, any other index 50
    // Hz.
    lineNoiseFrequency.bind (state, "line_noise_freq");
    speakerOverdriveEnable.bind (state, "speaker_overdrive_enable");
    speakerOverdriveVolume.bind (state, "speaker_overdrive_volume");
    bitcrusherAmount.bind (state, "bitcrusher_amount");
}

void ArpParameters::bind (juce::AudioProcessorValueTreeState& state)
{
    enable.bind (state, "arp_enable");
    latch.bind (state, "arp_latch");
    mode.bind (state, "arp_mode");
    rate.bind (state, "arp_rate");
    octaves.bind (state, "arp_octaves");
    steps.bind (state, "arp_steps");
    hits.bind (state, "arp_hits");
    gate.bind (state, "arp_gate");
    swing.bind (state, "arp_swing");
}

// Each handle only reads the state for its own id, so the groups may bind in any order.
void EngineParameters::bind (juce::AudioProcessorValueTreeState& state)
{
    effects.bind (state);
    arp.bind (state);

    for (int i = 0; i < 3; ++i)
        oscillators[(size_t) i].bind (state, i);

    // This order fixes what filters[k] means. Index 0 is low-pass, whose drive the render loop
    // uses as the global filter's input gain.
    const char* filterTypes[] = { "lp", "bp", "hp", "notch" };
    for (size_t i = 0; i < filters.size(); ++i)
        filters[i].bind (state, filterTypes[i]);

    syncEnable.bind (state, "sync_enable");
    ringMod.bind (state, "ring_mod");
    voiceModel.bind (state, "voice_model");
    filterCharacter.bind (state, "filter_character");
    filterFullSweep.bind (state, "filter_full_sweep");
    filterEnvAttack.bind (state, "filter_env_attack");
    filterEnvDecay.bind (state, "filter_env_decay");
    filterEnvSustain.bind (state, "filter_env_sustain");
    filterEnvRelease.bind (state, "filter_env_release");
    midiVelocityEnable.bind (state, "midi_velocity_enable");
    midiAftertouchEnable.bind (state, "midi_aftertouch_enable");
    midiAftertouchAmount.bind (state, "midi_aftertouch_amount");
    midiAftertouchCurve.bind (state, "midi_aftertouch_curve");
    midiAftertouchRate.bind (state, "midi_aftertouch_rate");
    midiPitchBendEnable.bind (state, "midi_pitch_bend_enable");
    midiPitchBendRange.bind (state, "midi_pitch_bend_range");
    midiModWheelEnable.bind (state, "midi_mod_wheel_enable");
    midiSustainPedalEnable.bind (state, "midi_sustain_pedal_enable");
    masterVolume.bind (state, "master_volume");
    // These ids carry a "master_" prefix that their handle names lack.
    portamentoEnable.bind (state, "master_portamento_enable");
    portamentoRate.bind (state, "master_portamento_rate");
    paraphonyRate.bind (state, "master_paraphony_rate");
    strobeEnable.bind (state, "master_strobe_enable");
    strobeRate.bind (state, "master_strobe_rate");
    strobeGap.bind (state, "master_strobe_gap");

    // Target "filter_cutoff" binds "modwheel_filter_cutoff_enable", "modwheel_filter_cutoff_depth"
    // and "modwheel_filter_cutoff_invert". One target covers all four filter types.
    modFilterCutoff.bind (state, "filter_cutoff");
    modFilterResonance.bind (state, "filter_resonance");
    modFilterDrive.bind (state, "filter_drive");
    modBitcrusherAmount.bind (state, "bitcrusher_amount");
    modDistortionDrive.bind (state, "distortion_drive");
    modDistortionMix.bind (state, "distortion_mix");
    modDelayMix.bind (state, "delay_mix");
    modChorusDepth.bind (state, "chorus_depth");
    modReverbMix.bind (state, "reverb_mix");

    // byNumber[i] binds parameterIds[i], so an NRPN number indexes straight into it. A parameter
    // bound here and in a named handle has two handles, and each keeps its own last finite value.
    for (size_t i = 0; i < byNumber.size(); ++i)
        byNumber[i].bind (state, parameterIds[i]);
}
