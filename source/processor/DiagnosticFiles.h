// Writing the small diagnostic text files that start-up leaves in shared
// folders such as the temporary folder.
#pragma once

#include <juce_core/juce_core.h>

// True for an existing folder named by an absolute path.
bool isUsableDiagnosticFolder (const juce::File& folder);

// Both writers take the text with "\n" line ends and store it as 8-bit text
// with CR LF. They return false and leave things as they were when the folder
// is unusable or the file cannot be written; they never follow a symbolic
// link (or open anything but a regular file of ours) planted at the name.

// Replaces the file's whole content: the text goes to a hidden file beside it
// that then takes the target's place.
bool replaceDiagnosticFile (const juce::File& folder, const juce::String& fileName, const juce::String& text);

// Appends to the file, creating it when absent.
bool appendToDiagnosticFile (const juce::File& folder, const juce::String& fileName, const juce::String& text);
