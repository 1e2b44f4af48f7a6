// How patch keys are named and how a stored patch value is read back.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>

// The arpeggiator parameters a single patch carries along, in patch order.
extern const std::array<const char*, 9> arpParameterIds;

// "osc" + (oscillator + 1) + "_" + suffix; the oscillator counts from 0.
juce::String makeOscillatorKey (int oscillator, const juce::String& suffix);

// The first of "osc1_", "osc2_", "osc3_" + suffix that the patch holds,
// otherwise the bare suffix.
juce::String findPatchKeyForSuffix (const juce::ValueTree& patch, const juce::String& suffix);

// True for keys ending in "_midi_channel" (exact case).
bool isMidiChannelKey (const juce::String& key);

// The normalised value a patch property stands for, clamped to 0..1 in double
// before it is narrowed. Channel keys also take a channel number (the text or
// integer 1..16, or a whole double 2..16). NaN when the value reads as NaN, so
// that the caller can leave the parameter as it is.
float readPatchValue (const juce::var& value, const juce::String& key);
