// The entry point both plug-in wrappers use to create the processor.
#include "processor/PluginProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KorvelleAudioProcessor();
}
