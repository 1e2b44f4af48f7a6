// The fixed numbering of the 273 parameters (NRPN numbers and patch order)
// and the accessor the sound engine uses to read switches and lists.
#pragma once

#include "processor/ParameterCount.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>

// Index = NRPN parameter number = order of capture and apply in multi patches.
extern const std::array<const char*, numParameters> parameterIds;

// Index of a value that is not held by a choice parameter: value × (n − 1),
// rounded half away from zero and clamped to 0..n − 1 (infinities
// included); 0 for NaN.
int choiceIndexFromValue (float value, int numChoices);

// Index held by a choice parameter of n choices, from its raw value (the
// index as a float): rounded and clamped to 0..n − 1; 0 for NaN (a host
// can send it).
int choiceIndexOfRawValue (float rawValue, int numChoices);

// Current index of a choice parameter; for any other parameter its raw value
// through choiceIndexFromValue. Allocates nothing; an unknown id gives 0.
int getChoiceIndex (juce::AudioProcessorValueTreeState& state, juce::StringRef id, int numChoices);
