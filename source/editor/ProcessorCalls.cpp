// PENDING ADAPTER (see ProcessorCalls.h): stand-ins for processor operations
// that other branches build. Replace each body with the forwarding call.
#include "editor/ProcessorCalls.h"
#include "processor/PluginProcessor.h"

namespace processorCalls
{
// pending: notes branch
void noteOn (KorvelleAudioProcessor&, int, float, int) {}
void noteOff (KorvelleAudioProcessor&, int, int) {}

// pending: engine feeds branch
void resetArpeggiatorAndVoices (KorvelleAudioProcessor&) {}
juce::Array<juce::var> drainNoteEvents (KorvelleAudioProcessor&) { return {}; }
juce::var getScopeSnapshot (KorvelleAudioProcessor&, int) { return new juce::DynamicObject(); }
juce::var getOscillatorActivity (KorvelleAudioProcessor&) { return new juce::DynamicObject(); }

// pending: presets branch
juce::var getTempoInfo (KorvelleAudioProcessor& processor)
{
    auto* info = new juce::DynamicObject();
    info->setProperty ("projectBpm", processor.projectBpm.load());
    return info;
}
void clearBanks (KorvelleAudioProcessor&) {}
void storeSinglePatch (KorvelleAudioProcessor&, int, int, const juce::String&, const juce::String&,
                       const juce::String&, const juce::String&) {}
void storeMultiPatch (KorvelleAudioProcessor&, int, const juce::String&, const juce::String&,
                      const juce::String&, const juce::String&) {}
juce::var getSingleBankSlotInfo (KorvelleAudioProcessor&) { return juce::Array<juce::var>(); }
juce::var getMultiBankSlotInfo (KorvelleAudioProcessor&) { return juce::Array<juce::var>(); }
juce::String saveBankToFile (KorvelleAudioProcessor&, const juce::File&) { return "Cannot write bank file"; }
juce::String loadBankFromFile (KorvelleAudioProcessor&, const juce::File&) { return "Bank file not found"; }
void applySinglePatch (KorvelleAudioProcessor&, int, const juce::ValueTree&) {}
void applyMultiPatch (KorvelleAudioProcessor&, const juce::ValueTree&) {}
} // namespace processorCalls
