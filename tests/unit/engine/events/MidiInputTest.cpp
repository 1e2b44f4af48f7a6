// The MIDI front: NRPN numbering and writes, data increment and decrement,
// pitch bend, aftertouch curves, note messages and all-notes-off.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "engine/events/MidiControllers.h"

#include <cmath>

using namespace engine_test;

namespace
{
// One processor is prepared before each test, and state carries over from one renderBlock call to
// the next within a test.
struct MidiInput : ::testing::Test
{
    KorvelleAudioProcessor p;

    void SetUp() override { prepare (p); }

    // Sends CC 99 (number MSB) and then CC 98 (number LSB) in one block.
    void selectNrpn (int msb, int lsb) { renderBlock (p, { cc (1, 99, msb), cc (1, 98, lsb) }); }

    // Normalised values of all parameters in the order getParameters gives them, for comparing
    // states before and after.
    std::vector<float> allValues()
    {
        std::vector<float> values;
        for (auto* parameter : p.getParameters())
            values.push_back (parameter->getValue());
        return values;
    }
};
} // namespace

TEST_F (MidiInput, NrpnNumbersFollowTheParameterTable)
{
    // 244..247 are the four parameters created right after "ring_mod".
    const std::pair<int, const char*> cases[] = {
        { 0, "osc1_wave_pulse" },   { 97, "ring_mod" },           { 98, "filter_character" },
        { 144, "modwheel_filter_cutoff_enable" },                  { 243, "reverb_damping" },
        { 244, "voice_model" },     { 245, "osc1_filter_route" }, { 247, "osc3_filter_route" },
        { 248, "osc1_pwm_depth" },  { 272, "midi_aftertouch_rate" },
    };

    for (const auto& [number, id] : cases)
    {
        SCOPED_TRACE (id);
        // Each parameter is first set to its lowest value, so reading 1.0 afterwards shows that
        // the NRPN write reached it.
        set (p, id, p.parameters.getParameter (id)->convertFrom0to1 (0.0f));
        // The number is split into 128 × msb + lsb; 272 goes out as 2 and 16.
        selectNrpn (number / 128, number % 128);
        EXPECT_EQ (p.nrpnIndex, number);
        EXPECT_TRUE (p.nrpnIndexValid);
        renderBlock (p, { cc (1, 6, 127), cc (1, 38, 127) });
        EXPECT_FLOAT_EQ (normalised (p, id), 1.0f);
    }
}

TEST_F (MidiInput, EachDataByteWritesAtOnceWithTheOtherHalfAsLastReceived)
{
    // The data bytes combine as 128 × MSB + LSB over 16383. MSB 127 with no LSB received yet gives
    // 16256; LSB 127 then makes it 16383, which is 1.0; 64 and 0 give 8192.
    selectNrpn (1, 120); // 248: a continuous 0..1 parameter
    renderBlock (p, { cc (1, 6, 127) });
    EXPECT_FLOAT_EQ (normalised (p, "osc1_pwm_depth"), 16256.0f / 16383.0f);
    renderBlock (p, { cc (1, 38, 127) });
    EXPECT_FLOAT_EQ (normalised (p, "osc1_pwm_depth"), 1.0f);
    renderBlock (p, { cc (1, 6, 64), cc (1, 38, 0) });
    EXPECT_FLOAT_EQ (normalised (p, "osc1_pwm_depth"), 8192.0f / 16383.0f);
}

TEST_F (MidiInput, NumbersPastTheTableSelectNothing)
{
    const auto before = allValues();
    // (2, 17) is 273, one past the last entry (272); (127, 127) is 16383. Data entry, increment
    // and decrement after either must leave every parameter as it was.
    for (auto [msb, lsb] : { std::pair { 2, 17 }, { 127, 127 } })
    {
        selectNrpn (msb, lsb);
        EXPECT_FALSE (p.nrpnIndexValid);
        renderBlock (p, { cc (1, 6, 100), cc (1, 38, 5), cc (1, 96, 0), cc (1, 97, 0) });
    }
    EXPECT_EQ (allValues(), before);
}

TEST_F (MidiInput, SelectionNeedsBothHalvesOnceThenEitherReselects)
{
    // An LSB alone does not make the selection valid. Once the MSB 1 arrives the number is 1 × 128
    // + 120 = 248, and from then on a new LSB alone reselects, giving 249.
    renderBlock (p, { cc (1, 98, 120) });
    EXPECT_FALSE (p.nrpnIndexValid);
    renderBlock (p, { cc (1, 99, 1) });
    EXPECT_TRUE (p.nrpnIndexValid);
    EXPECT_EQ (p.nrpnIndex, 248);
    renderBlock (p, { cc (1, 98, 121) });
    EXPECT_EQ (p.nrpnIndex, 249);
}

TEST_F (MidiInput, IncrementAndDecrementStepByOne127thWithinRange)
{
    selectNrpn (1, 120); // osc1_pwm_depth, default 0
    // A decrement at 0 stays at 0, two increments give 2/127, and an increment at 1.0 stays at
    // 1.0.
    renderBlock (p, { cc (1, 97, 0) });
    EXPECT_EQ (normalised (p, "osc1_pwm_depth"), 0.0f);
    renderBlock (p, { cc (1, 96, 0), cc (1, 96, 0) });
    EXPECT_NEAR (normalised (p, "osc1_pwm_depth"), 2.0f / 127.0f, 1.0e-6f);
    set (p, "osc1_pwm_depth", 1.0f);
    renderBlock (p, { cc (1, 96, 0) });
    EXPECT_EQ (normalised (p, "osc1_pwm_depth"), 1.0f);
}

TEST_F (MidiInput, PitchBendMapsTheFourteenBitRangeUnlessSwitchedOff)
{
    // The bend is (value − 8192) / 8192: 0 gives −1, 8192 gives 0, and 16383 gives 8191/8192.
    const std::pair<int, float> cases[] = { { 0, -1.0f }, { 8192, 0.0f }, { 16383, 8191.0f / 8192.0f } };
    for (const auto& [value, expected] : cases)
    {
        renderBlock (p, { juce::MidiMessage::pitchWheel (1, value) });
        EXPECT_EQ (p.pitchBend, expected) << value;
    }

    set (p, "midi_pitch_bend_enable", 0);
    renderBlock (p, { juce::MidiMessage::pitchWheel (1, 0) });
    // With the switch off the wheel is ignored, and pitchBend keeps the last value it had.
    EXPECT_EQ (p.pitchBend, 8191.0f / 8192.0f);
}

TEST (AftertouchCurve, ShapesPressure)
{
    struct Case
    {
        float x;
        int curve;
        float expected;
    };
    // The cases pin the soft and hard curves at single points; a curve number none of the three
    // names (7 here) passes x through unchanged.
    const Case cases[] = {
        { 0.5f, AftertouchCurve::linear, 0.5f }, { 38.0f / 127.0f, AftertouchCurve::soft, 0.0f },
        { 1.0f, AftertouchCurve::soft, 1.0f },   { 0.65f, AftertouchCurve::soft, 0.0625f },
        { 0.0f, AftertouchCurve::hard, std::sqrt (0.05f) }, { 0.76f, AftertouchCurve::hard, 1.0f },
        { 0.3f, 7, 0.3f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (applyAftertouchCurve (c.x, c.curve), c.expected, 1.0e-6f) << c.x << " curve " << c.curve;
}

TEST_F (MidiInput, PressureOfBothKindsDrivesOneValueOnlyWhenEnabled)
{
    // Channel pressure and polyphonic aftertouch both set the same aftertouchLevel: 100/127, then
    // 127 gives 1.
    renderBlock (p, { juce::MidiMessage::channelPressureChange (1, 100) });
    EXPECT_EQ (p.aftertouchLevel, 0.0f) << "aftertouch is off by default";

    set (p, "midi_aftertouch_enable", 1);
    renderBlock (p, { juce::MidiMessage::channelPressureChange (1, 100) });
    EXPECT_EQ (p.aftertouchLevel, 100.0f / 127.0f);
    renderBlock (p, { juce::MidiMessage::aftertouchChange (1, 60, 127) });
    EXPECT_EQ (p.aftertouchLevel, 1.0f);

    // "Hard" with no pressure still gives sqrt(0.05) × amount.
    p.aftertouchLevel = 0.0f;
    set (p, "midi_aftertouch_curve", 2);
    set (p, "midi_aftertouch_amount", 1.0f);
    // sqrt(0.05) ≈ 0.2236, with the amount at 1.
    EXPECT_NEAR (p.snapshotParameters().aftertouch, 0.2236f, 1.0e-4f);
}

TEST_F (MidiInput, NoteMessagesReachTheVoices)
{
    set (p, "osc2_midi_channel", 2);
    set (p, "osc3_midi_channel", 2);
    set (p, "osc1_midi_channel", 2); // all on channel 3

    // With every oscillator on channel 3, the velocity byte 10 reaches the voice as 10/127.
    renderBlock (p, { juce::MidiMessage::noteOn (3, 60, (juce::uint8) 10) });
    ASSERT_EQ (p.voices.size(), 1u);
    EXPECT_EQ (p.voices[0].velocity, 10.0f / 127.0f);

    renderBlock (p, { juce::MidiMessage::noteOn (3, 60, (juce::uint8) 0) }); // velocity 0 is a note-off
    EXPECT_TRUE (p.voices[0].released);
    EXPECT_FALSE (p.noteEvents.back().on);
    EXPECT_EQ (p.noteEvents.back().channel, 3);

    set (p, "midi_velocity_enable", 0);
    renderBlock (p, { juce::MidiMessage::noteOn (3, 62, (juce::uint8) 10) });
    // With the velocity switch off, every note sounds at full velocity 1.
    EXPECT_EQ (p.voices.back().velocity, 1.0f);
}

TEST_F (MidiInput, AllNotesOffSendsANoteOffPerVoiceOnTheMessagesChannel)
{
    for (int controller : { 120, 123 })
    {
        SCOPED_TRACE (controller);
        p.voices.clear();
        p.noteEvents.clear();
        p.noteOn (60, 1.0f, 1);
        p.noteOn (60, 1.0f, 1);
        p.noteOn (64, 1.0f, 1);
        // The note events are cleared after the note-ons, so only those from the controller are
        // counted.
        p.noteEvents.clear();

        renderBlock (p, { cc (2, controller, 0) });

        // Note 60 has two voices, so it gets two note-offs; the events follow the order of the
        // voices, and each carries the controller message's channel.
        ASSERT_EQ (p.noteEvents.size(), 3u);
        const int expectedNotes[] = { 60, 60, 64 };
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_FALSE (p.noteEvents[i].on);
            EXPECT_EQ (p.noteEvents[i].note, expectedNotes[i]);
            EXPECT_EQ (p.noteEvents[i].channel, 2);
        }
        for (const auto& v : p.voices)
            EXPECT_TRUE (v.gate) << "channel 2 reaches no oscillator";
    }
}

TEST_F (MidiInput, ModWheelIsStoredWhileDisabledAndTakesEffectWhenEnabled)
{
    // CC 1 is stored as modWheel even while the switch is off; the switch only gates the value the
    // snapshot takes.
    set (p, "midi_mod_wheel_enable", 0);
    renderBlock (p, { cc (1, 1, 127) });
    EXPECT_EQ (p.modWheel, 1.0f);
    EXPECT_EQ (p.snapshotParameters().effectiveModWheel, 0.0f);

    set (p, "midi_mod_wheel_enable", 1);
    EXPECT_EQ (p.snapshotParameters().effectiveModWheel, 1.0f);
}

TEST (NrpnWrites, StateFunctionsRejectUnknownTargets)
{
    KorvelleAudioProcessor p;
    // 273 and −1 fall outside the table and are refused. 216 is master_volume, and data 127/127
    // gives 1.0.
    EXPECT_FALSE (setParameterFromNrpn (p.parameters, 273, 127, 127));
    EXPECT_FALSE (setParameterFromNrpn (p.parameters, -1, 127, 127));
    EXPECT_FALSE (setNormalisedParameter (p.parameters, "no_such_parameter", 0.5f));
    EXPECT_TRUE (setParameterFromNrpn (p.parameters, 216, 127, 127));
    EXPECT_EQ (normalised (p, "master_volume"), 1.0f);
    EXPECT_TRUE (setNormalisedParameter (p.parameters, "master_volume", 7.0f));
    EXPECT_EQ (normalised (p, "master_volume"), 1.0f) << "clamped to 0..1";
    // combineSevenBitPair(1, 16) is 1 × 128 + 16 = 144.
    EXPECT_EQ (combineSevenBitPair (1, 16), 144);
}
