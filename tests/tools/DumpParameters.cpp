// Writes the parameter layout as JSON (ids, names, ranges, choices, defaults
// and the kind of page control), so the page tests' fake backend follows the
// real processor.
#include "processor/ParameterDefinitions.h"
#include "processor/ParameterIds.h"

#include <juce_events/juce_events.h>
#include <charconv>
#include <iostream>

namespace
{
// The decimal a float range value was declared with (0.0001f as 0.0001, not
// its widened double 0.000099999997…), so the fake backend computes in the
// same decimals as the table.
double asDeclared (float value)
{
    char text[32] {};
    const auto result = std::to_chars (text, text + sizeof (text) - 1, value);
    *result.ptr = 0;
    return std::strtod (text, nullptr);
}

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
        object->setProperty ("start", asDeclared (definition.range.start));
        object->setProperty ("end", asDeclared (definition.range.end));
        object->setProperty ("interval", asDeclared (definition.range.interval));
        object->setProperty ("skew", asDeclared (definition.range.skew));
        object->setProperty ("default", asDeclared (definition.defaultValue));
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
