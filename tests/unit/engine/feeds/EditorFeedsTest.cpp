// The editor feeds: oscilloscope snapshots before and after the rings wrap,
// the activity lamps, and the bounded note-event queue and its drain.
#include <gtest/gtest.h>

#include "ParameterTestHelpers.h"
#include "engine/feeds/EditorFeeds.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Sample i of the test signal: distinct per ring and per index.
float oscSample (int ring, int i)
{
    // The values stay between 0 and 3999/8192 (i = 999, ring 3), so clamping to -1..1 never
    // changes them. They repeat every 1000 indices, and ring offsets 0..3 keep the four rings
    // apart at each index: ring 2 at i = 1003 gives (3 * 4 + 2) / 8192 = 14 / 8192.
    return static_cast<float> ((i % 1000) * 4 + ring) / 8192.0f;
}

// Writes the signal in runs of 1 to 62 frames, as the render loop hands over
// its chunks: one at a time, each of any length up to the chunk length.
void writeSamples (KorvelleAudioProcessor& processor, int count)
{
    std::vector<ScopeFrame> frames;
    // The run lengths go 1, 14, 27, 40, 53, 16, 29, and so on, since run % 50 + 13 lies between 13
    // and 62. The last run is cut short at count, so a ring wrap can fall in the middle of a
    // write.
    for (int i = 0, run = 1; i < count; i += run, run = run % 50 + 13)
    {
        // The buffer is cleared and reused, so each call hands over only the current run.
        frames.clear();
        for (int k = i; k < std::min (count, i + run); ++k)
            frames.push_back ({ oscSample (0, k), oscSample (1, k), oscSample (2, k), oscSample (3, k) });
        processor.writeScopeFrames (frames.data(), (int) frames.size());
    }
}

bool hasNoProperties (const juce::var& v)
{
    // A var with no object gives false here. A snapshot with nothing to show must therefore be an
    // empty object, not a void var.
    return v.getDynamicObject() != nullptr && v.getDynamicObject()->getProperties().isEmpty();
}
} // namespace

TEST (ScopeSnapshot, EmptyBeforePrepareAndForCountsThatAreNotPositive)
{
    KorvelleAudioProcessor processor;
    const ScopeFrame frame { 0.1f, 0.2f, 0.3f, 0.4f };
    // Before prepareToPlay a write is dropped, and the fill count stays at 0.
    processor.writeScopeFrames (&frame, 1);
    EXPECT_EQ (processor.scopeFilled, 0);
    EXPECT_TRUE (hasNoProperties (getScopeSnapshot (processor, 512)));

    processor.prepareToPlay (48000.0, 512);
    EXPECT_TRUE (hasNoProperties (getScopeSnapshot (processor, 512))); // prepared but nothing rendered
    writeSamples (processor, 10);
    // None of these counts is a positive whole number (0.5 included), so each gives the empty
    // object even though 10 samples are stored.
    for (double count : { 0.0, -5.0, 0.5, std::numeric_limits<double>::quiet_NaN(),
                          -std::numeric_limits<double>::infinity() })
        EXPECT_TRUE (hasNoProperties (getScopeSnapshot (processor, count))) << count;
}

TEST (ScopeSnapshot, ReturnsTheMostRecentSamplesOldestFirstBeforeAndAfterWrapping)
{
    struct Case
    {
        int written;
        double requested;
        int expectedCount;
        int firstIndex; // index of the signal sample that comes first
    };
    // Worked cases: 30 of 100 written gives indices 70..99. With 8200 written, the rings hold
    // 8192, so 10000 and infinity are both capped and start at index 8200 - 8192 = 8. A request
    // for 1 returns only index 8199.
    const Case cases[] {
        { 100, 512, 100, 0 },
        { 100, 30, 30, 70 },
        { 8200, 10000, 8192, 8 },
        { 8200, std::numeric_limits<double>::infinity(), 8192, 8 },
        { 8200, 1, 1, 8199 },
        { 20000, 8192, 8192, 20000 - 8192 },
    };
    for (const Case& c : cases)
    {
        KorvelleAudioProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        writeSamples (processor, c.written);
        const juce::var snapshot = getScopeSnapshot (processor, c.requested);

        const auto& properties = snapshot.getDynamicObject()->getProperties();
        // Exactly four properties, in the order osc1, osc2, osc3, combined. The names are checked
        // by position below.
        ASSERT_EQ (properties.size(), 4) << c.written;
        const juce::Identifier names[] { "osc1", "osc2", "osc3", "combined" };
        for (int ring = 0; ring < 4; ++ring)
        {
            EXPECT_EQ (properties.getName (ring), names[ring]);
            const auto* samples = properties.getValueAt (ring).getArray();
            ASSERT_NE (samples, nullptr);
            ASSERT_EQ (samples->size(), c.expectedCount) << c.written << " " << c.requested;
            // The samples come back as double vars, so they are read as double before being
            // narrowed to float.
            EXPECT_TRUE ((*samples)[0].isDouble());
            EXPECT_FLOAT_EQ (static_cast<float> (static_cast<double> ((*samples)[0])), oscSample (ring, c.firstIndex));
            // In every case the newest sample, index written - 1, comes last.
            EXPECT_FLOAT_EQ (static_cast<float> (static_cast<double> (samples->getLast())), oscSample (ring, c.written - 1));
        }
    }
}

TEST (ScopeRings, SamplesAreClampedAndAPrepareStartsTheRingsAfresh)
{
    KorvelleAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    // 3.0 and -3.0 clamp to 1 and -1, while 0.25 passes through unchanged.
    const ScopeFrame loud { 3.0f, -3.0f, 0.25f, 3.0f };
    processor.writeScopeFrames (&loud, 1);
    EXPECT_EQ (processor.scopeOsc1[0], 1.0f);
    EXPECT_EQ (processor.scopeOsc2[0], -1.0f);
    EXPECT_EQ (processor.scopeCombined[0], 1.0f);
    EXPECT_EQ (processor.scopeWritePos, 1);
    EXPECT_EQ (processor.scopeFilled, 1);

    // A second prepare resets the write position and the fill count, so the stored frame no longer
    // shows.
    processor.prepareToPlay (44100.0, 256);
    EXPECT_TRUE (hasNoProperties (getScopeSnapshot (processor, 512)));
    // A zero-length write changes nothing.
    processor.writeScopeFrames (&loud, 0);
    EXPECT_EQ (processor.scopeFilled, 0);
    processor.writeScopeFrames (&loud, 1);
    // The position is 1 rather than 2, which shows that writing restarted at slot 0 after the
    // prepare.
    EXPECT_EQ (processor.scopeWritePos, 1);
    EXPECT_EQ (processor.scopeFilled, 1);
}

// The rings clamp several samples at a time: each sample, across the rings'
// end, gets the bits std::clamp gives it alone, NaN and signed zeros included.
TEST (ScopeRings, EverySampleGetsTheBitsOfClampingItAlone)
{
    // The list includes NaN, both infinities, both signed zeros, the neighbours just past ±1, a
    // denormal and a huge negative value.
    const float specials[] { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::infinity(), -0.0f, 0.0f, 1.0f, -1.0f,
                             std::nextafter (1.0f, 2.0f), std::nextafter (-1.0f, -2.0f), 0.999f, -0.5f,
                             std::numeric_limits<float>::denorm_min(), -1.0e30f };
    KorvelleAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    const int ringSize = (int) processor.scopeOsc1.size();
    // Leaving 30 free slots makes the next 67 frames fill the last 30 slots and wrap 37 into the
    // start, hence scopeWritePos 37.
    writeSamples (processor, ringSize - 30); // the next run wraps

    std::vector<ScopeFrame> frames;
    for (int i = 0; i < 67; ++i)
    {
        // Each entry indexes (i * 5 + ring * 3) % 13. Because 5 and 13 share no factor, each ring
        // cycles through all 13 specials, and the rings are offset from one another.
        const auto value = [&] (int ring) { return specials[(size_t) (i * 5 + ring * 3) % std::size (specials)]; };
        frames.push_back ({ value (0), value (1), value (2), value (3) });
    }
    processor.writeScopeFrames (frames.data(), (int) frames.size());

    const std::vector<float>* rings[] { &processor.scopeOsc1, &processor.scopeOsc2, &processor.scopeOsc3,
                                        &processor.scopeCombined };
    for (int i = 0; i < (int) frames.size(); ++i)
    {
        const auto& frame = frames[(size_t) i];
        const float written[] { frame.osc1, frame.osc2, frame.osc3, frame.combined };
        for (int ring = 0; ring < 4; ++ring)
        {
            const float expected = std::clamp (written[ring], -1.0f, 1.0f);
            // Frame i lands at slot (ringSize - 30 + i) % ringSize: frame 30 lands at slot 0.
            const float got = (*rings[ring])[(size_t) ((ringSize - 30 + i) % ringSize)];
            // Comparing bit patterns makes NaN match NaN and tells -0.0 apart from 0.0, which
            // float equality would not do.
            EXPECT_EQ (std::bit_cast<std::uint32_t> (got), std::bit_cast<std::uint32_t> (expected))
                << "sample " << i << " ring " << ring << " of " << written[ring];
        }
    }
    EXPECT_EQ (processor.scopeWritePos, 37);
    // 30 + 67 samples overflow the ring, so the fill count stops at the ring size.
    EXPECT_EQ (processor.scopeFilled, ringSize);
}

TEST (OscillatorActivity, LightsOnlySwitchedOnOscillatorsThatSoundInAVoice)
{
    struct Case
    {
        bool osc2On;
        std::array<bool, 3> voiceActive;
        std::array<bool, 3> expected;
    };
    const Case cases[] {
        { false, { false, true, false }, { false, false, false } },
        { true, { false, true, false }, { false, true, false } },
        { true, { true, true, true }, { true, true, false } }, // osc3 is off by default
    };
    for (const Case& c : cases)
    {
        KorvelleAudioProcessor processor;
        // osc3 is set off explicitly, so the third lamp can only stay dark.
        setPlainValues (processor, { { "osc1_enable", 1.0f }, { "osc2_enable", c.osc2On ? 1.0f : 0.0f }, { "osc3_enable", 0.0f } });
        Voice voice;
        voice.note = 60;
        // Lamps are read from the voices in the processor's list, so one voice pushed directly is
        // enough to drive them.
        voice.oscActive = c.voiceActive;
        processor.voices.push_back (voice);

        const juce::var lamps = getOscillatorActivity (processor);
        // A lamp is lit only when the oscillator's enable parameter is on and the voice marks that
        // oscillator active. In the third case osc3 is active in the voice but switched off, so it
        // stays false.
        EXPECT_EQ (static_cast<bool> (lamps["osc1"]), c.expected[0]);
        EXPECT_EQ (static_cast<bool> (lamps["osc2"]), c.expected[1]);
        EXPECT_EQ (static_cast<bool> (lamps["osc3"]), c.expected[2]);
    }

    KorvelleAudioProcessor idle;
    const juce::var lamps = getOscillatorActivity (idle);
    // With no voices, no lamp lights.
    EXPECT_FALSE (static_cast<bool> (lamps["osc1"]) || static_cast<bool> (lamps["osc2"]) || static_cast<bool> (lamps["osc3"]));
}

TEST (NoteEventDrain, ReturnsEventsInOrderOnceAndKeepsOnlyTheNewestWhenFull)
{
    KorvelleAudioProcessor processor;
    // Each event is { on, note, channel }, as the checks below read them.
    processor.noteEvents.push_back ({ true, 60, 1 });
    processor.noteEvents.push_back ({ false, 60, 1 });

    const auto drained = drainNoteEvents (processor);
    ASSERT_EQ (drained.size(), 2);
    EXPECT_TRUE (static_cast<bool> (drained[0]["on"]));
    EXPECT_TRUE (drained[0]["note"].isInt());
    EXPECT_EQ (static_cast<int> (drained[0]["note"]), 60);
    EXPECT_EQ (static_cast<int> (drained[0]["channel"]), 1);
    EXPECT_FALSE (static_cast<bool> (drained[1]["on"]));
    // Draining empties the queue, so the same events are never returned twice.
    EXPECT_TRUE (drainNoteEvents (processor).isEmpty());

    const int overflow = 6;
    for (int i = 0; i < NoteEventQueue::capacity + overflow; ++i)
        processor.noteEvents.push_back ({ i % 2 == 0, i % 128, 1 + i / 128 });
    // Pushing onto a full queue drops the oldest event, so the size stays at capacity.
    EXPECT_EQ (processor.noteEvents.size(), static_cast<size_t> (NoteEventQueue::capacity));

    const auto full = drainNoteEvents (processor);
    ASSERT_EQ (full.size(), NoteEventQueue::capacity);
    // The six oldest events (i = 0..5) were dropped, so the first one left is i = 6 with note 6.
    EXPECT_EQ (static_cast<int> (full[0]["note"]), overflow); // the oldest were dropped
    EXPECT_EQ (static_cast<int> (full.getLast()["note"]), (NoteEventQueue::capacity + overflow - 1) % 128);
    EXPECT_EQ (static_cast<int> (full.getLast()["channel"]), 1 + (NoteEventQueue::capacity + overflow - 1) / 128);
}
