// The processor operations the native functions call, in one place, so the
// natives stay small adapters from page arguments to these calls.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A forward declaration is enough because every function takes the processor by reference, so
// files that include this header need not include the processor's own header.
class KorvelleAudioProcessor;

namespace processorCalls
{
void noteOn (KorvelleAudioProcessor&, int note, float velocity, int channel);
void noteOff (KorvelleAudioProcessor&, int note, int channel);
void resetArpeggiatorAndVoices (KorvelleAudioProcessor&);

// The read-outs return JUCE vars that the natives pass straight to their completions. Voice usage
// alone is a float, which the native widens to double.
juce::Array<juce::var> drainNoteEvents (KorvelleAudioProcessor&);
juce::var getScopeSnapshot (KorvelleAudioProcessor&, int numSamples);
juce::var getOscillatorActivity (KorvelleAudioProcessor&);
float getVoiceUsage (KorvelleAudioProcessor&);
juce::var getTempoInfo (KorvelleAudioProcessor&);

void clearBanks (KorvelleAudioProcessor&);
void storeSinglePatch (KorvelleAudioProcessor&, int oscillator, int slot, const juce::String& name,
                       const juce::String& type, const juce::String& description, const juce::String& author);
void storeMultiPatch (KorvelleAudioProcessor&, int slot, const juce::String& name,
                      const juce::String& type, const juce::String& description, const juce::String& author);
juce::var getSingleBankSlotInfo (KorvelleAudioProcessor&);
juce::var getMultiBankSlotInfo (KorvelleAudioProcessor&);
juce::String saveBankToFile (KorvelleAudioProcessor&, const juce::File&);
juce::String loadBankFromFile (KorvelleAudioProcessor&, const juce::File&);
// The single-patch form also takes an oscillator number, which is passed on unchanged.
void applySinglePatch (KorvelleAudioProcessor&, int oscillator, const juce::ValueTree& patch);
void applyMultiPatch (KorvelleAudioProcessor&, const juce::ValueTree& patch);
} // namespace processorCalls
