// The checks both fuzz targets make on every document the reader reads.
#pragma once

#include "presets/UntrustedXmlReader.h"

#include <juce_data_structures/juce_data_structures.h>

// Reads the banks the tree carries into slots, as a state restore or a bank
// load does, and every patch value in them as applying a patch does; writes
// them as the processor would (bank file layout, or one line as in a state)
// and reads that text back: it must be accepted and give the same slots.
// Aborts, with the reason, when it is not.
void checkBanksComeBackWhole (const juce::ValueTree& tree, const juce::Identifier& rootType, bool singleLine);

// Reads the text again, fed to the parser in chunks whatever its markup, and
// aborts unless that gives the same tree or the same refusal as `reading`.
void checkBothFeedingsReadAlike (const void* data, size_t size, const UntrustedXmlReading& reading);
