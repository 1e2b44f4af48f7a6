// Builders of the longer choice lists of the parameter layout. Each call
// returns a fresh list, so every parameter owns its own copy.
#pragma once

#include <juce_core/juce_core.h>

juce::StringArray noiseColourChoices();    // "darkest" … "SID"
juce::StringArray harmonicOffsetChoices(); // "0", "+12" … "+34"
juce::StringArray percentChoices();        // "10%" … "100%"
juce::StringArray midiValueChoices();      // "0" … "127"
juce::StringArray noteNameChoices();       // "C-1" … "G9", index = MIDI note number
juce::StringArray switchChoices();         // "Off", "On"
juce::StringArray numberChoices (int first, int last); // decimal texts first … last
