// Writes the parameter layout as JSON (ids, names, ranges, choices, defaults
// and the kind of page control), so the page tests' fake backend follows the
// real processor.
#include "processor/ParameterDefinitions.h"
#include "processor/ParameterIds.h"

#include <juce_events/juce_events.h>
#include <iostream>

namespace
{
juce::var describe (const ParameterDefinition& definition, int index)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("id", definition.id);
    object->setProperty ("name", definition.name);
    object->setProperty ("index", index);

    if (definition.isChoice())
    {
        object->setProperty ("kind", "choice");
        juce::Array<juce::var> choices;
        for (const auto& choice : definition.choices)
            choices.add (choice);
        object->setProperty ("choices", choices);
        object->setProperty ("default", static_cast<int> (definition.defaultValue));
    }
    else
    {
        object->setProperty ("kind", "float");
        object->setProperty ("start", definition.range.start);
        object->setProperty ("end", definition.range.end);
        object->setProperty ("interval", definition.range.interval);
        object->setProperty ("skew", definition.range.skew);
        object->setProperty ("default", definition.defaultValue);
    }

    const auto control = controlKindOf (definition);
    object->setProperty ("relay", control == ParameterControl::slider     ? "slider"
                                  : control == ParameterControl::toggle   ? "toggle"
                                                                          : "comboBox");
    return object;
}
} // namespace

int main (int argc, char** argv)
{
    juce::Array<juce::var> list;

    for (const auto& definition : parameterDefinitions())
    {
        int index = -1;
        for (int i = 0; i < numParameters; ++i)
            if (definition.id == parameterIds[(size_t) i])
                index = i;
        list.add (describe (definition, index));
    }

    auto* root = new juce::DynamicObject();
    root->setProperty ("parameters", list);
    const auto json = juce::JSON::toString (juce::var (root));

    if (argc > 1)
        return juce::File (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])).replaceWithText (json) ? 0 : 1;

    std::cout << json << std::endl;
    return 0;
}
