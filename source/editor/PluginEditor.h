// The processor's editor window.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

class KorvelleAudioProcessor;

class KorvelleAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit KorvelleAudioProcessorEditor (KorvelleAudioProcessor&);
    ~KorvelleAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;

private:
    KorvelleAudioProcessor& processorRef;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvelleAudioProcessorEditor)
};
