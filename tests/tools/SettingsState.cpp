// Reads, and optionally changes, one parameter of the plug-in state that the
// standalone program keeps under "filterState" in its settings file, so the
// standalone test can check that a saved state comes back on the next start.
//   korvelle_settings_state <settings file> <parameter id> [new value]
// Prints the parameter's stored value (after the change, when one is given).
#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

namespace
{
juce::XmlElement* findParameter (juce::XmlElement& element, const juce::String& id)
{
    if (element.getStringAttribute ("id") == id && element.hasAttribute ("value"))
        return &element;

    for (auto* child : element.getChildIterator())
        if (auto* found = findParameter (*child, id))
            return found;

    return nullptr;
}

int fail (const juce::String& message)
{
    std::cerr << message << std::endl;
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3 && argc != 4)
        return fail ("usage: korvelle_settings_state <settings file> <parameter id> [new value]");

    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::PropertiesFile::Options options;
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile settings (juce::File (juce::CharPointer_UTF8 (argv[1])), options);
    juce::MemoryBlock state;

    if (! state.fromBase64Encoding (settings.getValue ("filterState")) || state.isEmpty())
        return fail ("no filterState in the settings file");

    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());

    if (xml == nullptr)
        return fail ("filterState holds no state");

    auto* parameter = findParameter (*xml, argv[2]);

    if (parameter == nullptr)
        return fail ("the state has no parameter " + juce::String (argv[2]));

    if (argc == 4)
    {
        parameter->setAttribute ("value", juce::String (argv[3]));
        juce::MemoryBlock changed;
        juce::AudioProcessor::copyXmlToBinary (*xml, changed);
        settings.setValue ("filterState", changed.toBase64Encoding());

        if (! settings.save())
            return fail ("the settings file could not be written");
    }

    std::cout << parameter->getStringAttribute ("value") << std::endl;
    return 0;
}
