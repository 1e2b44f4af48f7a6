// The one table of the instrument's 273 parameters, in the order the host
// sees them. The layout, the editor's relays and the tools all read it.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <vector>

struct ParameterDefinition
{
    enum class Kind { choice, floating };

    juce::String id;
    juce::String name;
    Kind kind = Kind::floating;
    juce::StringArray choices;              // choice parameters only
    juce::NormalisableRange<float> range;   // float parameters only
    float defaultValue = 0.0f;              // default index for a choice, value in range for a float

    bool isChoice() const noexcept { return kind == Kind::choice; }
};

// How the page binds a parameter: floats are sliders, the mod-wheel enable and
// invert switches are toggle buttons, every other choice is a combo box.
enum class ParameterControl { slider, comboBox, toggle };
ParameterControl controlKindOf (const ParameterDefinition& definition);

// All 273 parameters in creation order (built once, then shared).
const std::vector<ParameterDefinition>& parameterDefinitions();

// The 39 per-oscillator id suffixes, "wave_pulse" … "pwm_rate".
extern const std::array<const char*, 39> oscillatorKeySuffixes;
