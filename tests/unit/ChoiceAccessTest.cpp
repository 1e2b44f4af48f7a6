// Checks how switches and lists are read as whole-number indexes, the builders
// of the longer choice lists, and spot entries of the parameter number table.

#include "processor/ChoiceLists.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <string_view>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace
{
//==============================================================================
struct ValueCase
{
    // Tests choiceIndexFromValue on a parameterised table of raw values, then tests getChoiceIndex
    // against a processor holding its defaults or values set through host calls.
    // ChoiceIndexAccessTest builds one processor per test, so each TEST_F starts from defaults and
    // changes made in one test never reach another. The list builders are compared against literal
    // lists, and the parameter id table is checked at chosen positions and for duplicates. The NaN
    // test takes an id's position in parameterIds as the index into engineParameters.byNumber, so
    // both lookups must agree on order.
    float value;
    int numChoices;
    int expectedIndex;
};

// Lets GoogleTest name a failing case by its value and count instead of printing the struct's raw
// bytes.
std::ostream& operator<< (std::ostream& out, const ValueCase& c)
{
    return out << "value " << c.value << ", " << c.numChoices << " choices";
}

class ChoiceIndexFromValueTest : public ::testing::TestWithParam<ValueCase> {};

// Going by the case comments, x is value times (numChoices - 1). For example, 0.5 with 6 choices
// gives x = 2.5, which rounds away from zero to 3 and not to the even 2.
TEST_P (ChoiceIndexFromValueTest, RoundsHalfAwayFromZeroAndClamps)
{
    const auto& c = GetParam();
    EXPECT_EQ (choiceIndexFromValue (c.value, c.numChoices), c.expectedIndex);
}

// The half-way cases tell rounding away from zero apart from the
// round-half-to-even that juce::roundToInt and lrint use.
INSTANTIATE_TEST_SUITE_P (ChoiceValues, ChoiceIndexFromValueTest, ::testing::Values (
    ValueCase { 0.5f, 2, 1 },        // x = 0.5
    ValueCase { 0.49f, 2, 0 },
    ValueCase { 0.25f, 3, 1 },       // x = 0.5
    ValueCase { 0.5f, 4, 2 },        // x = 1.5
    ValueCase { 0.5f, 6, 3 },        // x = 2.5
    ValueCase { 0.5f, 128, 64 },     // x = 63.5
    ValueCase { 0.3f, 4, 1 },        // x = 0.9
    ValueCase { 2.0f, 3, 2 },
    ValueCase { 1.0f, 128, 127 },
    ValueCase { 5.0f, 2, 1 },        // above the last choice: clamped
    ValueCase { -0.2f, 4, 0 },       // roundf (-0.6) is -1: clamped
    ValueCase { -0.5f, 2, 0 },       // roundf (-0.5) is -1: clamped
    ValueCase { -24.0f, 2, 0 },
    ValueCase { 0.0f, 1, 0 },
    ValueCase { 0.7f, 1, 0 },
    ValueCase { 250.0f, 1, 0 },
    ValueCase { -3.0f, 1, 0 },
    // Never converted to int: NaN reads as the first choice, infinities clamp.
    ValueCase { std::numeric_limits<float>::quiet_NaN(), 4, 0 },
    ValueCase { std::numeric_limits<float>::infinity(), 4, 3 },
    ValueCase { -std::numeric_limits<float>::infinity(), 4, 0 },
    ValueCase { std::numeric_limits<float>::infinity(), 1, 0 }));

//==============================================================================
class ChoiceIndexAccessTest : public ::testing::Test
{
protected:
    // Reads the parameter from the processor's tree by id. numChoices is the count the caller
    // expects, and the ChoiceParametersIgnoreTheGivenCount test shows that a choice parameter
    // disregards it.
    int indexOf (const char* id, int numChoices)
    {
        return getChoiceIndex (processor.parameters, id, numChoices);
    }

    // A new processor is built with each test fixture, so values set in FollowsChangedValues
    // cannot leak into the default checks.
    KorvelleAudioProcessor processor;
};

TEST_F (ChoiceIndexAccessTest, ReadsTheDefaultsOfAFreshProcessor)
{
    struct Case
    {
        const char* id;
        int numChoices;
        int expectedIndex;
    };

    // The expected indexes are the defaults of a new processor, so a change to any of these
    // parameter defaults must also be made here.
    const Case cases[] = {
        { "osc1_wave_pulse", 2, 1 },
        { "osc2_wave_pulse", 2, 0 },
        { "osc2_wave_saw", 2, 1 },
        { "osc3_wave_noise", 2, 1 },
        { "arp_rate", 11, 4 },
        { "osc1_noise_octave", 4, 3 },
        { "osc2_high_note", 128, 127 },
        { "midi_aftertouch_curve", 3, 1 },
        // Floats are read as raw values through choiceIndexFromValue.
        { "osc1_pan", 2, 1 },           // 0.5 rounds away from zero
        { "osc1_lfo_rate", 2, 1 },      // 5 is clamped to the last choice
        { "osc1_tune", 2, 0 },
    };

    for (const auto& c : cases)
    {
        // The loop shares one EXPECT, so the trace tags any failure with the id that caused it.
        SCOPED_TRACE (c.id);
        EXPECT_EQ (indexOf (c.id, c.numChoices), c.expectedIndex);
    }
}

TEST_F (ChoiceIndexAccessTest, ChoiceParametersIgnoreTheGivenCount)
{
    // A choice parameter answers with its own index; a caller's wrong count
    // must not rescale or clamp it.
    EXPECT_EQ (indexOf ("arp_rate", 2), 4);
    // The caller passes 4 choices here. A clamp to that count would give 3, but the parameter's
    // own index 15 must come back unchanged.
    EXPECT_EQ (indexOf ("arp_hits", 4), 15);
}

TEST_F (ChoiceIndexAccessTest, FollowsChangedValues)
{
    auto* tune = processor.parameters.getParameter ("osc1_tune");
    ASSERT_NE (tune, nullptr);
    // The normalised bottom of the range is read as the raw value -24, and with 2 choices it
    // clamps to index 0.
    tune->setValueNotifyingHost (0.0f); // -24 semitones
    EXPECT_EQ (indexOf ("osc1_tune", 2), 0);

    auto* arpRate = processor.parameters.getParameter ("arp_rate");
    ASSERT_NE (arpRate, nullptr);
    // convertTo0to1 maps index 9 into the parameter's normalised range, so the read must come back
    // as exactly 9.
    arpRate->setValueNotifyingHost (arpRate->convertTo0to1 (9.0f)); // "1/8T"
    EXPECT_EQ (indexOf ("arp_rate", 11), 9);

    auto* noise = processor.parameters.getParameter ("osc3_wave_noise");
    ASSERT_NE (noise, nullptr);
    // Moves the noise switch from its default index 1 to 0, which shows the read follows the
    // stored value.
    noise->setValueNotifyingHost (0.0f);
    EXPECT_EQ (indexOf ("osc3_wave_noise", 2), 0);
}

TEST_F (ChoiceIndexAccessTest, ANaNFromTheHostNeverGivesAnIndexOutsideTheList)
{
    // JUCE rounds a NaN sent to a choice parameter through the bits of its
    // payload: this one becomes the index 2^29.
    const float nanWithPayload = std::bit_cast<float> (0x7FC00001u);
    // Each pair holds a choice parameter id and the size of its list, and that size bounds both
    // index reads below.
    const std::pair<const char*, int> lists[] = { { "arp_rate", 11 }, { "osc1_pulse_octave", 7 }, { "arp_hits", 16 } };
    for (const auto& [id, size] : lists)
    {
        SCOPED_TRACE (id);
        // The payload NaN is set as the parameter's normalised value, the way a host would send
        // it.
        processor.parameters.getParameter (id)->setValueNotifyingHost (nanWithPayload);
        // The id's position in parameterIds is the parameter's number, and that number selects its
        // handle in engineParameters.byNumber.
        const auto number = std::find (parameterIds.begin(), parameterIds.end(), std::string_view (id));
        const auto& handle = processor.engineParameters.byNumber[(size_t) (number - parameterIds.begin())];
        // Both the read through the tree and the engine handle's own choiceIndex must land in
        // 0..size-1.
        for (const int index : { indexOf (id, size), handle.choiceIndex (size) })
        {
            EXPECT_GE (index, 0);
            EXPECT_LT (index, size);
        }
    }
}

//==============================================================================
std::vector<std::string> toStrings (const juce::StringArray& array)
{
    // Converting to std::string lets EXPECT_EQ compare against literal lists and print any
    // difference.
    std::vector<std::string> strings;
    for (const auto& s : array)
        strings.push_back (s.toStdString());
    return strings;
}

TEST (ChoiceListBuilders, ShortListsHoldExactlyTheirEntries)
{
    EXPECT_EQ (toStrings (noiseColourChoices()), (std::vector<std::string> { "darkest", "darker", "dark", "SID" }));
    EXPECT_EQ (toStrings (harmonicOffsetChoices()), (std::vector<std::string> { "0", "+12", "+19", "+24", "+28", "+31", "+34" }));
    EXPECT_EQ (toStrings (percentChoices()),
               (std::vector<std::string> { "10%", "20%", "30%", "40%", "50%", "60%", "70%", "80%", "90%", "100%" }));
}

TEST (ChoiceListBuilders, MidiValuesAreTheNumbers0To127)
{
    const auto values = midiValueChoices();
    // ASSERT stops the test on a wrong size, so the loop below never indexes past the end of the
    // list.
    ASSERT_EQ (values.size(), 128);

    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ (values[i].toStdString(), std::to_string (i));
}

TEST (ChoiceListBuilders, NoteNamesFollowMidiNoteNumbers)
{
    const auto names = noteNameChoices();
    ASSERT_EQ (names.size(), 128);

    // Middle C, note 60, is named C4, so note 0 is C-1 and note 127 is G9. Sharps use # and never
    // flats.
    const std::pair<int, const char*> cases[] = {
        { 0, "C-1" }, { 1, "C#-1" }, { 11, "B-1" }, { 12, "C0" }, { 13, "C#0" },
        { 60, "C4" }, { 69, "A4" }, { 70, "A#4" }, { 120, "C9" }, { 127, "G9" },
    };

    for (const auto& [note, name] : cases)
        EXPECT_EQ (names[note].toStdString(), name) << "note " << note;

    // A set drops duplicates, so 128 distinct entries means no two notes share a name.
    EXPECT_EQ (std::set<juce::String> (names.begin(), names.end()).size(), 128u);
}

//==============================================================================
TEST (ParameterIdTable, NumbersTheRelocatedAndLastEntries)
{
    // The count is checked at compile time as well as at run time, so resizing the table breaks
    // the build before any test runs.
    static_assert (numParameters == 273);
    EXPECT_EQ (parameterIds.size(), 273u);

    // Entries are pinned on both sides of adjacent groups, such as 243 and 244, and at the last
    // index 272. Inserting or removing an id before any of them shifts its number and fails here.
    const std::pair<int, const char*> cases[] = {
        { 0, "osc1_wave_pulse" },
        { 31, "osc1_tune" },
        { 48, "osc2_pan" },
        { 49, "osc2_tune" },
        { 63, "osc2_pw" },
        { 97, "ring_mod" },
        { 98, "filter_character" },
        { 124, "osc1_attack" },
        { 243, "reverb_damping" },
        { 244, "voice_model" },
        { 245, "osc1_filter_route" },
        { 247, "osc3_filter_route" },
        { 248, "osc1_pwm_depth" },
        { 272, "midi_aftertouch_rate" },
    };

    for (const auto& [index, id] : cases)
        EXPECT_STREQ (parameterIds[static_cast<size_t> (index)], id) << "index " << index;
}

TEST (ParameterIdTable, HoldsEachIdOnce)
{
    std::set<std::string> ids;

    for (const char* id : parameterIds)
    {
        // ASSERT is used because building a std::string from a null pointer is undefined, so the
        // test must stop before the insert.
        ASSERT_NE (id, nullptr);
        ids.insert (id);
    }

    // The set keeps one copy of each id, so equal sizes mean that no id repeats.
    EXPECT_EQ (ids.size(), parameterIds.size());
}
} // namespace
