// Builders of the longer choice lists of the parameter layout.
#include "processor/ChoiceLists.h"

juce::StringArray noiseColourChoices()
{
    return { "darkest", "darker", "dark", "SID" };
}

juce::StringArray harmonicOffsetChoices()
{
    return { "0", "+12", "+19", "+24", "+28", "+31", "+34" };
}

// Ten entries, "10%" at index 0 through "100%" at index 9.
juce::StringArray percentChoices()
{
    juce::StringArray choices;

    for (int percent = 10; percent <= 100; percent += 10)
        choices.add (juce::String (percent) + "%");

    return choices;
}

// Both ends are included, so (1, 16) gives sixteen texts with "1" at index 0; a first above last
// gives an empty list.
juce::StringArray numberChoices (int first, int last)
{
    juce::StringArray choices;

    for (int n = first; n <= last; ++n)
        choices.add (juce::String (n));

    return choices;
}

juce::StringArray midiValueChoices()
{
    return numberChoices (0, 127);
}

juce::StringArray noteNameChoices()
{
    static const char* const pitchClasses[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    juce::StringArray choices;

    // Octaves start at -1: for note 60, 60 / 12 - 1 = 4, giving "C4"; note 127 gives "G9".
    for (int note = 0; note < 128; ++note)
        choices.add (juce::String (pitchClasses[note % 12]) + juce::String (note / 12 - 1));

    return choices;
}

juce::StringArray switchChoices()
{
    return { "Off", "On" };
}
