// Restoring the plug-in state from a file the user picked (the standalone's
// "Load a saved state..."), as untrusted input.
#pragma once

#include <juce_core/juce_core.h>

class KorvelleAudioProcessor;

// The largest state file read: a state block's header and end around the
// largest document the state reader accepts.
extern const juce::int64 maxStateFileBytes;

// Restores the state block the file holds. Only a regular file of at most
// maxStateFileBytes is read (a pipe or a device never blocks the caller), and
// a refused block changes nothing. Empty on success, otherwise the reason to
// show the user.
juce::String loadStateFromFile (KorvelleAudioProcessor& processor, const juce::File& file);
