// The entry point both plug-in wrappers use to create the processor.
#include "processor/PluginProcessor.h"
#include "processor/ProcessorCreationHook.h"

ProcessorCreationStep afterProcessorCreated = nullptr;

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new KorvelleAudioProcessor();

    if (afterProcessorCreated != nullptr)
        afterProcessorCreated();

    return processor;
}
