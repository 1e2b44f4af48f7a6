// The processor operations the native functions call, forwarded in one place.
#include "editor/ProcessorCalls.h"
#include "engine/feeds/EditorFeeds.h"
#include "presets/Patches.h"
#include "processor/PluginProcessor.h"

namespace processorCalls
{
// These pass the page's values on unchanged. The natives have already turned them into whole
// numbers and a float, and nothing here checks their ranges.
void noteOn (KorvelleAudioProcessor& p, int note, float velocity, int channel) { p.noteOn (note, velocity, channel); }
void noteOff (KorvelleAudioProcessor& p, int note, int channel) { p.noteOff (note, channel); }
void resetArpeggiatorAndVoices (KorvelleAudioProcessor& p) { p.resetArpeggiatorAndVoices(); }

// The leading :: names the global function of the same name. Without it, lookup inside
// processorCalls would find this function itself and call it recursively.
juce::Array<juce::var> drainNoteEvents (KorvelleAudioProcessor& p) { return ::drainNoteEvents (p); }
juce::var getScopeSnapshot (KorvelleAudioProcessor& p, int numSamples) { return ::getScopeSnapshot (p, numSamples); }
juce::var getOscillatorActivity (KorvelleAudioProcessor& p) { return ::getOscillatorActivity (p); }
float getVoiceUsage (KorvelleAudioProcessor& p) { return ::getVoiceUsage (p); }
// Unlike the read-outs above, tempo comes from a member function of the processor.
juce::var getTempoInfo (KorvelleAudioProcessor& p) { return p.getTempoInfo(); }

void clearBanks (KorvelleAudioProcessor& p) { p.clearBanks(); }

void storeSinglePatch (KorvelleAudioProcessor& p, int oscillator, int slot, const juce::String& name,
                       const juce::String& type, const juce::String& description, const juce::String& author)
{
    p.storeSinglePatch (oscillator, slot, name, type, description, author);
}

void storeMultiPatch (KorvelleAudioProcessor& p, int slot, const juce::String& name,
                      const juce::String& type, const juce::String& description, const juce::String& author)
{
    p.storeMultiPatch (slot, name, type, description, author);
}

juce::var getSingleBankSlotInfo (KorvelleAudioProcessor& p) { return p.getSingleBankSlotInfo(); }
juce::var getMultiBankSlotInfo (KorvelleAudioProcessor& p) { return p.getMultiBankSlotInfo(); }
// Both return the processor's String result unchanged.
juce::String saveBankToFile (KorvelleAudioProcessor& p, const juce::File& file) { return p.saveBankToFile (file); }
juce::String loadBankFromFile (KorvelleAudioProcessor& p, const juce::File& file) { return p.loadBankFromFile (file); }

// Patches are applied to the processor's parameter tree through the global functions, not through
// the processor itself.
void applySinglePatch (KorvelleAudioProcessor& p, int oscillator, const juce::ValueTree& patch)
{
    ::applySinglePatch (p.parameters, oscillator, patch);
}

void applyMultiPatch (KorvelleAudioProcessor& p, const juce::ValueTree& patch) { ::applyMultiPatch (p.parameters, patch); }
} // namespace processorCalls
