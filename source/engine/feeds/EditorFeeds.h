// What the editor's page reads of the engine: the oscilloscope snapshot, the
// oscillator activity lamps and the pending note events, as JUCE vars. All
// run on the message thread; each takes one lock, and only while copying.
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

class KorvelleAudioProcessor;

// Most of the samples one snapshot returns.
constexpr int maximumScopeSnapshotSamples = 8192;

// An object with "osc1", "osc2", "osc3" and "combined": arrays of the most
// recent samples, oldest first, at most numSamples (clamped to 0..8192;
// non-finite counts as 0). No properties when the count or the rings are empty.
juce::var getScopeSnapshot (KorvelleAudioProcessor& processor, double numSamples);

// The latest samples of each ring (osc1, osc2, osc3, combined), oldest
// first: `count` of them, at most numSamples as above; none when the rings
// are empty.
struct ScopeCopy
{
    std::array<std::vector<float>, 4> rings;
    int count = 0;

    bool operator== (const ScopeCopy&) const = default;
};

ScopeCopy copyLatestScope (KorvelleAudioProcessor& processor, double numSamples);

// A copy as getScopeSnapshot answers it, but with each trace as text (see
// ScopeText.h).
juce::var scopeCopyAsText (const ScopeCopy&);

// The share of the voices that sound, 0..1.
float getVoiceUsage (KorvelleAudioProcessor& processor);

// For each oscillator: it is switched on and sounds in at least one voice.
using OscillatorActivity = std::array<bool, 3>;
OscillatorActivity readOscillatorActivity (KorvelleAudioProcessor& processor);

// The states as an object with "osc1", "osc2", "osc3".
juce::var oscillatorActivityAsVar (const OscillatorActivity& states);

// Both of the above in one.
juce::var getOscillatorActivity (KorvelleAudioProcessor& processor);

// Takes every queued note event, oldest first, as objects with "on", "note"
// and "channel"; the queue is empty afterwards.
juce::Array<juce::var> drainNoteEvents (KorvelleAudioProcessor& processor);
