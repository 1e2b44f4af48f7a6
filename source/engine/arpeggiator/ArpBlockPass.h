// What the arpeggiator's pass over one block keeps between its stretches:
// the settings it steps with, the held list as it last looked, and where it
// stands in the block's incoming MIDI.
#pragma once

#include "engine/arpeggiator/ArpPattern.h"
#include "engine/arpeggiator/ArpSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

struct ArpBlockPass
{
    ArpSettings settings;
    float stepSamples = 1.0f;
    std::array<bool, maxArpHeldNotes> hits {};

    ArpHeldNoteList snapshot {}; // the held list as the steps see it
    int count = 0;
    bool restart = false;
    std::array<int, maxArpHeldNotes> order {};

    juce::MidiBufferIterator incoming; // the next incoming event not yet taken
};
