// The processor's editor window.
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

KorvelleAudioProcessorEditor::KorvelleAudioProcessorEditor (KorvelleAudioProcessor& p)
    : AudioProcessorEditor (&p), processorRef (p)
{
    setSize (1024, 720);
}

KorvelleAudioProcessorEditor::~KorvelleAudioProcessorEditor() = default;

void KorvelleAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}
