// The editor's watch over the engine's read-outs: a cheap look at the voices,
// the note events and the oscilloscope rings a few times a second.
#include "editor/FeedWatch.h"
#include "processor/PluginProcessor.h"

#include <algorithm>

FeedWatch::FeedWatch (KorvelleAudioProcessor& p, std::function<void()> wakeThePage)
    : processor (p), wake (std::move (wakeThePage))
{
    startTimer (checkIntervalMs);
}

FeedWatch::~FeedWatch()
{
    stopTimer();
}

void FeedWatch::timerCallback()
{
    check (juce::Time::getMillisecondCounter());
}

bool FeedWatch::scopeMoved()
{
    std::array<float, 4 * watchedSamples> now {};
    {
        const juce::SpinLock::ScopedLockType lock (processor.scopeLock);
        const auto size = static_cast<int> (processor.scopeOsc1.size());
        const auto count = std::min ({ watchedSamples, processor.scopeFilled, size });
        const std::vector<float>* rings[] { &processor.scopeOsc1, &processor.scopeOsc2,
                                            &processor.scopeOsc3, &processor.scopeCombined };

        for (int r = 0; r < 4; ++r)
        {
            if (static_cast<int> (rings[r]->size()) != size)
                continue;

            for (int i = 0; i < count; ++i)
            {
                const auto index = ((processor.scopeWritePos - count + i) % size + size) % size;
                now[static_cast<size_t> (r * watchedSamples + i)] = (*rings[r])[static_cast<size_t> (index)];
            }
        }
    }

    const auto moved = now != lastScope;
    lastScope = now;
    return moved;
}

void FeedWatch::check (juce::uint32 nowMs)
{
    // The rings are read on every look, so a change is measured from the last one.
    const auto moved = scopeMoved();

    auto sounding = moved;
    if (! sounding)
    {
        const juce::SpinLock::ScopedLockType lock (processor.voiceLock);
        sounding = ! processor.voices.empty();
    }
    if (! sounding)
    {
        const juce::SpinLock::ScopedLockType lock (processor.noteEventLock);
        sounding = ! processor.noteEvents.empty();
    }

    if (! sounding || (woken && nowMs - lastWakeMs < wakeIntervalMs))
        return;

    woken = true;
    lastWakeMs = nowMs;
    wake();
}
