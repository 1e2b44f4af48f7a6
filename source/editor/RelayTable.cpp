// The editor's relay lists. "osc2_pw" and "osc3_pw" are bound like "osc1_pw":
// the page shows all three pulse-width sliders, and an unbound slider would do nothing.
#include "editor/RelayTable.h"

#include <algorithm>
#include <iterator>

namespace relayTable
{
namespace
{
// clang-format off
const char* const memberIds[] {
    // Oscillator 1
    "osc1_wave_pulse", "osc1_wave_saw", "osc1_wave_triangle", "osc1_wave_noise",
    "osc1_pulse_volume", "osc1_pulse_octave", "osc1_saw_volume", "osc1_saw_octave",
    "osc1_triangle_volume", "osc1_triangle_octave", "osc1_noise_volume", "osc1_noise_octave",
    "osc1_wave_morph_enable", "osc1_wave_morph_rate", "osc1_enable", "osc1_pan",
    "osc1_pan_automation_enable", "osc1_pan_automation_rate", "osc1_volume", "osc1_midi_channel",
    "osc1_low_note", "osc1_high_note", "osc1_min_velocity", "osc1_max_velocity",
    "osc1_lfo_enable", "osc1_lfo_rate", "osc1_lfo_shape", "osc1_lfo_sweep_enable",
    "osc1_lfo_sweep_rate", "osc1_pw", "osc1_tune",
    // Oscillator 2
    "osc2_wave_pulse", "osc2_wave_saw", "osc2_wave_triangle", "osc2_wave_noise",
    "osc2_pulse_volume", "osc2_pulse_octave", "osc2_saw_volume", "osc2_saw_octave",
    "osc2_triangle_volume", "osc2_triangle_octave", "osc2_noise_volume", "osc2_noise_octave",
    "osc2_wave_morph_enable", "osc2_wave_morph_rate", "osc2_enable", "osc2_pan", "osc2_tune",
    "osc2_pan_automation_enable", "osc2_pan_automation_rate", "osc2_volume", "osc2_midi_channel",
    "osc2_low_note", "osc2_high_note", "osc2_min_velocity", "osc2_max_velocity",
    "osc2_lfo_enable", "osc2_lfo_rate", "osc2_lfo_shape", "osc2_lfo_sweep_enable",
    "osc2_lfo_sweep_rate", "osc2_pw",
    // Oscillator 3
    "osc3_wave_pulse", "osc3_wave_saw", "osc3_wave_triangle", "osc3_wave_noise",
    "osc3_pulse_volume", "osc3_pulse_octave", "osc3_saw_volume", "osc3_saw_octave",
    "osc3_triangle_volume", "osc3_triangle_octave", "osc3_noise_volume", "osc3_noise_octave",
    "osc3_wave_morph_enable", "osc3_wave_morph_rate", "osc3_enable", "osc3_pan", "osc3_tune",
    "osc3_pan_automation_enable", "osc3_pan_automation_rate", "osc3_volume", "osc3_midi_channel",
    "osc3_low_note", "osc3_high_note", "osc3_min_velocity", "osc3_max_velocity",
    "osc3_lfo_enable", "osc3_lfo_rate", "osc3_lfo_shape", "osc3_lfo_sweep_enable",
    "osc3_lfo_sweep_rate", "osc3_pw",
    // Coupling, voice model, filter routing
    "sync_enable", "ring_mod", "voice_model", "osc1_filter_route", "osc2_filter_route",
    "osc3_filter_route", "filter_character", "filter_full_sweep",
    // Filters
    "filter_lp_enable", "filter_lp_cutoff", "filter_lp_resonance", "filter_lp_drive",
    "filter_lp_automation_enable", "filter_lp_automation_rate",
    "filter_bp_enable", "filter_bp_cutoff", "filter_bp_resonance", "filter_bp_drive",
    "filter_bp_automation_enable", "filter_bp_automation_rate",
    "filter_hp_enable", "filter_hp_cutoff", "filter_hp_resonance", "filter_hp_drive",
    "filter_hp_automation_enable", "filter_hp_automation_rate",
    "filter_notch_enable", "filter_notch_cutoff", "filter_notch_resonance", "filter_notch_drive",
    "filter_notch_automation_enable", "filter_notch_automation_rate",
    // Envelopes and voice modes
    "osc1_attack", "osc1_decay", "osc1_sustain", "osc1_release",
    "osc2_attack", "osc2_decay", "osc2_sustain", "osc2_release",
    "osc3_attack", "osc3_decay", "osc3_sustain", "osc3_release",
    "osc1_voice_mode", "osc2_voice_mode", "osc3_voice_mode",
    // Bitcrusher and master
    "bitcrusher_amount", "master_volume", "master_portamento_enable", "master_portamento_rate",
    "master_paraphony_rate", "master_strobe_enable", "master_strobe_rate", "master_strobe_gap",
    // Line noise and speaker
    "line_noise_enable", "line_noise_freq", "line_noise_volume",
    "speaker_overdrive_enable", "speaker_overdrive_volume",
    // Distortion, delay, chorus, reverb
    "distortion_enable", "distortion_drive", "distortion_tone", "distortion_mix",
    "delay_enable", "delay_mix", "delay_time", "delay_feedback",
    "chorus_enable", "chorus_mix", "chorus_rate", "chorus_depth",
    "reverb_enable", "reverb_mix", "reverb_size", "reverb_damping",
    // MIDI
    "midi_velocity_enable", "midi_aftertouch_enable", "midi_aftertouch_amount", "midi_aftertouch_curve",
    "midi_pitch_bend_enable", "midi_mod_wheel_enable", "midi_sustain_pedal_enable",
};
// clang-format on

int rowOf (const juce::String& id)
{
    // Linear search. An id that is not a member gives the list's size, which the assertion catches
    // in debug builds.
    const auto& ids = memberRelayIds();
    const auto index = (int) std::distance (ids.begin(), std::find (ids.begin(), ids.end(), id));
    jassert (index < (int) ids.size());
    return index;
}

// Appends the inclusive run of members from first to last in memberIds order. For example,
// "voice_model" to "osc3_filter_route" gives voice_model and the three oscillator filter routes.
// If first comes after last, nothing is appended.
void appendRows (std::vector<juce::String>& out, const char* first, const char* last)
{
    const auto& ids = memberRelayIds();
    for (int row = rowOf (first); row <= rowOf (last); ++row)
        out.push_back (ids[(size_t) row]);
}
} // namespace

const std::vector<juce::String>& memberRelayIds()
{
    // Built once on first call and shared. Its order is the row order ParameterRelays uses to
    // index its member relays.
    static const std::vector<juce::String> ids (std::begin (memberIds), std::end (memberIds));
    return ids;
}

// These are stems, not member ids. Each becomes three parameter ids; for example, "osc1_pw" gives
// modwheel_osc1_pw_enable, modwheel_osc1_pw_depth and modwheel_osc1_pw_invert.
const std::array<const char*, 24> modWheelTargets {
    "filter_cutoff", "filter_resonance", "filter_drive", "osc1_volume", "osc2_volume", "osc3_volume",
    "osc1_pw", "osc1_tune", "osc1_lfo_rate", "osc1_wave_morph_rate",
    "osc2_pw", "osc2_tune", "osc2_lfo_rate", "osc2_wave_morph_rate",
    "osc3_pw", "osc3_tune", "osc3_lfo_rate", "osc3_wave_morph_rate",
    "bitcrusher_amount", "distortion_drive", "distortion_mix", "delay_mix", "chorus_depth", "reverb_mix",
};

// These lists fix only a relay's group and its position. The relay's kind still comes from the
// parameter definition, through kindOf in ParameterRelays.
const std::array<const char*, 7> featureComboIds {
    "arp_enable", "arp_mode", "arp_rate", "arp_octaves", "arp_latch", "arp_hits", "arp_steps",
};

const std::array<const char*, 18> featureSliderIds {
    "osc1_pwm_depth", "osc2_pwm_depth", "osc3_pwm_depth",
    "filter_env_attack", "filter_env_decay", "filter_env_sustain", "filter_env_release",
    "filter_env_lp_depth", "filter_env_bp_depth", "filter_env_hp_depth", "filter_env_notch_depth",
    "arp_gate", "arp_swing", "midi_pitch_bend_range",
    "osc1_pwm_rate", "osc2_pwm_rate", "osc3_pwm_rate", "midi_aftertouch_rate",
};

std::vector<juce::String> memberRelayRegistrationOrder()
{
    std::vector<juce::String> order;
    // Every member id appears here exactly once. Voice model and filter routes come before the
    // oscillators, and the delay, chorus and reverb ids are split between the two lists below.
    appendRows (order, "voice_model", "osc3_filter_route");
    appendRows (order, "osc1_wave_pulse", "ring_mod");
    appendRows (order, "filter_character", "master_strobe_gap");
    // Listed one by one because the delay, chorus and reverb rows are grouped per effect in
    // memberIds. A run would also take their time, feedback, rate, depth, size and damping, which
    // come last instead.
    for (auto* id : { "delay_enable", "delay_mix", "chorus_enable", "chorus_mix", "reverb_enable", "reverb_mix" })
        order.emplace_back (id);
    appendRows (order, "midi_velocity_enable", "midi_sustain_pedal_enable");
    appendRows (order, "line_noise_enable", "distortion_mix");
    for (auto* id : { "delay_time", "delay_feedback", "chorus_rate", "chorus_depth", "reverb_size", "reverb_damping" })
        order.emplace_back (id);
    return order;
}

// Returns the rows of memberIds in order, except that each oscillator's voice mode row moves from
// after the envelope block to just after that oscillator's release row. Each row still appears
// exactly once.
std::vector<int> memberAttachmentDeclarationOrder()
{
    const auto& ids = memberRelayIds();
    std::vector<int> order;

    for (int row = 0; row < (int) ids.size(); ++row)
    {
        // "voice_model" does not end in "_voice_mode", so only the three oscillator voice modes
        // are skipped here.
        if (ids[(size_t) row].endsWith ("_voice_mode"))
            continue;

        order.push_back (row);

        // For "osc2_release", the prefix up to and including the first underscore is "osc2_", so
        // the row of "osc2_voice_mode" is appended next.
        if (ids[(size_t) row].startsWith ("osc") && ids[(size_t) row].endsWith ("_release"))
            order.push_back (rowOf (ids[(size_t) row].upToFirstOccurrenceOf ("_", true, false) + "voice_mode"));
    }

    return order;
}

// Lists ids in the same order as the relays in ParameterRelays: members, then enable and invert
// pairs per target, then all depths, then combo and slider ids. That is the member count plus 97
// ids.
std::vector<juce::String> allRelayIds()
{
    auto ids = memberRelayIds();

    for (auto* target : modWheelTargets)
    {
        ids.push_back ("modwheel_" + juce::String (target) + "_enable");
        ids.push_back ("modwheel_" + juce::String (target) + "_invert");
    }
    for (auto* target : modWheelTargets)
        ids.push_back ("modwheel_" + juce::String (target) + "_depth");
    for (auto* id : featureComboIds)
        ids.emplace_back (id);
    for (auto* id : featureSliderIds)
        ids.emplace_back (id);

    return ids;
}

const ParameterDefinition* findDefinition (const juce::String& id)
{
    // Linear search over the definitions; the first match wins.
    for (const auto& definition : parameterDefinitions())
        if (definition.id == id)
            return &definition;

    // An id with no definition asserts in debug builds and otherwise returns nullptr, which kindOf
    // turns into a slider.
    jassertfalse;
    return nullptr;
}
} // namespace relayTable
