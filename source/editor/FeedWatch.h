// Tells the page when the engine's read-outs (oscilloscope, activity lamps,
// voice meter, note events) have something new, so that the page polls them
// only then: an editor with nothing sounding sends nothing across the web view.
#pragma once

#include <juce_events/juce_events.h>

#include <array>
#include <functional>

class KorvelleAudioProcessor;

class FeedWatch : private juce::Timer
{
public:
    static constexpr int checkIntervalMs = 100;
    // While something moves, the page is told at most this often; it keeps
    // polling for a while after each word.
    static constexpr juce::uint32 wakeIntervalMs = 250;

    FeedWatch (KorvelleAudioProcessor&, std::function<void()> wake);
    ~FeedWatch() override;

    // One look, as the timer takes it: calls `wake` when a voice sounds, a
    // note event waits or the oscilloscope's latest samples changed, unless
    // it did so less than wakeIntervalMs before `nowMs`.
    void check (juce::uint32 nowMs);

private:
    void timerCallback() override;
    bool scopeMoved();

    static constexpr int watchedSamples = 64;

    KorvelleAudioProcessor& processor;
    std::function<void()> wake;
    std::array<float, 4 * watchedSamples> lastScope {};
    bool woken = false;
    juce::uint32 lastWakeMs = 0;
};
