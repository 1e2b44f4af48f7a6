// Stand-in for the arpeggiator until it lands: every note passes straight
// through to the voices and the block's MIDI is left as it is.
#include "processor/PluginProcessor.h"

bool KorvelleAudioProcessor::arpNoteOn (int, float, int)
{
    return false;
}

bool KorvelleAudioProcessor::arpNoteOff (int, int)
{
    return false;
}

void KorvelleAudioProcessor::processArpeggiator (juce::MidiBuffer&, int) {}
