// The editor's watch over the engine's read-outs: each look sends the page
// what changed since the last message (oscilloscope traces, lamps, voice
// meter, note events), nothing when nothing did, and nothing while the page
// is not shown, after which it sends everything afresh.
#include <gtest/gtest.h>

#include "editor/FeedWatch.h"
#include "engine/feeds/EditorFeeds.h"
#include "engine/feeds/ScopeText.h"
#include "processor/PluginProcessor.h"

#include <vector>

namespace
{
struct Watched
{
    Watched() { processor.prepareToPlay (48000.0, 512); }

    // Takes one look and tells the names of what it sent, sorted ("" when
    // nothing was sent).
    juce::String look()
    {
        const auto before = sent.size();
        watch.check();
        if (sent.size() == before)
            return "";
        juce::StringArray names;
        for (const auto& property : sent.back().getDynamicObject()->getProperties())
            names.add (property.name.toString());
        names.sort (false);
        return names.joinIntoString (" ");
    }

    void writeScope (float level, int count = 128)
    {
        const std::vector<ScopeFrame> frames (static_cast<size_t> (count), ScopeFrame { level, level, level, level });
        processor.writeScopeFrames (frames.data(), count);
    }

    KorvelleAudioProcessor processor;
    bool shown = true;
    std::vector<juce::var> sent;
    FeedWatch watch { processor, [this] { return shown; }, [this] (const juce::var& m) { sent.push_back (m); } };
};
} // namespace

TEST (FeedWatch, SendsOnlyWhatChangedAndNothingWhileNothingDoes)
{
    Watched w;
    EXPECT_EQ (w.look(), "lamps scope voices") << "the first look tells the page everything";
    EXPECT_EQ (w.look(), "") << "nothing rendered, nothing sounds";

    w.writeScope (0.5f, 100);
    ASSERT_EQ (w.look(), "scope");
    const auto scope = w.sent.back()["scope"];
    for (const auto* trace : { "osc1", "osc2", "osc3", "combined" })
    {
        const auto text = scope[trace].toString();
        ASSERT_EQ (text.length(), 200) << trace;
        EXPECT_NEAR (decodeScopeSample ((char) text[198], (char) text[199]), 0.5f, 0.001f) << trace;
    }
    EXPECT_EQ (w.look(), "");

    // A change anywhere in the traces' samples is sent, not only at their end.
    w.writeScope (0.0f, 600);
    EXPECT_EQ (w.look(), "scope");
    w.writeScope (0.0f, 600);
    EXPECT_EQ (w.look(), "") << "silence written over silence changes nothing";

    w.processor.voices.push_back ({});
    EXPECT_EQ (w.look(), "voices");
    EXPECT_FLOAT_EQ (static_cast<float> (w.sent.back()["voices"]), 1.0f / 24.0f);
    EXPECT_EQ (w.look(), "") << "the voice still sounds, the meter stands";

    w.processor.voices.back().oscActive[0] = true;
    EXPECT_EQ (w.look(), "lamps");
    EXPECT_TRUE (static_cast<bool> (w.sent.back()["lamps"]["osc1"]));
    EXPECT_EQ (w.look(), "") << "the lamp stays lit";

    w.processor.noteOff (60, 1);
    EXPECT_EQ (w.look(), "notes");
    const auto* notes = w.sent.back()["notes"].getArray();
    ASSERT_TRUE (notes != nullptr && notes->size() == 1);
    EXPECT_EQ (static_cast<int> ((*notes)[0]["note"]), 60);
    EXPECT_TRUE (drainNoteEvents (w.processor).isEmpty()) << "sent events leave the queue";
    EXPECT_EQ (w.look(), "");
}

TEST (FeedWatch, SendsNothingWhileThePageIsNotShownAndEverythingOnceItIs)
{
    Watched w;
    w.look();
    w.shown = false;
    w.writeScope (0.25f);
    w.processor.noteOff (62, 1);
    EXPECT_EQ (w.look(), "");
    EXPECT_TRUE (w.sent.size() == 1);

    w.shown = true;
    EXPECT_EQ (w.look(), "lamps notes scope voices") << "the note events waited in their queue";
    EXPECT_EQ (static_cast<int> (w.sent.back()["notes"][0]["note"]), 62);
    EXPECT_EQ (w.look(), "");
}
