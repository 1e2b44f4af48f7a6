// Sends the page the engine's read-outs (oscilloscope, activity lamps, voice
// meter, note events) as they change, a few times a second, each look's news
// in one message: the page asks for none of them while the engine plays, and
// an editor with nothing sounding sends nothing across the web view.
#pragma once

#include "engine/feeds/EditorFeeds.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <optional>

class KorvelleAudioProcessor;

class FeedWatch : private juce::Timer
{
public:
    // How often the watch looks, and so the oscilloscope's frame rate.
    static constexpr int checkIntervalMs = 125;
    // The samples of each trace a message carries: the most the page draws.
    static constexpr int scopeSamples = 512;

    // `send` delivers one message to the page. While `pageShown` says no,
    // nothing is sent nor taken from the engine's note queue, and everything
    // is sent afresh once the page shows again.
    FeedWatch (KorvelleAudioProcessor&, std::function<bool()> pageShown, std::function<void (const juce::var&)> send);
    ~FeedWatch() override;

    // One look, as the timer takes it. The message is an object with only
    // what changed since the last one sent: "scope" (the traces as text, see
    // ScopeText.h) when the samples moved, "notes" (the note events waiting,
    // oldest first), "lamps" and "voices" (the voice meter, 0..1) when they
    // changed. Nothing is sent when nothing changed.
    void check();

private:
    void timerCallback() override;

    KorvelleAudioProcessor& processor;
    std::function<bool()> pageShown;
    std::function<void (const juce::var&)> send;
    std::optional<ScopeCopy> lastScope;
    std::optional<OscillatorActivity> lastLamps;
    std::optional<float> lastVoices;
};
