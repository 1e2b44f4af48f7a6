// Builds the host-visible parameters from the parameter table.
#include "processor/ParameterDefinitions.h"
#include "processor/PluginProcessor.h"

// One host parameter is made for each table entry, in table order, and that order is the order the
// host sees.
juce::AudioProcessorValueTreeState::ParameterLayout KorvelleAudioProcessor::createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> created;
    created.reserve (parameterDefinitions().size());

    for (const auto& definition : parameterDefinitions())
    {
        // Every parameter carries version hint 0.
        const juce::ParameterID id { definition.id, 0 };

        // A choice default is held in the table as a float index and is truncated to an int here.
        if (definition.isChoice())
            created.push_back (std::make_unique<juce::AudioParameterChoice> (
                id, definition.name, definition.choices, static_cast<int> (definition.defaultValue)));
        else
            created.push_back (std::make_unique<juce::AudioParameterFloat> (
                id, definition.name, definition.range, definition.defaultValue));
    }

    // The layout takes ownership of each parameter as the unique pointers are moved out.
    return { std::make_move_iterator (created.begin()), std::make_move_iterator (created.end()) };
}
