// Capturing the current parameter values into patch trees and applying
// patch trees back to the parameters (message thread only, no lock taken).
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A "SinglePatch" tree: name, the oscillator's 39 keys, "voice_model", the
// arpeggiator ids and "midi_pitch_bend_range". Oscillator counts from 0.
juce::ValueTree captureSinglePatch (juce::AudioProcessorValueTreeState& parameters, int oscillator,
                                    const juce::String& name);

// A "MultiPatch" tree: name and every parameter in numbering order.
juce::ValueTree captureMultiPatch (juce::AudioProcessorValueTreeState& parameters, const juce::String& name);

// A deep copy of a captured patch carrying another name, its keys in the
// same order.
juce::ValueTree copyPatchWithName (const juce::ValueTree& patch, const juce::String& name);

// Applies a single patch captured from any oscillator to the given one.
void applySinglePatch (juce::AudioProcessorValueTreeState& parameters, int oscillator, const juce::ValueTree& patch);

// Applies every parameter a multi patch holds; also rewrites the two
// diagnostic files in the temporary folder.
void applyMultiPatch (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& patch);

// Keeps the arpeggiator's hit count within its step count.
void clampArpHitsToSteps (juce::AudioProcessorValueTreeState& parameters);
