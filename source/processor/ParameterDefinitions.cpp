// The parameter table: each oscillator's group is declared once and stamped
// for oscillators 1 to 3; the global parameters follow in creation order.
#include "processor/ParameterDefinitions.h"
#include "processor/ChoiceLists.h"

namespace
{
using Kind = ParameterDefinition::Kind;

// The default is stored as the index into choices, not as a normalised value: index 15 with
// numberChoices (1, 16) stands for "16". Nothing here checks that the index falls inside the list.
ParameterDefinition makeChoice (juce::String id, juce::String name, juce::StringArray choices, int defaultIndex)
{
    ParameterDefinition definition;
    definition.id = std::move (id);
    definition.name = std::move (name);
    definition.kind = Kind::choice;
    definition.choices = std::move (choices);
    definition.defaultValue = static_cast<float> (defaultIndex);
    return definition;
}

// A choice of "Off" and "On", so the default index is 1 when on and 0 when off.
ParameterDefinition makeSwitch (juce::String id, juce::String name, bool on)
{
    return makeChoice (std::move (id), std::move (name), switchChoices(), on ? 1 : 0);
}

// The four range values go straight to NormalisableRange. An interval of 0 leaves the value
// continuous, and a skew below 1 gives the lower part of the range more of the control's travel.
// The default is in the range's own units, and nothing checks that it lies within start and end.
ParameterDefinition makeFloat (juce::String id, juce::String name,
                               float start, float end, float interval, float skew, float defaultValue)
{
    ParameterDefinition definition;
    definition.id = std::move (id);
    definition.name = std::move (name);
    definition.kind = Kind::floating;
    definition.range = juce::NormalisableRange<float> (start, end, interval, skew);
    definition.defaultValue = defaultValue;
    return definition;
}

// One oscillator parameter, before it is stamped with "oscN_" and "Osc N ".
struct OscillatorParameter
{
    // Matched by content against the suffix asked for, and appended to "oscN_" to form the id.
    const char* suffix;
    const char* nameTail;
    Kind kind;
    // Called afresh for each stamped copy; null in floating rows, which never call it.
    juce::StringArray (*choices)();
    // Used only by floating rows, which pass them to makeFloat; choice rows leave them at 0.
    float start, end, interval, skew;
    // Indexed by oscillator number minus one. A choice row holds an index into its list, a
    // floating row a value in its range's units.
    float defaultValue[3]; // per oscillator: only the wave switches differ
};

// Index 0, every oscillator's default, is "Poly".
juce::StringArray voiceModeChoices() { return { "Poly", "Mono", "Pseudo" }; }
// Index 0, the default, is "Square".
juce::StringArray lfoShapeChoices()  { return { "Square", "Saw", "Triangle", "Noise" }; }
// Channels 1 to 16 sit at indices 0 to 15, so the default index 0 is channel 1.
juce::StringArray midiChannelChoices() { return numberChoices (1, 16); }

// Short aliases for the kind column of the table below.
constexpr Kind C = Kind::choice;
constexpr Kind F = Kind::floating;

// clang-format off
// In the order of oscillatorKeySuffixes.
const OscillatorParameter oscillatorParameters[] {
    { "wave_pulse",            "Pulse",               C, switchChoices,         0, 0, 0, 0, { 1, 0, 0 } },
    { "wave_saw",              "Saw",                 C, switchChoices,         0, 0, 0, 0, { 0, 1, 0 } },
    { "wave_triangle",         "Triangle",            C, switchChoices,         0, 0, 0, 0, { 0, 0, 0 } },
    { "wave_noise",            "Noise",               C, switchChoices,         0, 0, 0, 0, { 0, 0, 1 } },
    { "pulse_volume",          "Pulse Volume",        C, percentChoices,        0, 0, 0, 0, { 9, 9, 9 } },
    { "pulse_octave",          "Pulse HMC",           C, harmonicOffsetChoices, 0, 0, 0, 0, { 0, 0, 0 } },
    { "saw_volume",            "Saw Volume",          C, percentChoices,        0, 0, 0, 0, { 9, 9, 9 } },
    { "saw_octave",            "Saw HMC",             C, harmonicOffsetChoices, 0, 0, 0, 0, { 0, 0, 0 } },
    { "triangle_volume",       "Triangle Volume",     C, percentChoices,        0, 0, 0, 0, { 9, 9, 9 } },
    { "triangle_octave",       "Triangle HMC",        C, harmonicOffsetChoices, 0, 0, 0, 0, { 0, 0, 0 } },
    { "noise_volume",          "Noise Volume",        C, percentChoices,        0, 0, 0, 0, { 9, 9, 9 } },
    { "noise_octave",          "Noise Color",         C, noiseColourChoices,    0, 0, 0, 0, { 3, 3, 3 } },
    { "wave_morph_enable",     "Morph",               C, switchChoices,         0, 0, 0, 0, { 0, 0, 0 } },
    { "wave_morph_rate",       "Morph Rate",          F, nullptr, 0.0001f, 60.0f, 0.0001f, 0.35f, { 1, 1, 1 } },
    { "enable",                "Enable",              C, switchChoices,         0, 0, 0, 0, { 1, 1, 1 } },
    { "voice_mode",            "Voice Mode",          C, voiceModeChoices,      0, 0, 0, 0, { 0, 0, 0 } },
    { "pan",                   "Pan",                 F, nullptr, 0.0f, 1.0f, 0.0f, 1.0f,         { 0.5f, 0.5f, 0.5f } },
    { "pan_automation_enable", "Pan Automation",      C, switchChoices,         0, 0, 0, 0, { 0, 0, 0 } },
    { "pan_automation_rate",   "Pan Automation Rate", F, nullptr, 0.0001f, 10.0f, 0.0001f, 0.35f, { 1, 1, 1 } },
    { "volume",                "Volume",              F, nullptr, 0.0f, 1.0f, 0.0f, 1.0f,         { 0.9f, 0.9f, 0.9f } },
    { "midi_channel",          "MIDI Channel",        C, midiChannelChoices,    0, 0, 0, 0, { 0, 0, 0 } },
    { "low_note",              "Low Note",            C, noteNameChoices,       0, 0, 0, 0, { 0, 0, 0 } },
    { "high_note",             "High Note",           C, noteNameChoices,       0, 0, 0, 0, { 127, 127, 127 } },
    { "min_velocity",          "Min Velocity",        C, midiValueChoices,      0, 0, 0, 0, { 0, 0, 0 } },
    { "max_velocity",          "Max Velocity",        C, midiValueChoices,      0, 0, 0, 0, { 127, 127, 127 } },
    { "lfo_enable",            "LFO",                 C, switchChoices,         0, 0, 0, 0, { 0, 0, 0 } },
    { "lfo_rate",              "LFO Rate",            F, nullptr, 0.0001f, 250.0f, 0.0001f, 0.35f, { 5, 5, 5 } },
    { "lfo_shape",             "LFO Shape",           C, lfoShapeChoices,       0, 0, 0, 0, { 0, 0, 0 } },
    { "lfo_sweep_enable",      "LFO Sweep",           C, switchChoices,         0, 0, 0, 0, { 0, 0, 0 } },
    { "lfo_sweep_rate",        "LFO Sweep Rate",      F, nullptr, 0.0001f, 60.0f, 0.0001f, 0.35f, { 1, 1, 1 } },
    { "pw",                    "Pulse Width",         F, nullptr, 0.0f, 1.0f, 0.0f, 1.0f,         { 0.5f, 0.5f, 0.5f } },
    { "tune",                  "Tune",                F, nullptr, -24.0f, 24.0f, 0.01f, 1.0f,    { 0, 0, 0 } },
    { "attack",                "Attack",              F, nullptr, 0.001f, 5.0f, 0.001f, 0.4f,    { 0.01f, 0.01f, 0.01f } },
    { "decay",                 "Decay",               F, nullptr, 0.01f, 10.0f, 0.001f, 0.35f,   { 0.3f, 0.3f, 0.3f } },
    { "sustain",               "Sustain",             F, nullptr, 0.0f, 1.0f, 0.0f, 1.0f,        { 0.8f, 0.8f, 0.8f } },
    { "release",               "Release",             F, nullptr, 0.01f, 10.0f, 0.001f, 0.35f,   { 0.2f, 0.2f, 0.2f } },
    { "filter_route",          "Filter",              C, switchChoices,         0, 0, 0, 0, { 1, 1, 1 } },
    { "pwm_depth",             "PWM Depth",           F, nullptr, 0.0f, 1.0f, 0.0f, 1.0f,        { 0, 0, 0 } },
    { "pwm_rate",              "PWM Rate",            F, nullptr, 0.01f, 20.0f, 0.001f, 0.35f,   { 1, 1, 1 } },
};
// clang-format on

ParameterDefinition stampOscillatorParameter (const char* suffix, int oscillator)
{
    // A linear search of the 39 rows by suffix. buildDefinitions makes 117 such calls, but only
    // once, since parameterDefinitions keeps the result.
    for (const auto& p : oscillatorParameters)
    {
        // Compared as text, because a suffix may come from oscillatorKeySuffixes or from a literal
        // at the call, and its pointer need not equal the table's.
        if (juce::String (p.suffix) != suffix)
            continue;

        // For oscillator 2 and "pan" this gives "osc2_pan" and "Osc 2 Pan".
        const auto id = "osc" + juce::String (oscillator) + "_" + p.suffix;
        const auto name = "Osc " + juce::String (oscillator) + " " + p.nameTail;
        // Every caller here passes 1 to 3, which picks one of the row's three defaults.
        const auto defaultValue = p.defaultValue[oscillator - 1];

        // A choice default is an index: high_note's 127 becomes index 127 of noteNameChoices,
        // "G9", and pulse_volume's 9 becomes "100%".
        if (p.kind == Kind::choice)
            return makeChoice (id, name, p.choices(), static_cast<int> (defaultValue));

        return makeFloat (id, name, p.start, p.end, p.interval, p.skew, defaultValue);
    }

    // A suffix missing from the table trips an assertion in a debug build; a release build gets a
    // default-constructed definition in the list.
    jassertfalse;
    return {};
}

// Oscillator is the outer loop, so { "attack", "decay" } yields osc1_attack, osc1_decay,
// osc2_attack and so on. Each call adds three parameters for every suffix it names, grouped by
// oscillator.
void addOscillators (std::vector<ParameterDefinition>& list, std::initializer_list<const char*> suffixes)
{
    for (int oscillator = 1; oscillator <= 3; ++oscillator)
        for (auto* suffix : suffixes)
            list.push_back (stampOscillatorParameter (suffix, oscillator));
}

// The first 32 suffixes of one oscillator; oscillators 2 and 3 place "tune" right after "pan".
void addOscillatorBlock (std::vector<ParameterDefinition>& list, int oscillator)
{
    // Suffixes 0 to 31 run from "wave_pulse" to "tune"; the rest, from "attack" on, are added
    // further down by addOscillators. Each oscillator gets 32 parameters either way, 96 for the
    // three.
    for (int i = 0; i < 32; ++i)
    {
        const juce::String suffix (oscillatorKeySuffixes[(size_t) i]);

        // For oscillators 2 and 3, "tune" is skipped at its usual last place and added right after
        // "pan" below. So osc2 runs …, osc2_pan, osc2_tune, osc2_pan_automation_enable, ….
        // Changing this shifts every later parameter of the block.
        if (oscillator > 1 && suffix == "tune")
            continue;

        list.push_back (stampOscillatorParameter (oscillatorKeySuffixes[(size_t) i], oscillator));

        if (oscillator > 1 && suffix == "pan")
            list.push_back (stampOscillatorParameter ("tune", oscillator));
    }
}

// Six parameters per section: "filter_<section>_" followed by enable, cutoff, resonance, drive,
// automation_enable and automation_rate. The four calls in buildDefinitions add 24.
void addFilterSection (std::vector<ParameterDefinition>& list, const char* section, const char* words, float cutoff)
{
    const juce::String prefix = juce::String ("filter_") + section + "_";
    const juce::String name (words);
    // Only the "lp" section starts enabled; "bp" gives "filter_bp_enable", named "Band-pass
    // Filter", off.
    list.push_back (makeSwitch (prefix + "enable", name + " Filter", juce::String (section) == "lp"));
    list.push_back (makeFloat (prefix + "cutoff", name + " Cutoff", 0.0f, 1.0f, 0.001f, 0.5f, cutoff));
    list.push_back (makeFloat (prefix + "resonance", name + " Resonance", 0.1f, 1.0f, 0.0f, 1.0f, 0.5f));
    list.push_back (makeFloat (prefix + "drive", name + " Drive", 0.0f, 1.0f, 0.0f, 1.0f, 0.2f));
    list.push_back (makeSwitch (prefix + "automation_enable", name + " Automation", false));
    list.push_back (makeFloat (prefix + "automation_rate", name + " Automation Rate", 0.0001f, 60.0f, 0.0001f, 0.35f, 1.0f));
}

// One row of the mod wheel block. buildDefinitions makes three parameters from it: an enable
// switch, a depth from 0 to 1 and an invert switch.
struct ModWheelTarget
{
    // Goes into the ids between "modwheel_" and the suffix, as in "modwheel_osc1_volume_depth".
    const char* target;
    const char* words;
    // Starting state of the enable switch. Only the filter_cutoff and osc1_volume rows start on,
    // with depths of 0.6 and 0.8.
    bool enabled;
    float depth;
};

// clang-format off
const ModWheelTarget modWheelTargets[] {
    { "filter_cutoff", "Filter Cutoff", true, 0.6f },     { "filter_resonance", "Filter Resonance", false, 0 },
    { "filter_drive", "Filter Drive", false, 0 },         { "osc1_volume", "Osc1 Volume", true, 0.8f },
    { "osc2_volume", "Osc2 Volume", false, 0 },           { "osc3_volume", "Osc3 Volume", false, 0 },
    { "osc1_pw", "Osc1 PW", false, 0 },                   { "osc1_tune", "Osc1 Tune", false, 0 },
    { "osc1_lfo_rate", "Osc1 LFO Rate", false, 0 },       { "osc1_wave_morph_rate", "Osc1 Wave Morph Rate", false, 0 },
    { "osc2_pw", "Osc2 PW", false, 0 },                   { "osc2_tune", "Osc2 Tune", false, 0 },
    { "osc2_lfo_rate", "Osc2 LFO Rate", false, 0 },       { "osc2_wave_morph_rate", "Osc2 Wave Morph Rate", false, 0 },
    { "osc3_pw", "Osc3 PW", false, 0 },                   { "osc3_tune", "Osc3 Tune", false, 0 },
    { "osc3_lfo_rate", "Osc3 LFO Rate", false, 0 },       { "osc3_wave_morph_rate", "Osc3 Wave Morph Rate", false, 0 },
    { "bitcrusher_amount", "Bitcrusher Amount", false, 0 }, { "distortion_drive", "Distortion Drive", false, 0 },
    { "distortion_mix", "Distortion Mix", false, 0 },     { "delay_mix", "Delay Mix", false, 0 },
    { "chorus_depth", "Chorus Depth", false, 0 },         { "reverb_mix", "Reverb Mix", false, 0 },
};
// clang-format on

std::vector<ParameterDefinition> buildDefinitions()
{
    std::vector<ParameterDefinition> list;
    // Sized for the 273 parameters the steps below add, so the list never reallocates.
    list.reserve (273);

    // The three oscillator blocks come first: indices 0 to 95, 32 per oscillator.
    for (int oscillator = 1; oscillator <= 3; ++oscillator)
        addOscillatorBlock (list, oscillator);

    list.push_back (makeSwitch ("sync_enable", "Hard Sync", false));
    list.push_back (makeSwitch ("ring_mod", "Ring Mod", false));
    list.push_back (makeChoice ("voice_model", "Voice Model", { "SID", "Layer" }, 0));
    // Puts osc1_filter_route, osc2_filter_route and osc3_filter_route next to each other, all on
    // by default.
    addOscillators (list, { "filter_route" });
    list.push_back (makeChoice ("filter_character", "Filter Character", { "6581", "8580" }, 0));
    list.push_back (makeSwitch ("filter_full_sweep", "Full Sweep", false));
    // Low-pass alone starts enabled, with a cutoff of 0.38; the other three sections start off, at
    // 0.35.
    addFilterSection (list, "lp", "Low-pass", 0.38f);
    addFilterSection (list, "bp", "Band-pass", 0.35f);
    addFilterSection (list, "hp", "High-pass", 0.35f);
    addFilterSection (list, "notch", "Notch", 0.35f);
    // Twelve envelope parameters, grouped by oscillator: osc1's four, then osc2's, then osc3's.
    addOscillators (list, { "attack", "decay", "sustain", "release" });

    list.push_back (makeFloat ("bitcrusher_amount", "Bitcrusher", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f));
    list.push_back (makeSwitch ("midi_velocity_enable", "MIDI Velocity", true));
    list.push_back (makeSwitch ("midi_aftertouch_enable", "MIDI Aftertouch", false));
    list.push_back (makeFloat ("midi_aftertouch_amount", "Aftertouch Amount", 0.0f, 1.0f, 0.0f, 1.0f, 0.6f));
    // Default index 1 is "Soft".
    list.push_back (makeChoice ("midi_aftertouch_curve", "Aftertouch Curve", { "Linear", "Soft", "Hard" }, 1));
    list.push_back (makeSwitch ("midi_pitch_bend_enable", "MIDI Pitch Bend", true));
    list.push_back (makeSwitch ("midi_mod_wheel_enable", "MIDI Mod Wheel", true));
    list.push_back (makeSwitch ("midi_sustain_pedal_enable", "MIDI Sustain Pedal", true));

    // Three parameters per target, 72 in all. "osc1_volume" gives "modwheel_osc1_volume_enable",
    // named "Modwheel Osc1 Volume Enable" and on, then its depth at 0.8 and its invert switch,
    // off.
    for (const auto& t : modWheelTargets)
    {
        const juce::String prefix = juce::String ("modwheel_") + t.target + "_";
        const juce::String name = juce::String ("Modwheel ") + t.words;
        list.push_back (makeSwitch (prefix + "enable", name + " Enable", t.enabled));
        list.push_back (makeFloat (prefix + "depth", name + " Depth", 0.0f, 1.0f, 0.0f, 1.0f, t.depth));
        list.push_back (makeSwitch (prefix + "invert", name + " Invert", false));
    }

    list.push_back (makeFloat ("master_volume", "Master Volume", 0.0f, 1.0f, 0.0f, 1.0f, 0.9f));
    list.push_back (makeSwitch ("master_portamento_enable", "Master Portamento", false));
    // Same 0.0001 to 60 range and 0.35 skew as the oscillators' morph rate, with a default of 8.
    list.push_back (makeFloat ("master_portamento_rate", "Master Portamento Rate", 0.0001f, 60.0f, 0.0001f, 0.35f, 8.0f));
    list.push_back (makeFloat ("master_paraphony_rate", "Master Paraphony Rate", 0.0001f, 60.0f, 0.0001f, 0.35f, 6.0f));
    list.push_back (makeSwitch ("master_strobe_enable", "Master Strobe", false));
    list.push_back (makeFloat ("master_strobe_rate", "Master Strobe Rate", 0.0001f, 20.0f, 0.0001f, 0.35f, 4.0f));
    // The gap moves in steps of 0.01 with no skew, from 0 to 1.
    list.push_back (makeFloat ("master_strobe_gap", "Master Strobe Gap", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f));

    list.push_back (makeSwitch ("line_noise_enable", "Line Noise", false));
    // Default index 0 is "50Hz".
    list.push_back (makeChoice ("line_noise_freq", "Line Noise Frequency", { "50Hz", "60Hz" }, 0));
    list.push_back (makeFloat ("line_noise_volume", "Line Noise Volume", 0.0f, 1.0f, 0.0f, 1.0f, 0.15f));
    list.push_back (makeSwitch ("speaker_overdrive_enable", "Speaker Overdrive", false));
    list.push_back (makeFloat ("speaker_overdrive_volume", "Speaker Overdrive Volume", 0.0f, 1.0f, 0.0f, 1.0f, 0.18f));

    list.push_back (makeSwitch ("distortion_enable", "Distortion", false));
    // Drive runs from 1 to 8, unlike the 0 to 1 of most amounts here, with a default of 1.5.
    list.push_back (makeFloat ("distortion_drive", "Distortion Drive", 1.0f, 8.0f, 0.01f, 1.0f, 1.5f));
    list.push_back (makeFloat ("distortion_tone", "Distortion Tone", 0.0f, 1.0f, 0.001f, 1.0f, 0.5f));
    list.push_back (makeFloat ("distortion_mix", "Distortion Mix", 0.0f, 1.0f, 0.001f, 1.0f, 0.5f));
    list.push_back (makeSwitch ("delay_enable", "Delay", false));
    list.push_back (makeFloat ("delay_mix", "Delay Mix", 0.0f, 1.0f, 0.0f, 1.0f, 0.25f));
    list.push_back (makeFloat ("delay_time", "Delay Time", 0.01f, 0.8f, 0.001f, 0.35f, 0.28f));
    // Feedback stops at 0.95 rather than 1.
    list.push_back (makeFloat ("delay_feedback", "Delay Feedback", 0.0f, 0.95f, 0.001f, 0.35f, 0.45f));
    list.push_back (makeSwitch ("chorus_enable", "Chorus", false));
    list.push_back (makeFloat ("chorus_mix", "Chorus Mix", 0.0f, 1.0f, 0.0f, 1.0f, 0.3f));
    list.push_back (makeFloat ("chorus_rate", "Chorus Rate", 0.0001f, 5.0f, 0.0001f, 0.4f, 0.8f));
    list.push_back (makeFloat ("chorus_depth", "Chorus Depth", 0.0f, 1.0f, 0.001f, 0.35f, 0.28f));
    list.push_back (makeSwitch ("reverb_enable", "Reverb", false));
    list.push_back (makeFloat ("reverb_mix", "Reverb Mix", 0.0f, 1.0f, 0.0f, 1.0f, 0.35f));
    list.push_back (makeFloat ("reverb_size", "Reverb Size", 0.1f, 1.0f, 0.001f, 0.45f, 0.58f));
    list.push_back (makeFloat ("reverb_damping", "Reverb Damping", 0.0f, 1.0f, 0.001f, 0.35f, 0.46f));

    // Added here, between the effects and the filter envelope, rather than with the oscillators'
    // other parameters. Moving it would change the position of every parameter after it.
    addOscillators (list, { "pwm_depth" });

    list.push_back (makeFloat ("filter_env_attack", "Filter Env Attack", 0.001f, 5.0f, 0.001f, 0.4f, 0.01f));
    list.push_back (makeFloat ("filter_env_decay", "Filter Env Decay", 0.01f, 10.0f, 0.001f, 0.35f, 0.3f));
    list.push_back (makeFloat ("filter_env_sustain", "Filter Env Sustain", 0.0f, 1.0f, 0.0f, 1.0f, 0.8f));
    list.push_back (makeFloat ("filter_env_release", "Filter Env Release", 0.01f, 10.0f, 0.001f, 0.35f, 0.2f));
    // Four depths, "filter_env_lp_depth" through "filter_env_notch_depth", each from -1 to 1 and 0
    // by default. The first pair, deduced as two const char*, sets the element type that the
    // braced pairs after it are converted to.
    for (auto [section, words] : { std::pair { "lp", "LP" }, { "bp", "BP" }, { "hp", "HP" }, { "notch", "Notch" } })
        list.push_back (makeFloat (juce::String ("filter_env_") + section + "_depth",
                                   juce::String ("Filter Env ") + words + " Depth", -1.0f, 1.0f, 0.001f, 1.0f, 0.0f));

    list.push_back (makeSwitch ("arp_enable", "Arpeggiator", false));
    list.push_back (makeChoice ("arp_mode", "Arp Mode", { "Up", "Down", "Up-Down", "Played", "Random", "Root-Fifth-Octave" }, 0));
    // Eleven rates; default index 4 is "1/16".
    list.push_back (makeChoice ("arp_rate", "Arp Rate",
                                { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/4.", "1/8.", "1/16.", "1/8T", "1/16T" }, 4));
    list.push_back (makeChoice ("arp_octaves", "Arp Octaves", { "1", "2", "3" }, 0));
    list.push_back (makeFloat ("arp_gate", "Arp Gate", 0.05f, 1.0f, 0.001f, 1.0f, 0.5f));
    list.push_back (makeFloat ("arp_swing", "Arp Swing", 0.0f, 1.0f, 0.001f, 1.0f, 0.0f));
    list.push_back (makeSwitch ("arp_latch", "Arp Latch", false));
    // Index 15 is "16", the last entry of numberChoices (1, 16), for both hits and steps.
    list.push_back (makeChoice ("arp_hits", "Arp Hits", numberChoices (1, 16), 15));
    list.push_back (makeChoice ("arp_steps", "Arp Steps", numberChoices (1, 16), 15));

    // Whole steps from 0 to 24, 2 by default.
    list.push_back (makeFloat ("midi_pitch_bend_range", "Pitch Bend Range", 0.0f, 24.0f, 1.0f, 1.0f, 2.0f));
    // pwm_rate for oscillators 1 to 3, again placed apart from their other parameters.
    addOscillators (list, { "pwm_rate" });
    list.push_back (makeFloat ("midi_aftertouch_rate", "Aftertouch Rate", 0.05f, 20.0f, 0.01f, 0.35f, 6.0f));

    // Checked in debug builds only: the count must match numParameters in ParameterCount.h.
    jassert (list.size() == 273);
    return list;
}
} // namespace

// clang-format off
const std::array<const char*, 39> oscillatorKeySuffixes {
    "wave_pulse", "wave_saw", "wave_triangle", "wave_noise", "pulse_volume", "pulse_octave", "saw_volume",
    "saw_octave", "triangle_volume", "triangle_octave", "noise_volume", "noise_octave", "wave_morph_enable",
    "wave_morph_rate", "enable", "voice_mode", "pan", "pan_automation_enable", "pan_automation_rate", "volume",
    "midi_channel", "low_note", "high_note", "min_velocity", "max_velocity", "lfo_enable", "lfo_rate",
    "lfo_shape", "lfo_sweep_enable", "lfo_sweep_rate", "pw", "tune", "attack", "decay", "sustain", "release",
    "filter_route", "pwm_depth", "pwm_rate"
};
// clang-format on

const std::vector<ParameterDefinition>& parameterDefinitions()
{
    // Built on the first call; C++ guarantees that concurrent first calls build it only once. The
    // reference stays valid until the program's static objects are destroyed.
    static const std::vector<ParameterDefinition> definitions = buildDefinitions();
    return definitions;
}

// Floating parameters always get sliders. Among the choices, only the mod wheel enable and invert
// switches get toggles, so other Off/On switches such as "arp_latch" show as combo boxes.
ParameterControl controlKindOf (const ParameterDefinition& definition)
{
    if (! definition.isChoice())
        return ParameterControl::slider;

    // A mod wheel depth also starts with "modwheel_", but it is floating and has already returned
    // a slider above.
    if (definition.id.startsWith ("modwheel_") && (definition.id.endsWith ("_enable") || definition.id.endsWith ("_invert")))
        return ParameterControl::toggle;

    return ParameterControl::comboBox;
}
