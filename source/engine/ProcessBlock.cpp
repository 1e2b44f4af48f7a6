// The audio callback: one block of MIDI in, one block of stereo audio out.
#include "processor/PluginProcessor.h"

void KorvelleAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();

    if (! isPrepared())
        return;

    juce::ignoreUnused (midi);
}
