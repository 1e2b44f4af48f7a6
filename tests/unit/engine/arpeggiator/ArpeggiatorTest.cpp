// The arpeggiator through the MIDI it leaves in the block's buffer: step
// timing from the tempo, gate, swing, note orders, hits, latch, restarts,
// channel and velocity of the played notes, switching off, pass-through of
// everything else, the note-path hooks and the resets.
#include <gtest/gtest.h>

#include "ParameterTestHelpers.h"
#include "engine/arpeggiator/ArpPattern.h"
#include "engine/arpeggiator/ArpSettings.h"

#include <cmath>
#include <limits>
#include <thread>
#include <tuple>
#include <vector>

namespace
{
// One note-on or note-off read back from a processed block, with its sample position. Equality
// compares all five fields, so expected event lists can be checked whole with EXPECT_EQ.
struct Event
{
    int position;
    bool on;
    int note;
    int velocity;
    int channel;

    bool operator== (const Event& other) const
    {
        return position == other.position && on == other.on && note == other.note && velocity == other.velocity
               && channel == other.channel;
    }
};

// Lets gtest print a failing Event as readable text, for example "off 60 @3000 v0 ch1", instead of
// raw bytes.
std::ostream& operator<< (std::ostream& os, const Event& e)
{
    return os << (e.on ? "on " : "off ") << e.note << " @" << e.position << " v" << e.velocity << " ch" << e.channel;
}

class Arpeggiator : public ::testing::Test
{
protected:
    // Every TEST_F starts from this state: 48 kHz, a detected host tempo of 120 bpm and the
    // arpeggiator on. Tests that need another tempo or sample rate change it after SetUp has run.
    void SetUp() override
    {
        processor.prepareToPlay (48000.0, 512);
        processor.hostBpm.store (120.0);
        processor.hostBpmDetected.store (true);
        setPlainValues (processor, { { "arp_enable", 1.0f }, { "arp_rate", 4.0f } }); // 1/16: 6000 samples
    }

    // The defaults put the note at sample 0 on channel 1 with velocity 100. A note-off built by
    // juce::MidiMessage::noteOff reads back with velocity 0, which is why the expected note-offs
    // below carry 0.
    static void addNote (juce::MidiBuffer& midi, bool on, int note, int position = 0, int channel = 1, int velocity = 100)
    {
        midi.addEvent (on ? juce::MidiMessage::noteOn (channel, note, static_cast<juce::uint8> (velocity))
                          : juce::MidiMessage::noteOff (channel, note),
                       position);
    }

    // All notes go on at sample 0 on channel 1, in the listed order. That order matters for the
    // mode that plays notes in the order they were pressed.
    juce::MidiBuffer press (std::initializer_list<int> notes)
    {
        juce::MidiBuffer midi;
        for (int note : notes)
            addNote (midi, true, note);
        return midi;
    }

    // Runs one block and returns its note events.
    std::vector<Event> run (juce::MidiBuffer midi, int numSamples)
    {
        processor.processArpeggiator (midi, numSamples);
        // processArpeggiator rewrites the buffer in place. The whole result, including non-note
        // messages, is kept in lastBlock for the tests that check pass-through. Because midi is
        // taken by value, the caller's buffer is never altered and can be run again.
        lastBlock = midi;
        std::vector<Event> events;
        for (const auto m : midi)
        {
            const auto message = m.getMessage();
            // Only note-ons and note-offs are collected here, so controllers and pitch wheel are
            // checked through lastBlock instead.
            if (message.isNoteOnOrOff())
                events.push_back ({ m.samplePosition, message.isNoteOn(), message.getNoteNumber(),
                                    message.getVelocity(), message.getChannel() });
        }
        return events;
    }

    // Keeps only the note numbers of note-ons, in buffer order.
    static std::vector<int> noteOnNumbers (const std::vector<Event>& events)
    {
        std::vector<int> notes;
        for (const auto& e : events)
            if (e.on)
                notes.push_back (e.note);
        return notes;
    }

    // Keeps only the sample positions of note-ons, in buffer order.
    static std::vector<int> noteOnPositions (const std::vector<Event>& events)
    {
        std::vector<int> positions;
        for (const auto& e : events)
            if (e.on)
                positions.push_back (e.position);
        return positions;
    }

    // The fixture's processor keeps its held list and step position across loop iterations within
    // one test, which is why the looping tests call resetArpeggiator between cases.
    KorvelleAudioProcessor processor;
    juce::MidiBuffer lastBlock;
};
} // namespace

// Each rate index maps to a step length in samples at 120 bpm and 48 kHz. A fresh processor per
// case means no step position carries over from the previous rate.
TEST_F (Arpeggiator, StepLengthFollowsRateAndTempoAt48kHz)
{
    struct Case
    {
        float rate;
        int stepSamples;
    };
    for (const Case c : { Case { 4, 6000 }, Case { 3, 12000 }, Case { 9, 16000 }, Case { 10, 8000 }, Case { 6, 36000 } })
    {
        KorvelleAudioProcessor p;
        p.prepareToPlay (48000.0, 512);
        p.hostBpm.store (120.0);
        p.hostBpmDetected.store (true);
        setPlainValues (p, { { "arp_enable", 1.0f }, { "arp_rate", c.rate } });
        juce::MidiBuffer midi;
        addNote (midi, true, 60);
        // A block of 4 steps holds note-ons at 0, s, 2s and 3s. The next one would fall at 4s, one
        // past the last sample index.
        p.processArpeggiator (midi, 4 * c.stepSamples);
        std::vector<int> ons;
        for (const auto m : midi)
            if (m.getMessage().isNoteOn())
                ons.push_back (m.samplePosition);
        EXPECT_EQ (ons, (std::vector<int> { 0, c.stepSamples, 2 * c.stepSamples, 3 * c.stepSamples })) << c.rate;
    }
}

// Step length scales with 120 divided by the tempo in use; for example 0.25 bpm gives 6000 * 480 =
// 720000. A NaN or infinite host tempo falls back to the project tempo. When both are unusable, as
// in the fifth case, the 120 bpm length of 6000 is used.
TEST_F (Arpeggiator, TempoComesFromTheProjectWithoutHostTempoAndNeverFromANonFiniteOne)
{
    struct Case
    {
        bool hostDetected;
        double host, project;
        int stepSamples;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (const Case c : { Case { false, 120.0, 60.0, 12000 }, Case { true, 240.0, 60.0, 3000 },
                          Case { true, nan, 60.0, 12000 }, Case { true, inf, 240.0, 3000 },
                          Case { false, 120.0, nan, 6000 }, Case { true, 0.25, 60.0, 720000 } })
    {
        processor.resetArpeggiator();
        processor.hostBpmDetected.store (c.hostDetected);
        processor.hostBpm.store (c.host);
        processor.projectBpm.store (c.project);
        // Making the block 2 steps plus one sample puts the third note-on exactly on the block's
        // last sample.
        const auto events = run (press ({ 60 }), 2 * c.stepSamples + 1);
        EXPECT_EQ (noteOnPositions (events), (std::vector<int> { 0, c.stepSamples, 2 * c.stepSamples }))
            << c.host << " " << c.project;
    }
}

// The note-off falls at gate times the step: 0.5 gives 3000 and 0.25 gives 1500. A full gate would
// put the off on 6000, together with the next on, so it lands one sample earlier at 5999.
TEST_F (Arpeggiator, GateSetsTheNoteLengthAndAFullGateLeavesOneSample)
{
    for (auto [gate, offAt] : { std::pair { 0.5f, 3000 }, { 0.25f, 1500 }, { 1.0f, 5999 } })
    {
        processor.resetArpeggiator();
        setPlainValue (processor, "arp_gate", gate);
        const auto events = run (press ({ 60 }), 6001);
        ASSERT_EQ (events.size(), 3u) << gate;
        EXPECT_EQ (events[0], (Event { 0, true, 60, 100, 1 }));
        EXPECT_EQ (events[1], (Event { offAt, false, 60, 0, 1 }));
        EXPECT_EQ (events[2], (Event { 6000, true, 60, 100, 1 }));
    }
}

// With full swing the gaps are 6000, 9000, 6000, 9000. Only the wait before steps 2 and 4 grows to
// one and a half steps.
TEST_F (Arpeggiator, FullSwingLengthensTheWaitBeforeEveryEvenStep)
{
    setPlainValue (processor, "arp_swing", 1.0f);
    const auto events = run (press ({ 60 }), 30001);
    EXPECT_EQ (noteOnPositions (events), (std::vector<int> { 0, 6000, 15000, 21000, 30000 }));
}

// Each case uses a fresh processor, so the random mode's generator starts from its initial state.
// Example orders: mode 1 walks the sorted notes downward within each octave while the octaves
// rise. Mode 2 turns at the ends without repeating them.
TEST_F (Arpeggiator, EveryModePlaysItsNoteOrder)
{
    struct Case
    {
        float mode, octaves;
        std::vector<int> pressed;
        std::vector<int> expected;
    };
    const Case cases[] {
        { 0, 1, { 60, 64, 67 }, { 60, 64, 67, 72, 76, 79, 60 } }, // octaves index 1 = 2 octaves
        { 1, 1, { 64, 60, 67 }, { 67, 64, 60, 79, 76, 72, 67 } },
        { 2, 0, { 67, 60, 64 }, { 60, 64, 67, 64, 60, 64, 67 } },
        { 3, 0, { 67, 60, 64 }, { 67, 60, 64, 67 } },
        { 4, 0, { 60, 64, 67 }, { 60, 60, 64, 60, 64, 60 } }, // generator from 0xA5A5A5A5: 0x3330A88D first
        { 5, 1, { 64, 60, 67 }, { 60, 67, 72, 67, 72, 79, 84, 79, 60 } },
        { 0, 2, { 127 }, { 127, 127, 127, 127 } }, // higher octaves clamp at 127
    };
    for (const Case& c : cases)
    {
        KorvelleAudioProcessor p;
        p.prepareToPlay (48000.0, 512);
        p.hostBpmDetected.store (true);
        setPlainValues (p, { { "arp_enable", 1.0f }, { "arp_mode", c.mode }, { "arp_octaves", c.octaves } });
        juce::MidiBuffer midi;
        for (int note : c.pressed)
            addNote (midi, true, note);
        const int steps = static_cast<int> (c.expected.size());
        // A block of steps - 1 step lengths plus one sample holds exactly as many note-ons as
        // there are expected notes.
        p.processArpeggiator (midi, 6000 * (steps - 1) + 1);
        std::vector<int> notes;
        for (const auto m : midi)
            if (m.getMessage().isNoteOn())
                notes.push_back (m.getMessage().getNoteNumber());
        EXPECT_EQ (notes, c.expected) << "mode " << c.mode;
    }
}

// The cases fit hit k falling on step ceil((k + 1) * steps / hits) - 1. For example, 8 steps with
// 3 hits gives ceil(2.67) - 1 = 2, then 5, then 7.
TEST (ArpPattern, HitsFallAtTheEndOfTheirShareOfTheBar)
{
    struct Case
    {
        int steps, hits;
        std::vector<int> hitSteps;
    };
    for (const Case& c : { Case { 4, 1, { 3 } }, Case { 8, 3, { 2, 5, 7 } }, Case { 4, 4, { 0, 1, 2, 3 } },
                           Case { 16, 5, { 3, 6, 9, 12, 15 } } })
    {
        const auto pattern = arpHitPattern (c.steps, c.hits);
        std::vector<int> hitSteps;
        // All maxArpHeldNotes entries are scanned, so every entry at or past the step count must
        // be false.
        for (int i = 0; i < maxArpHeldNotes; ++i)
            if (pattern[static_cast<size_t> (i)])
                hitSteps.push_back (i);
        EXPECT_EQ (hitSteps, c.hitSteps) << c.steps << "/" << c.hits;
    }
}

TEST_F (Arpeggiator, RestsStillAdvanceTheNoteOrder)
{
    setPlainValues (processor, { { "arp_steps", 3.0f }, { "arp_hits", 0.0f }, { "arp_gate", 1.0f } }); // 4 steps, 1 hit
    const auto events = run (press ({ 60, 64, 67 }), 8 * 6000);
    // The note order moves on at every step, hit or rest. Step 3 picks index 3 % 3 = 0, which is
    // 60, and step 7 picks index 7 % 3 = 1, which is 64.
    EXPECT_EQ (noteOnNumbers (events), (std::vector<int> { 60, 64 })); // steps 3 and 7
    EXPECT_EQ (noteOnPositions (events), (std::vector<int> { 3 * 6000, 7 * 6000 }));
}

TEST_F (Arpeggiator, NotesTakeChannelAndVelocityOfTheNearestHeldNoteTheFirstOnATie)
{
    setPlainValue (processor, "arp_octaves", 1.0f);
    juce::MidiBuffer midi;
    addNote (midi, true, 84, 0, 5, 50);
    addNote (midi, true, 60, 0, 2, 100);
    // The order is sorted by pitch, not by press order: 60, 84, then the same notes an octave up,
    // 72 and 96. Each played note copies its channel and velocity from the held note nearest in
    // pitch.
    const auto events = run (midi, 3 * 6000 + 1);
    std::vector<Event> ons;
    for (const auto& e : events)
        if (e.on)
            ons.push_back (e);
    const std::vector<Event> expected {
        { 0, true, 60, 100, 2 },
        { 6000, true, 84, 50, 5 },
        { 12000, true, 72, 50, 5 }, // 12 from both: the earlier held 84 wins
        { 18000, true, 96, 50, 5 },
    };
    EXPECT_EQ (ons, expected);
}

TEST_F (Arpeggiator, LatchKeepsReleasedNotesUntilANewKeyStartsAFreshList)
{
    setPlainValue (processor, "arp_latch", 1.0f);
    // The first block plays 60 at sample 0. The following 12000-sample block then reaches the
    // steps at its samples 5900 and 11900, which continue the order with 64 and then 60, even
    // though both keys were released.
    run (press ({ 60, 64 }), 100);
    juce::MidiBuffer release;
    addNote (release, false, 60);
    addNote (release, false, 64);
    auto events = run (release, 12000);
    EXPECT_EQ (noteOnNumbers (events), (std::vector<int> { 64, 60 }));

    juce::MidiBuffer fresh;
    // A new key while only latched notes remain replaces the whole list. Its notes come at 300,
    // 6300 and 12300, all inside the 12301-sample block.
    addNote (fresh, true, 67, 300);
    events = run (fresh, 12301);
    EXPECT_EQ (noteOnNumbers (events), (std::vector<int> { 67, 67, 67 }));
    EXPECT_EQ (noteOnPositions (events).front(), 300); // the pattern restarts at the new key's sample
    EXPECT_EQ (processor.arpHeldCount, 1);
}

// Held notes join and leave the list at their own samples, so the steps do
// not move with the host's block size.
TEST_F (Arpeggiator, NotesJoinAndLeaveTheListAtTheirOwnSamples)
{
    juce::MidiBuffer midi;
    addNote (midi, true, 60, 300);
    addNote (midi, true, 64, 3000);
    addNote (midi, false, 60, 6200);
    const auto events = run (midi, 12400);
    // 60 starts the pattern at 300. 64 joins at 3000. 60 leaves at 6200, just before the step at
    // 6300, so that step and the one at 12300 play 64.
    EXPECT_EQ (noteOnPositions (events), (std::vector<int> { 300, 6300, 12300 }));
    EXPECT_EQ (noteOnNumbers (events), (std::vector<int> { 60, 64, 64 }));
}

// All notes off (CC 123) or all sound off (CC 120) empties the list of its
// channel at its own sample, latched notes too, and still reaches the voices;
// also while the arpeggiator is off, so switching it on plays nothing stale.
TEST_F (Arpeggiator, AllNotesOffDropsTheHeldAndLatchedNotesOfItsChannel)
{
    setPlainValue (processor, "arp_latch", 1.0f);
    juce::MidiBuffer midi;
    addNote (midi, true, 60);
    addNote (midi, true, 64);
    addNote (midi, true, 67, 0, 2);
    addNote (midi, false, 60, 100); // latched
    midi.addEvent (juce::MidiMessage::allNotesOff (1), 7000);
    const auto events = run (midi, 24001);
    // The steps at 0, 6000 and 12000 walk the list 60, 64, 67. The all-notes-off at 7000 removes
    // channel 1's 60 (latched) and 64, so only channel 2's 67 plays at 12000, 18000 and 24000.
    EXPECT_EQ (noteOnNumbers (events), (std::vector<int> { 60, 64, 67, 67, 67 }));
    EXPECT_EQ (processor.arpHeldCount, 1);
    bool passed = false;
    for (const auto m : lastBlock)
        passed = passed || (m.samplePosition == 7000 && m.getMessage().isAllNotesOff());
    EXPECT_TRUE (passed);

    // With the arpeggiator off, all sound off on channel 2 still clears the remaining 67, leaving
    // the list empty.
    setPlainValue (processor, "arp_enable", 0.0f);
    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::allSoundOff (2), 10);
    run (off, 512);
    EXPECT_EQ (processor.arpHeldCount, 0);
}

TEST_F (Arpeggiator, ASeventeenthHeldNoteIsIgnored)
{
    juce::MidiBuffer midi;
    for (int note = 40; note < 57; ++note)
        addNote (midi, true, note);
    // The block spans 17 steps. With a full list of 16 notes, the seventeenth step wraps back to
    // 40, and the refused 56 never sounds.
    const auto events = run (midi, 16 * 6000 + 1);
    EXPECT_EQ (processor.arpHeldCount, maxArpHeldNotes);
    const auto notes = noteOnNumbers (events);
    EXPECT_EQ (std::count (notes.begin(), notes.end(), 56), 0);
    EXPECT_EQ (notes.back(), 40);
}

TEST_F (Arpeggiator, OtherEventsPassAtTheirPositionsAndUnknownNoteOffsReachTheVoices)
{
    juce::MidiBuffer midi;
    addNote (midi, true, 60, 10);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 90), 20);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 9000), 30);
    addNote (midi, false, 48, 40, 3); // held before the arpeggiator came on
    // The raw key at sample 10 is taken into the list, and the pattern starts at that sample. The
    // note-on found there is therefore the arpeggiator's own, and the size check of 4 proves the
    // raw key did not also pass. The note-off for 48 is not in the list, so it goes on to the
    // voices.
    run (midi, 512);

    std::vector<std::pair<int, juce::String>> passed;
    for (const auto m : lastBlock)
        if (m.samplePosition > 0)
            passed.emplace_back (m.samplePosition, m.getMessage().getDescription());
    ASSERT_EQ (passed.size(), 4u);
    EXPECT_EQ (passed[0], (std::pair<int, juce::String> { 10, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100).getDescription() }));
    EXPECT_EQ (passed[1].first, 20);
    EXPECT_EQ (passed[2].first, 30);
    EXPECT_EQ (passed[3], (std::pair<int, juce::String> { 40, juce::MidiMessage::noteOff (3, 48).getDescription() }));
}

TEST_F (Arpeggiator, SwitchingOffEndsTheSoundingNoteThenPassesEverything)
{
    // 60 starts at sample 0 and is still sounding after 100 samples, since its gate ends at 3000.
    run (press ({ 60 }), 100);
    setPlainValue (processor, "arp_enable", 0.0f);

    juce::MidiBuffer midi;
    addNote (midi, true, 72, 0, 4, 80);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 3), 5);
    // The first block after switching off opens with a note-off for the sounding 60 at sample 0.
    // Everything else passes as it came, which makes 3 events in all.
    auto events = run (midi, 512);
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0], (Event { 0, false, 60, 0, 1 }));
    EXPECT_EQ (events[1], (Event { 0, true, 72, 80, 4 }));
    EXPECT_EQ (lastBlock.getNumEvents(), 3);

    // The same input again passes only the key, with no second note-off. 72 arrived while off and
    // is not counted.
    events = run (midi, 512);
    EXPECT_EQ (events, (std::vector<Event> { { 0, true, 72, 80, 4 } }));
    EXPECT_EQ (processor.arpHeldCount, 1); // the list is kept for switching back on
}

TEST_F (Arpeggiator, HooksTakeNotesOnlyWhileOnAndLetUnknownNoteOffsThrough)
{
    // While on, a hooked note-on or a note-off of a held note returns true, meaning the
    // arpeggiator took it. An unknown note-off returns false, so the caller hands it to the
    // voices.
    EXPECT_TRUE (processor.arpNoteOn (60, 0.5f, 1));
    EXPECT_TRUE (processor.arpNoteOff (60, 1));
    EXPECT_FALSE (processor.arpNoteOff (61, 1));
    EXPECT_EQ (processor.arpHeldCount, 0);

    setPlainValue (processor, "arp_enable", 0.0f);
    EXPECT_FALSE (processor.arpNoteOn (60, 0.5f, 1));
    EXPECT_FALSE (processor.arpNoteOff (60, 1));
}

TEST_F (Arpeggiator, AHookedPageNoteJoinsTheNextBlock)
{
    processor.arpNoteOn (64, 0.5f, 3);
    // The hooked velocity of 0.5 arrives as MIDI velocity 64 on channel 3, played at sample 0 of
    // the next block.
    EXPECT_EQ (run (juce::MidiBuffer(), 10), (std::vector<Event> { { 0, true, 64, 64, 3 } }));
}

TEST_F (Arpeggiator, StepCounterBeyond32BitsStillPicksHeldNotes)
{
    run (press ({ 60, 64, 67 }), 1);
    // Moving the counter just below the int32 maximum makes the four following steps cross it. The
    // notes picked must still be held ones, and the counter must keep its value beyond 32 bits.
    processor.arpStepIndex = std::numeric_limits<int32_t>::max() - 1;
    const auto notes = noteOnNumbers (run (juce::MidiBuffer(), 4 * 6000));
    ASSERT_EQ (notes.size(), 4u);
    for (int note : notes)
        EXPECT_TRUE (note == 60 || note == 64 || note == 67) << note;
    EXPECT_GT (processor.arpStepIndex, static_cast<int64_t> (std::numeric_limits<int32_t>::max()));
}

TEST_F (Arpeggiator, VeryLongStepsStillArriveBeyondSingleFloatPrecision)
{
    processor.hostBpm.store (1.0);
    setPlainValue (processor, "arp_rate", 0.0f); // 1/1 at 1 bpm: 11 520 000 samples
    processor.prepareToPlay (96000.0, 512);      // 23 040 000 samples, past 2^24
    run (press ({ 60 }), 1);
    processor.arpSamplePosition = 23040000.0 - 10.0;
    // The position sits past 2^24, where a float cannot hold every whole sample. The step must
    // still land inside the 20-sample block rather than being lost to rounding.
    EXPECT_EQ (noteOnPositions (run (juce::MidiBuffer(), 20)), (std::vector<int> { 9 }));
}

TEST_F (Arpeggiator, PanicFromAnotherThreadClearsListVoicesAndStepsAtTheNextBlock)
{
    run (press ({ 60, 64 }), 7000);
    processor.voices.push_back (Voice {});
    processor.filterEnvNote = 60;

    // The reset runs on another thread and is joined. The list, the voices and filterEnvNote are
    // already cleared when it returns.
    std::thread ([this] { processor.resetArpeggiatorAndVoices(); }).join();
    EXPECT_EQ (processor.arpHeldCount, 0);
    EXPECT_TRUE (processor.voices.empty());
    EXPECT_EQ (processor.filterEnvNote, -1);

    // The second block plays nothing at all, and only now are the step counter and current note
    // reset.
    EXPECT_TRUE (run (juce::MidiBuffer(), 7000).empty()); // no stray note-off for the cleared voices
    EXPECT_EQ (processor.arpStepIndex, 0);
    EXPECT_EQ (processor.arpCurrentNote, -1);
}

// A tempo and rate jump from a long step to a short one: the position keeps
// its fraction of the step, so the next step comes that fraction into the
// new length and the steps follow one per new length. Counted on instead,
// the samples gathered toward the long step started a step on every sample
// (316 notes in the next 512 samples at 192 kHz).
TEST_F (Arpeggiator, ATempoJumpKeepsTheStepFractionAndPlaysNoBurst)
{
    for (const double rate : { 44100.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        processor.prepareToPlay (rate, 512);
        processor.hostBpm.store (30.0);
        setPlainValue (processor, "arp_rate", 0.0f); // "1/1": 8 s a step
        // 6 seconds at 30 bpm "1/1" leave a quarter of the current step to go.
        run (press ({ 60 }), static_cast<int> (rate) * 6); // three quarters of the second step

        processor.hostBpm.store (300.0);
        setPlainValue (processor, "arp_rate", 5.0f); // "1/32": 25 ms a step
        // The new step is 1102.5 samples at 44.1 kHz and 4800 at 192 kHz. The half sample is why
        // each expected position is checked to within one sample.
        const double length = rate * 0.025;
        const auto ons = noteOnPositions (run (juce::MidiBuffer(), static_cast<int> (4 * length)));
        ASSERT_EQ (ons.size(), 4u);
        for (size_t k = 0; k < ons.size(); ++k)
            EXPECT_NEAR (ons[k], (0.25 + (double) k) * length, 1.0) << k;
    }
}

// A host tempo outside the page's range is held to it; a NaN is no tempo.
TEST_F (Arpeggiator, HostTempoIsHeldToThePagesRange)
{
    // A play head that reports only a tempo, so readHostTempo sees exactly the value sent.
    struct FixedTempo : juce::AudioPlayHead
    {
        double bpm = 120.0;
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            return info;
        }
    } head;
    processor.setPlayHead (&head);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 1e9 is held to 999 and 0.01 to 1, while 87.5 is kept. A NaN leaves the stored 87.5 unchanged
    // and marks the tempo as not detected.
    for (const auto& [sent, stored, detected] :
         { std::tuple { 1.0e9, 999.0, true }, { 0.01, 1.0, true }, { 87.5, 87.5, true }, { nan, 87.5, false } })
    {
        head.bpm = sent;
        processor.readHostTempo();
        EXPECT_EQ (processor.hostBpm.load(), stored) << sent;
        EXPECT_EQ (processor.hostBpmDetected.load(), detected) << sent;
    }
    // Detaches the play head, because head is a local that is about to go out of scope.
    processor.setPlayHead (nullptr);
}
