// What the editor's page reads of the engine: the oscilloscope snapshot, the
// oscillator activity lamps and the pending note events, as JUCE vars. All
// run on the message thread; each takes one lock, and only while copying.
#pragma once

#include <juce_core/juce_core.h>

class KorvelleAudioProcessor;

// Most of the samples one snapshot returns.
constexpr int maximumScopeSnapshotSamples = 8192;

// An object with "osc1", "osc2", "osc3" and "combined": arrays of the most
// recent samples, oldest first, at most numSamples (clamped to 0..8192;
// non-finite counts as 0). No properties when the count or the rings are empty.
juce::var getScopeSnapshot (KorvelleAudioProcessor& processor, double numSamples);

// An object with "osc1", "osc2", "osc3": the oscillator is switched on and
// sounds in at least one voice.
juce::var getOscillatorActivity (KorvelleAudioProcessor& processor);

// Takes every queued note event, oldest first, as objects with "on", "note"
// and "channel"; the queue is empty afterwards.
juce::Array<juce::var> drainNoteEvents (KorvelleAudioProcessor& processor);
