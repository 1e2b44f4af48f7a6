// The two files a multi-patch apply leaves in the temporary folder for
// diagnosis: the patch as applied, and every parameter value after it.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The operating system's temporary folder.
juce::File patchDiagnosticsFolder();

// "korvelle_loaded_MultiPatch.xml": the patch tree as XML.
void writeLoadedPatchFile (const juce::File& folder, const juce::ValueTree& patch);

// "korvelle_post_apply_params.txt": one "id=value" line per parameter.
void writePostApplyFile (const juce::File& folder, juce::AudioProcessorValueTreeState& parameters);

// The post-apply listing itself, CR LF after every line.
juce::String describeParameterValues (juce::AudioProcessorValueTreeState& parameters);
