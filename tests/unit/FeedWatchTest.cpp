// The editor's watch over the engine's read-outs: it wakes the page while a
// voice sounds, a note event waits or the oscilloscope's samples move, at most
// every wakeIntervalMs, and never while nothing changes.
#include <gtest/gtest.h>

#include "editor/FeedWatch.h"
#include "engine/EditorFeeds.h"
#include "processor/PluginProcessor.h"

#include <vector>

namespace
{
struct Watched
{
    Watched() { processor.prepareToPlay (48000.0, 512); }

    // Looks at time `ms` and tells whether the page was woken.
    bool wokenAt (juce::uint32 ms)
    {
        const auto before = wakes;
        watch.check (ms);
        return wakes > before;
    }

    void writeScope (float level, int count = 128)
    {
        const std::vector<ScopeFrame> frames (static_cast<size_t> (count), ScopeFrame { level, level, level, level });
        processor.writeScopeFrames (frames.data(), count);
    }

    KorvelleAudioProcessor processor;
    int wakes = 0;
    FeedWatch watch { processor, [this] { ++wakes; } };
};
} // namespace

TEST (FeedWatch, WakesThePageOnlyWhileSomethingMovesAndNotMoreOftenThanItsInterval)
{
    Watched w;
    EXPECT_FALSE (w.wokenAt (1000)) << "nothing rendered, nothing sounds";

    w.writeScope (0.0f);
    EXPECT_FALSE (w.wokenAt (2000)) << "silence written over silence changes nothing";

    w.writeScope (0.5f);
    EXPECT_TRUE (w.wokenAt (3000)) << "new samples";
    w.writeScope (-0.5f);
    EXPECT_FALSE (w.wokenAt (3000 + FeedWatch::wakeIntervalMs - 1)) << "too soon after the last word";
    w.writeScope (0.25f);
    EXPECT_TRUE (w.wokenAt (3000 + 2 * FeedWatch::wakeIntervalMs));
    EXPECT_FALSE (w.wokenAt (4000)) << "the samples stood still since";

    w.processor.voices.push_back ({});
    EXPECT_TRUE (w.wokenAt (5000)) << "a voice sounds";
    EXPECT_TRUE (w.wokenAt (6000)) << "and still sounds";
    w.processor.voices.clear();
    EXPECT_FALSE (w.wokenAt (7000));

    w.processor.noteOff (60, 1);
    EXPECT_TRUE (w.wokenAt (8000)) << "a note event waits for the page";
    drainNoteEvents (w.processor);
    EXPECT_FALSE (w.wokenAt (9000));
}
