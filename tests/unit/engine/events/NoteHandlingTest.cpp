// Voices and note handling: which oscillators a note reaches, the voice
// limit, per-channel note-offs, the sustain pedal, voice removal and the
// filter-envelope hand-over.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"

#include <cmath>
#include <limits>

using namespace engine_test;

namespace
{
struct NoteHandling : ::testing::Test
{
    KorvelleAudioProcessor p;

    void SetUp() override { prepare (p); }
};
} // namespace

TEST_F (NoteHandling, NoteOnFillsEveryFieldOfANewVoice)
{
    // A note-on with every oscillator active also takes the filter envelope into its attack (stage
    // 1) and queues an on event. The noise register seeds are pinned as exact values.
    p.noteOn (60, 1.0f, 1);

    ASSERT_EQ (p.voices.size(), 1u);
    const auto& v = p.voices[0];
    EXPECT_EQ (v.note, 60);
    EXPECT_EQ (v.velocity, 1.0f);
    EXPECT_EQ (v.oscActive, (std::array<bool, 3> { true, true, true }));
    EXPECT_EQ (v.envStage, (std::array<uint8_t, 3> { 1, 1, 1 }));
    EXPECT_TRUE (v.gate);
    EXPECT_FALSE (v.released);
    EXPECT_FALSE (v.sustained);
    EXPECT_EQ (v.noiseLfsr, (std::array<uint32_t, 3> { 0x7FFC03u, 0x5A5C96u, 0x3C35A0u }));
    EXPECT_EQ (v.layerNoiseLfsr, 0x123456B4u);
    EXPECT_EQ (p.filterEnvNote, 60);
    EXPECT_EQ (p.filterEnvChannel, 1);
    EXPECT_EQ (p.filterEnvStage, 1);
    ASSERT_EQ (p.noteEvents.size(), 1u);
    EXPECT_TRUE (p.noteEvents[0].on);
    EXPECT_EQ (p.noteEvents[0].note, 60);
    EXPECT_EQ (p.noteEvents[0].channel, 1);
}

namespace
{
// When voiceExpected is false no voice may be created, and active is not checked.
struct ZoneCase
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
    int note;
    float velocity;
    int channel;
    bool voiceExpected;
    std::array<bool, 3> active;
};
} // namespace

TEST_F (NoteHandling, OscillatorsPassTheirSwitchChannelKeyAndVelocityZones)
{
    // A channel parameter of n means MIDI channel n + 1. A reversed key zone 72..60 acts as 60..72
    // inclusive. Velocity 0.5 counts as 64, that is 63.5 rounded up.
    const std::vector<ZoneCase> cases {
        { "only osc3, on channel 2, note on channel 1",
          { { "osc1_enable", 0 }, { "osc2_enable", 0 }, { "osc3_midi_channel", 1 } }, 60, 1.0f, 1, false, {} },
        { "sync couples osc1 and osc2 whatever their switch and channel",
          { { "osc1_enable", 0 }, { "osc2_enable", 0 }, { "sync_enable", 1 }, { "osc1_midi_channel", 4 } },
          60, 1.0f, 9, true, { true, true, false } },
        { "ring modulation couples too",
          { { "osc1_enable", 0 }, { "ring_mod", 1 }, { "osc3_enable", 0 } }, 60, 1.0f, 3, true, { true, true, false } },
        { "reversed key zone 72..60 includes 60",
          { { "osc1_low_note", 72 }, { "osc1_high_note", 60 } }, 60, 1.0f, 1, true, { true, true, true } },
        { "reversed key zone 72..60 includes 72",
          { { "osc1_low_note", 72 }, { "osc1_high_note", 60 } }, 72, 1.0f, 1, true, { true, true, true } },
        { "reversed key zone 72..60 excludes 73",
          { { "osc1_low_note", 72 }, { "osc1_high_note", 60 } }, 73, 1.0f, 1, true, { false, true, true } },
        { "velocity 0.5 is 64 and passes a zone starting at 64",
          { { "osc2_min_velocity", 64 } }, 60, 0.5f, 1, true, { true, true, true } },
        { "velocity 0.5 is 64 and misses a zone ending at 63",
          { { "osc2_max_velocity", 63 } }, 60, 0.5f, 1, true, { true, false, true } },
        { "note outside 0..127 fails every key zone", {}, 128, 1.0f, 1, false, {} },
        { "channel 17 only passes coupled oscillators", { { "sync_enable", 1 } }, 60, 1.0f, 17, true,
          { true, true, false } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh processor per case, so settings from one case do not carry into the next.
        KorvelleAudioProcessor q;
        prepare (q);
        for (const auto& [id, value] : c.settings)
            set (q, id, value);
        q.noteOn (c.note, c.velocity, c.channel);

        ASSERT_EQ (q.voices.size(), c.voiceExpected ? 1u : 0u);
        if (c.voiceExpected)
        {
            EXPECT_EQ (q.voices[0].oscActive, c.active);
        }
        EXPECT_EQ (q.noteEvents.size(), 1u) << "the note event is queued in every case";
    }
}

TEST_F (NoteHandling, PageVelocitiesAreClampedBeforeTheyReachAVoice)
{
    // Velocities are clamped into 0..1, and NaN becomes 0.
    const float cases[][2] = { { 3.0f, 1.0f }, { -0.5f, 0.0f }, { std::numeric_limits<float>::quiet_NaN(), 0.0f },
                               { std::numeric_limits<float>::infinity(), 1.0f }, { 0.25f, 0.25f } };
    for (const auto& c : cases)
    {
        p.voices.clear();
        p.noteOn (60, c[0], 1);
        ASSERT_EQ (p.voices.size(), 1u) << c[0];
        EXPECT_EQ (p.voices[0].velocity, c[1]) << c[0];
    }
}

TEST_F (NoteHandling, TheTwentyFifthNoteDropsTheOldestVoiceWithoutGrowingTheList)
{
    // The capacity is recorded before the note-ons so that any reallocation of the voice list is
    // caught.
    const auto capacity = p.voices.capacity();
    for (int i = 0; i < 30; ++i)
    {
        p.noteOn (30 + i, 1.0f, 1);
        ASSERT_LE (p.voices.size(), 24u);
    }

    // Thirty notes 30..59 leave the 24 newest, 36..59. Usage is the number of voices over 24: 6
    // voices give 0.25.
    EXPECT_EQ (p.voices.size(), 24u);
    EXPECT_EQ (p.voices.front().note, 36) << "the six oldest went, although their keys are held";
    EXPECT_EQ (p.voices.back().note, 59);
    EXPECT_EQ (p.voices.capacity(), capacity);
    EXPECT_FLOAT_EQ (p.computeVoiceUsage(), 1.0f);

    p.voices.resize (6);
    EXPECT_FLOAT_EQ (p.computeVoiceUsage(), 0.25f);
    p.voices.clear();
    EXPECT_EQ (p.computeVoiceUsage(), 0.0f);
}

TEST_F (NoteHandling, NoteOffAddressesOnlyTheOscillatorsOnItsChannel)
{
    set (p, "osc3_enable", 0);
    set (p, "osc2_midi_channel", 1); // channel 2

    // With osc2 on channel 2 and osc3 off, the same note on each channel makes two voices with one
    // oscillator each.
    p.noteOn (60, 1.0f, 1);
    p.noteOn (60, 1.0f, 2);
    ASSERT_EQ (p.voices.size(), 2u);
    EXPECT_EQ (p.voices[0].oscActive, (std::array<bool, 3> { true, false, false }));
    EXPECT_EQ (p.voices[1].oscActive, (std::array<bool, 3> { false, true, false }));

    // A note-off on channel 1 moves only voice 0 to release (stage 3 on every oscillator) and
    // leaves the channel 2 voice gated.
    p.noteOff (60, 1);
    EXPECT_TRUE (p.voices[0].released);
    EXPECT_EQ (p.voices[0].envStage, (std::array<uint8_t, 3> { 3, 3, 3 }));
    EXPECT_FALSE (p.voices[0].gate);
    EXPECT_TRUE (p.voices[1].gate);
    EXPECT_FALSE (p.voices[1].released);
}

TEST_F (NoteHandling, AVoiceKeepsSoundingOnOscillatorsMovedToAnotherChannel)
{
    p.noteOn (60, 1.0f, 1);
    set (p, "osc2_midi_channel", 1); // channel 2

    // A note-off on channel 1 deactivates the channel 1 oscillators, but osc2 now listens on
    // channel 2, so the voice stays gated. The second note-off releases it; the events are one on
    // and two offs.
    p.noteOff (60, 1);
    ASSERT_EQ (p.voices.size(), 1u);
    EXPECT_EQ (p.voices[0].oscActive, (std::array<bool, 3> { false, true, false }));
    EXPECT_TRUE (p.voices[0].gate);
    EXPECT_EQ (p.voices[0].envStage, (std::array<uint8_t, 3> { 1, 1, 1 })) << "stages untouched";

    p.noteOff (60, 2);
    EXPECT_TRUE (p.voices[0].released);
    EXPECT_EQ (p.noteEvents.size(), 3u);
}

TEST_F (NoteHandling, SustainPedalHoldsNoteOffsUntilItIsReleased)
{
    // Pedal value 100 counts as down, so the note-off that follows marks the voice sustained and
    // keeps its gate open.
    renderBlock (p, { juce::MidiMessage::noteOn (1, 60, 1.0f), cc (1, 64, 100) });
    renderBlock (p, { juce::MidiMessage::noteOff (1, 60) });

    ASSERT_EQ (p.voices.size(), 1u);
    EXPECT_TRUE (p.voices[0].gate);
    EXPECT_TRUE (p.voices[0].sustained);
    EXPECT_FALSE (p.voices[0].released);

    renderBlock (p, { cc (1, 64, 63) }); // 63 counts as up
    ASSERT_EQ (p.voices.size(), 1u);
    EXPECT_FALSE (p.voices[0].gate);
    EXPECT_FALSE (p.voices[0].sustained);
    EXPECT_TRUE (p.voices[0].released);
    // Releasing the pedal ungates and releases the voice and clears all three oscillators' active
    // flags.
    EXPECT_EQ (p.voices[0].oscActive, (std::array<bool, 3> {}));
    EXPECT_FALSE (p.sustainPedalDown.load());
}

TEST_F (NoteHandling, SwitchingTheSustainPedalOffReleasesHeldVoicesAtTheNextBlock)
{
    renderBlock (p, { juce::MidiMessage::noteOn (1, 60, 1.0f), cc (1, 64, 127), juce::MidiMessage::noteOff (1, 60) });
    ASSERT_TRUE (p.voices[0].sustained);

    set (p, "midi_sustain_pedal_enable", 0);
    // Switching the pedal's enable off releases the held voices at the next block, even with no
    // pedal-up message.
    renderBlock (p, {});
    EXPECT_TRUE (p.voices[0].released);
    EXPECT_FALSE (p.sustainPedalDown.load());
}

TEST_F (NoteHandling, ReleasedVoicesLeaveAtTheEndOfTheBlockInWhichTheyFallSilent)
{
    useBareOscillator1 (p);
    set (p, "osc1_release", 0.01f); // 480 samples from 1 in the fast segment, then slower

    renderBlock (p, { juce::MidiMessage::noteOn (1, 60, 1.0f) });
    renderBlock (p, { juce::MidiMessage::noteOff (1, 60) });

    int blocks = 1;
    // Blocks are rendered until the voice list empties, capped at 100. Before each block the
    // envelope must still be above 0.0001, so a voice that stayed in the list after falling silent
    // would fail.
    while (! p.voices.empty() && blocks < 100)
    {
        const float before = p.voices[0].envLevel[0];
        EXPECT_GT (before, 0.0001f);
        renderBlock (p, {});
        ++blocks;
    }
    EXPECT_TRUE (p.voices.empty());
    EXPECT_LT (blocks, 100);
}

TEST_F (NoteHandling, FilterEnvelopeFollowsTheNewestHeldNote)
{
    p.noteOn (60, 1.0f, 1);
    p.filterEnvLevel = 0.4f;
    // A new note takes over the filter envelope and restarts its attack (stage 1) from the level
    // it has reached, 0.4.
    p.noteOn (64, 1.0f, 1); // restarts the attack from where it stands
    EXPECT_EQ (p.filterEnvNote, 64);
    EXPECT_EQ (p.filterEnvStage, 1);
    EXPECT_EQ (p.filterEnvLevel, 0.4f);
    p.noteOn (67, 1.0f, 1);

    p.noteOff (60, 1); // not the owner: nothing moves
    EXPECT_EQ (p.filterEnvNote, 67);
    EXPECT_EQ (p.filterEnvStage, 1);

    p.noteOff (67, 1); // the owner hands over to the newest held note and holds at sustain
    // Note 60 is already released, so the owner's note-off hands the envelope to 64, the newest
    // note still held, at sustain (stage 2).
    EXPECT_EQ (p.filterEnvNote, 64);
    EXPECT_EQ (p.filterEnvStage, 2);

    p.noteOff (64, 1); // nothing left held: release
    EXPECT_EQ (p.filterEnvStage, 3);
}

TEST_F (NoteHandling, SustainedReleaseHandsTheEnvelopeOnWithoutComparingChannels)
{
    // With the pedal down, the note-off of 64 leaves its voice sustained, so it still owns the
    // filter envelope.
    renderBlock (p, { cc (1, 64, 127) });
    p.noteOn (60, 1.0f, 1);
    p.noteOn (64, 1.0f, 1);
    p.noteOff (64, 1);
    ASSERT_TRUE (p.voices[1].sustained);

    p.filterEnvChannel = 7; // a hand-over from a pedal release ignores the channel
    // releaseSustainedVoices hands the envelope to held note 60 at sustain, even though
    // filterEnvChannel no longer matches.
    p.releaseSustainedVoices();
    EXPECT_TRUE (p.voices[1].released);
    EXPECT_EQ (p.filterEnvNote, 60);
    EXPECT_EQ (p.filterEnvStage, 2);
}
