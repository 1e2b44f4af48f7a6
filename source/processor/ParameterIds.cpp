// The parameter numbering table and choice-index access.
#include "processor/ParameterIds.h"

#include <cmath>

// clang-format off
const std::array<const char*, numParameters> parameterIds {
    // 0-11
    "osc1_wave_pulse", "osc1_wave_saw", "osc1_wave_triangle", "osc1_wave_noise", "osc1_pulse_volume",
    "osc1_pulse_octave", "osc1_saw_volume", "osc1_saw_octave", "osc1_triangle_volume", "osc1_triangle_octave",
    "osc1_noise_volume", "osc1_noise_octave",
    // 12-19
    "osc1_wave_morph_enable", "osc1_wave_morph_rate", "osc1_enable", "osc1_voice_mode", "osc1_pan",
    "osc1_pan_automation_enable", "osc1_pan_automation_rate", "osc1_volume",
    // 20-31
    "osc1_midi_channel", "osc1_low_note", "osc1_high_note", "osc1_min_velocity", "osc1_max_velocity",
    "osc1_lfo_enable", "osc1_lfo_rate", "osc1_lfo_shape", "osc1_lfo_sweep_enable", "osc1_lfo_sweep_rate",
    "osc1_pw", "osc1_tune",
    // 32-43
    "osc2_wave_pulse", "osc2_wave_saw", "osc2_wave_triangle", "osc2_wave_noise", "osc2_pulse_volume",
    "osc2_pulse_octave", "osc2_saw_volume", "osc2_saw_octave", "osc2_triangle_volume", "osc2_triangle_octave",
    "osc2_noise_volume", "osc2_noise_octave",
    // 44-51
    "osc2_wave_morph_enable", "osc2_wave_morph_rate", "osc2_enable", "osc2_voice_mode", "osc2_pan",
    "osc2_tune", "osc2_pan_automation_enable", "osc2_pan_automation_rate",
    // 52-63
    "osc2_volume", "osc2_midi_channel", "osc2_low_note", "osc2_high_note", "osc2_min_velocity",
    "osc2_max_velocity", "osc2_lfo_enable", "osc2_lfo_rate", "osc2_lfo_shape", "osc2_lfo_sweep_enable",
    "osc2_lfo_sweep_rate", "osc2_pw",
    // 64-75
    "osc3_wave_pulse", "osc3_wave_saw", "osc3_wave_triangle", "osc3_wave_noise", "osc3_pulse_volume",
    "osc3_pulse_octave", "osc3_saw_volume", "osc3_saw_octave", "osc3_triangle_volume", "osc3_triangle_octave",
    "osc3_noise_volume", "osc3_noise_octave",
    // 76-83
    "osc3_wave_morph_enable", "osc3_wave_morph_rate", "osc3_enable", "osc3_voice_mode", "osc3_pan",
    "osc3_tune", "osc3_pan_automation_enable", "osc3_pan_automation_rate",
    // 84-95
    "osc3_volume", "osc3_midi_channel", "osc3_low_note", "osc3_high_note", "osc3_min_velocity",
    "osc3_max_velocity", "osc3_lfo_enable", "osc3_lfo_rate", "osc3_lfo_shape", "osc3_lfo_sweep_enable",
    "osc3_lfo_sweep_rate", "osc3_pw",
    // 96-97
    "sync_enable", "ring_mod",
    // 98-99
    "filter_character", "filter_full_sweep",
    // 100-105
    "filter_lp_enable", "filter_lp_cutoff", "filter_lp_resonance", "filter_lp_drive",
    "filter_lp_automation_enable", "filter_lp_automation_rate",
    // 106-111
    "filter_bp_enable", "filter_bp_cutoff", "filter_bp_resonance", "filter_bp_drive",
    "filter_bp_automation_enable", "filter_bp_automation_rate",
    // 112-117
    "filter_hp_enable", "filter_hp_cutoff", "filter_hp_resonance", "filter_hp_drive",
    "filter_hp_automation_enable", "filter_hp_automation_rate",
    // 118-123
    "filter_notch_enable", "filter_notch_cutoff", "filter_notch_resonance", "filter_notch_drive",
    "filter_notch_automation_enable", "filter_notch_automation_rate",
    // 124-135
    "osc1_attack", "osc1_decay", "osc1_sustain", "osc1_release", "osc2_attack", "osc2_decay", "osc2_sustain",
    "osc2_release", "osc3_attack", "osc3_decay", "osc3_sustain", "osc3_release",
    // 136
    "bitcrusher_amount",
    // 137-143
    "midi_velocity_enable", "midi_aftertouch_enable", "midi_aftertouch_amount", "midi_aftertouch_curve",
    "midi_pitch_bend_enable", "midi_mod_wheel_enable", "midi_sustain_pedal_enable",
    // 144-215
    "modwheel_filter_cutoff_enable", "modwheel_filter_cutoff_depth", "modwheel_filter_cutoff_invert",
    "modwheel_filter_resonance_enable", "modwheel_filter_resonance_depth", "modwheel_filter_resonance_invert",
    "modwheel_filter_drive_enable", "modwheel_filter_drive_depth", "modwheel_filter_drive_invert",
    "modwheel_osc1_volume_enable", "modwheel_osc1_volume_depth", "modwheel_osc1_volume_invert",
    "modwheel_osc2_volume_enable", "modwheel_osc2_volume_depth", "modwheel_osc2_volume_invert",
    "modwheel_osc3_volume_enable", "modwheel_osc3_volume_depth", "modwheel_osc3_volume_invert",
    "modwheel_osc1_pw_enable", "modwheel_osc1_pw_depth", "modwheel_osc1_pw_invert",
    "modwheel_osc1_tune_enable", "modwheel_osc1_tune_depth", "modwheel_osc1_tune_invert",
    "modwheel_osc1_lfo_rate_enable", "modwheel_osc1_lfo_rate_depth", "modwheel_osc1_lfo_rate_invert",
    "modwheel_osc1_wave_morph_rate_enable", "modwheel_osc1_wave_morph_rate_depth",
    "modwheel_osc1_wave_morph_rate_invert", "modwheel_osc2_pw_enable", "modwheel_osc2_pw_depth",
    "modwheel_osc2_pw_invert", "modwheel_osc2_tune_enable", "modwheel_osc2_tune_depth",
    "modwheel_osc2_tune_invert", "modwheel_osc2_lfo_rate_enable", "modwheel_osc2_lfo_rate_depth",
    "modwheel_osc2_lfo_rate_invert", "modwheel_osc2_wave_morph_rate_enable",
    "modwheel_osc2_wave_morph_rate_depth", "modwheel_osc2_wave_morph_rate_invert", "modwheel_osc3_pw_enable",
    "modwheel_osc3_pw_depth", "modwheel_osc3_pw_invert", "modwheel_osc3_tune_enable",
    "modwheel_osc3_tune_depth", "modwheel_osc3_tune_invert", "modwheel_osc3_lfo_rate_enable",
    "modwheel_osc3_lfo_rate_depth", "modwheel_osc3_lfo_rate_invert", "modwheel_osc3_wave_morph_rate_enable",
    "modwheel_osc3_wave_morph_rate_depth", "modwheel_osc3_wave_morph_rate_invert",
    "modwheel_bitcrusher_amount_enable", "modwheel_bitcrusher_amount_depth",
    "modwheel_bitcrusher_amount_invert", "modwheel_distortion_drive_enable",
    "modwheel_distortion_drive_depth", "modwheel_distortion_drive_invert", "modwheel_distortion_mix_enable",
    "modwheel_distortion_mix_depth", "modwheel_distortion_mix_invert", "modwheel_delay_mix_enable",
    "modwheel_delay_mix_depth", "modwheel_delay_mix_invert", "modwheel_chorus_depth_enable",
    "modwheel_chorus_depth_depth", "modwheel_chorus_depth_invert", "modwheel_reverb_mix_enable",
    "modwheel_reverb_mix_depth", "modwheel_reverb_mix_invert",
    // 216-222
    "master_volume", "master_portamento_enable", "master_portamento_rate", "master_paraphony_rate",
    "master_strobe_enable", "master_strobe_rate", "master_strobe_gap",
    // 223-227
    "line_noise_enable", "line_noise_freq", "line_noise_volume", "speaker_overdrive_enable",
    "speaker_overdrive_volume",
    // 228-235
    "distortion_enable", "distortion_drive", "distortion_tone", "distortion_mix", "delay_enable", "delay_mix",
    "delay_time", "delay_feedback",
    // 236-243
    "chorus_enable", "chorus_mix", "chorus_rate", "chorus_depth", "reverb_enable", "reverb_mix",
    "reverb_size", "reverb_damping",
    // 244-247
    "voice_model", "osc1_filter_route", "osc2_filter_route", "osc3_filter_route",
    // 248-250
    "osc1_pwm_depth", "osc2_pwm_depth", "osc3_pwm_depth",
    // 251-258
    "filter_env_attack", "filter_env_decay", "filter_env_sustain", "filter_env_release",
    "filter_env_lp_depth", "filter_env_bp_depth", "filter_env_hp_depth", "filter_env_notch_depth",
    // 259-267
    "arp_enable", "arp_mode", "arp_rate", "arp_octaves", "arp_gate", "arp_swing", "arp_latch", "arp_hits",
    "arp_steps",
    // 268-272
    "midi_pitch_bend_range", "osc1_pwm_rate", "osc2_pwm_rate", "osc3_pwm_rate", "midi_aftertouch_rate"
};
// clang-format on

int choiceIndexFromValue (float value, int numChoices)
{
    // A count of 0 or 1 returns 0 before any scaling, so choiceIndexOfRawValue is reached only
    // with at least two choices. Otherwise the value is stretched over the index span: with value
    // 0.6 and 4 choices, 3 × 0.6 = 1.8, which rounds to 2; value 1.5 with 3 choices gives 3.0,
    // which clamps to 2.
    return numChoices <= 1 ? 0 : choiceIndexOfRawValue (static_cast<float> (numChoices - 1) * value, numChoices);
}

// The caller's numChoices is used only for non-choice parameters. A choice parameter supplies its
// own count, so a mismatched argument cannot shift its index.
int getChoiceIndex (juce::AudioProcessorValueTreeState& state, juce::StringRef id, int numChoices)
{
    // The parameter object is fetched only to tell choice parameters from the rest; the value
    // itself comes from the raw atomic read below.
    auto* parameter = state.getParameter (id);

    // An id the state does not know yields index 0, the same as a first-choice selection, so a
    // caller cannot tell the two apart from the result.
    if (parameter == nullptr)
        return 0;

    // For a choice parameter the raw value is the selected index as a float; for a float parameter
    // it is the value in its own range, not normalised.
    auto* raw = state.getRawParameterValue (id);
    // The raw pointer is looked up again by id rather than taken from the parameter found above,
    // so it gets its own null check.
    if (raw == nullptr)
        return 0;

    // A single relaxed atomic read: nothing else has to be read in step with it, and the call
    // neither locks nor allocates, which lets the audio thread use it.
    const float value = raw->load (std::memory_order_relaxed);
    // For example, a four-choice parameter holding 2.0 gives 2, and a NaN sent by a host gives 0.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        return choiceIndexOfRawValue (value, choice->choices.size());

    // Any other parameter is treated as a fraction of the index span. A float at 0.5 read with
    // numChoices 3 becomes 1.0 and so index 1, while a float above 1 clamps to the last index.
    return choiceIndexFromValue (value, numChoices);
}

// Both index paths end here, so the NaN, sign and clamping rules are the same whether the float
// came straight from a choice parameter or was scaled first.
int choiceIndexOfRawValue (float rawValue, int numChoices)
{
    // The test is a negated greater-than so that NaN, which fails every comparison, takes the same
    // branch as zero, negative values and minus infinity, and gives 0.
    if (! (rawValue > 0.0f))
        return 0;

    // Requires numChoices of at least 1, so that last is a valid index.
    const int last = numChoices - 1;
    // The clamp is tested before lround, so plus infinity or a huge value never reaches the
    // conversion to long. Below the clamp, lround rounds half away from zero: with four choices,
    // 2.5 gives 3, 1.49 gives 1, and 7.0 clamps to 3.
    return rawValue >= static_cast<float> (last) ? last : static_cast<int> (std::lround (rawValue));
}
