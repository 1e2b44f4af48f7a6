// The built VST3 bundle, loaded through JUCE's VST3 hosting as a host loads it.
#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin (juce::PluginDescription* descriptionOut = nullptr)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, KORVELLE_VST3_BUNDLE);

    if (found.size() != 1)
        return nullptr;

    if (descriptionOut != nullptr)
        *descriptionOut = *found[0];

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}
