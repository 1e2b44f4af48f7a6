// Checks the processor's parameter layout, parameter by parameter, against the
// hand-written table in tests/data/parameters.tsv: creation order, ids, names,
// kinds, choice lists, ranges, defaults and the parameterIds numbering.

#include "ExpectedParameterTable.h"

#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace
{
// 158 choice parameters plus 115 float parameters give 273. The 104 Off/On switches are part of
// the 158.
constexpr int expectedParameterCount = 273;

class ParameterLayoutTest : public ::testing::Test
{
protected:
    KorvelleAudioProcessor processor;
    // Each test gets a fresh processor, so every value read is the parameter's default, and its
    // own copy of the table.
    const std::vector<ExpectedParameter> expected = loadExpectedParameters();
};

// The whole table must describe every place exactly once, otherwise the
// per-parameter test below would quietly skip parameters.
TEST (ParameterTableData, DescribesEveryPlaceAndIndexOnce)
{
    const auto rows = loadExpectedParameters();
    ASSERT_EQ (rows.size(), static_cast<size_t> (expectedParameterCount));

    std::set<int> indexes;
    std::set<std::string> ids;
    int choices = 0, switches = 0, floats = 0;

    for (size_t i = 0; i < rows.size(); ++i)
    {
        // A row's place must equal its position in the file, so places run 0 to 272 with no gaps
        // or repeats.
        EXPECT_EQ (rows[i].place, static_cast<int> (i));
        indexes.insert (rows[i].parameterIdsIndex);
        ids.insert (rows[i].id);

        // A choice whose list is exactly Off, On counts as a switch and also as a choice.
        if (! rows[i].isChoice)
            ++floats;
        else if (rows[i].choices == std::vector<std::string> { "Off", "On" })
            ++switches, ++choices;
        else
            ++choices;
    }

    // 273 distinct ids, and 273 distinct indexes whose smallest is 0 and largest is 272, means
    // each index from 0 to 272 appears exactly once.
    EXPECT_EQ (ids.size(), rows.size());
    ASSERT_EQ (indexes.size(), rows.size());
    EXPECT_EQ (*indexes.begin(), 0);
    EXPECT_EQ (*indexes.rbegin(), expectedParameterCount - 1);
    EXPECT_EQ (choices, 158);
    EXPECT_EQ (switches, 104);
    EXPECT_EQ (floats, 115);
}

TEST_F (ParameterLayoutTest, HoldsOneFlatListOf273Parameters)
{
    EXPECT_EQ (processor.getParameters().size(), expectedParameterCount);

    const auto& tree = processor.getParameterTree();
    // true asks for subgroups at any depth, so the layout must contain no groups at all.
    EXPECT_TRUE (tree.getSubgroups (true).isEmpty());
    EXPECT_EQ (tree.getParameters (false).size(), expectedParameterCount);
}

void expectChoiceMatches (juce::AudioProcessorParameter& parameter, const ExpectedParameter& row)
{
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter);
    ASSERT_NE (choice, nullptr) << "not an AudioParameterChoice";

    std::vector<std::string> actualChoices;
    for (const auto& text : choice->choices)
        actualChoices.push_back (text.toStdString());

    EXPECT_EQ (actualChoices, row.choices);

    // JUCE stores a choice as index / (count - 1). For example, with 3 choices, lastIndex is 2,
    // and a normalised default of 0.5 rounds to index 1.
    const auto lastIndex = choice->choices.size() - 1;
    EXPECT_EQ (juce::roundToInt (parameter.getDefaultValue() * (float) lastIndex), row.defaultIndex);
    // The current index, the current text and the normalised default must all agree with the table
    // on a fresh processor.
    EXPECT_EQ (choice->getIndex(), row.defaultIndex);
    EXPECT_EQ (choice->getCurrentValueAsText().toStdString(), row.defaultText);
}

void expectFloatMatches (juce::AudioProcessorParameter& parameter, const ExpectedParameter& row)
{
    auto* floatParameter = dynamic_cast<juce::AudioParameterFloat*> (&parameter);
    ASSERT_NE (floatParameter, nullptr) << "not an AudioParameterFloat";

    const auto& range = floatParameter->range;
    EXPECT_FLOAT_EQ (range.start, row.start);
    EXPECT_FLOAT_EQ (range.end, row.end);
    EXPECT_FLOAT_EQ (range.interval, row.interval);
    EXPECT_FLOAT_EQ (range.skew, row.skew);
    // Only a one-sided skew is expected. The skew value itself is compared exactly above.
    EXPECT_FALSE (range.symmetricSkew);

    // Mapping to 0..1 and back loses a little precision on the skewed ranges.
    const auto tolerance = std::max (1.0e-6f, 1.0e-5f * (row.end - row.start));
    // Maps the stored 0..1 default back into the range, so this checks the default together with
    // the range and its skew.
    EXPECT_NEAR (range.convertFrom0to1 (parameter.getDefaultValue()), row.defaultValue, tolerance);
    EXPECT_NEAR (floatParameter->get(), row.defaultValue, tolerance);
}

TEST_F (ParameterLayoutTest, EveryParameterMatchesTheTable)
{
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), static_cast<int> (expected.size()));

    for (const auto& row : expected)
    {
        SCOPED_TRACE ("place " + std::to_string (row.place) + " (" + row.id + ")");
        // Host order is creation order, so the table's place column indexes getParameters
        // directly.
        auto* parameter = parameters[row.place];
        ASSERT_NE (parameter, nullptr);

        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID.toStdString(), row.id);
        // 100 is the longest name asked for, which leaves the names in the table untruncated.
        EXPECT_EQ (parameter->getName (100).toStdString(), row.name);

        // Nothing passes attributes, so every parameter keeps JUCE's defaults.
        EXPECT_TRUE (parameter->getLabel().isEmpty());
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
        EXPECT_FALSE (parameter->isOrientationInverted());
        EXPECT_EQ (parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ (parameter->getVersionHint(), 0);

        if (row.isChoice)
            expectChoiceMatches (*parameter, row);
        else
            expectFloatMatches (*parameter, row);
    }
}

// parameterIds must hold an entry with the same id at the row's index, and looking that id up in
// the state must give the very object found at the row's place.
TEST_F (ParameterLayoutTest, IdsAreNumberedAsTabledAndReachableThroughTheState)
{
    ASSERT_EQ (numParameters, expectedParameterCount);
    ASSERT_EQ (parameterIds.size(), static_cast<size_t> (expectedParameterCount));

    const auto& parameters = processor.getParameters();

    for (const auto& row : expected)
    {
        SCOPED_TRACE ("place " + std::to_string (row.place) + " (" + row.id + ")");
        // The index is checked against the array's bounds before it is used.
        ASSERT_GE (row.parameterIdsIndex, 0);
        ASSERT_LT (row.parameterIdsIndex, numParameters);

        const char* tabled = parameterIds[static_cast<size_t> (row.parameterIdsIndex)];
        ASSERT_NE (tabled, nullptr);
        EXPECT_EQ (std::string (tabled), row.id);

        EXPECT_EQ (processor.parameters.getParameter (row.id), parameters[row.place]);
    }
}

// What a host stores and automates is the 0..1 value, so these pin the skews
// and ranges together independently of the table above.
TEST_F (ParameterLayoutTest, HostSeesTheNormalisedDefaults)
{
    struct Case
    {
        const char* id;
        float normalised;
    };

    // Values such as 0.2543 come from skewed ranges and hold only to about four places, hence the
    // 1e-4 tolerance below. 0.0 and 1.0 put a default at the start or the end of its range.
    const Case cases[] = {
        { "osc1_tune", 0.5f },
        { "osc1_pan", 0.5f },
        { "osc1_pw", 0.5f },
        { "osc1_volume", 0.9f },
        { "osc1_pulse_volume", 1.0f },
        { "osc1_noise_octave", 1.0f },
        { "osc1_high_note", 1.0f },
        { "osc1_max_velocity", 1.0f },
        { "osc1_midi_channel", 0.0f },
        { "osc1_lfo_rate", 0.2543f },
        { "osc1_wave_morph_rate", 0.2386f },
        { "osc1_pan_automation_rate", 0.4467f },
        { "osc1_attack", 0.0798f },
        { "osc1_decay", 0.2897f },
        { "osc1_release", 0.2499f },
        { "osc1_pwm_rate", 0.3493f },
        { "filter_lp_cutoff", 0.6164f },
        { "filter_bp_cutoff", 0.5916f },
        { "delay_time", 0.6868f },
        { "reverb_size", 0.7536f },
        { "midi_pitch_bend_range", 2.0f / 24.0f },
        { "arp_rate", 0.4f },
        { "arp_hits", 1.0f },
        { "midi_aftertouch_curve", 0.5f },
        { "voice_model", 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* parameter = processor.parameters.getParameter (c.id);
        ASSERT_NE (parameter, nullptr);
        // Both the default and the current value are checked, since a fresh processor must start
        // at its defaults.
        EXPECT_NEAR (parameter->getDefaultValue(), c.normalised, 1.0e-4f);
        EXPECT_NEAR (parameter->getValue(), c.normalised, 1.0e-4f);
    }
}
} // namespace
