// Patch key naming and the reading of stored values, channel numbers included.
#include <gtest/gtest.h>

#include "presets/PatchKeys.h"

#include <cmath>

// The oscillator index is zero-based while the key carries a one-based number, so index 0 gives
// "osc1_" and index 2 gives "osc3_".
TEST (PatchKeys, OscillatorKeysAndSuffixLookup)
{
    EXPECT_EQ (makeOscillatorKey (0, "pw"), "osc1_pw");
    EXPECT_EQ (makeOscillatorKey (2, "wave_noise"), "osc3_wave_noise");

    juce::ValueTree patch ("SinglePatch");
    // With no numbered key the bare suffix comes back; with osc3_pw alone that key is found, and
    // once osc2_pw is added the lower number wins.
    EXPECT_EQ (findPatchKeyForSuffix (patch, "pw"), "pw");
    patch.setProperty ("osc3_pw", 0.1, nullptr);
    EXPECT_EQ (findPatchKeyForSuffix (patch, "pw"), "osc3_pw");
    patch.setProperty ("osc2_pw", 0.2, nullptr);
    EXPECT_EQ (findPatchKeyForSuffix (patch, "pw"), "osc2_pw");

    // A channel key needs an oscillator prefix and the exact lower-case "midi_channel" ending, so
    // the bare key and the upper-case variant both fail.
    EXPECT_TRUE (isMidiChannelKey ("osc2_midi_channel"));
    EXPECT_FALSE (isMidiChannelKey ("midi_channel"));
    EXPECT_FALSE (isMidiChannelKey ("osc2_MIDI_channel"));
}

// One table row: a label printed on failure, the stored value as text or number, the key it is
// read under, and the expected normalised result.
struct PatchValueCase
{
    const char* label;
    juce::var value;
    const char* key;
    float expected;
};

class PatchValueReading : public ::testing::TestWithParam<PatchValueCase> {};

TEST_P (PatchValueReading, GivesTheNormalisedValue)
{
    const auto& c = GetParam();
    // A tolerance is used because results such as 6/15 are not exact in float.
    EXPECT_NEAR (readPatchValue (c.value, c.key), c.expected, 1.0e-6) << c.label;
}

INSTANTIATE_TEST_SUITE_P (
    Table, PatchValueReading,
    ::testing::Values (
        PatchValueCase { "text 16 is channel 16", "16", "osc1_midi_channel", 1.0f },
        PatchValueCase { "text 1 is channel 1", "1", "osc1_midi_channel", 0.0f },
        PatchValueCase { "text 0 reads as 0", "0", "osc1_midi_channel", 0.0f },
        PatchValueCase { "empty text reads as 0", "", "osc1_midi_channel", 0.0f },
        PatchValueCase { "text 17 clamps", "17", "osc1_midi_channel", 1.0f },
        PatchValueCase { "integer 7", 7, "osc3_midi_channel", 6.0f / 15.0f },
        PatchValueCase { "whole double 5", 5.0, "osc1_midi_channel", 4.0f / 15.0f },
        PatchValueCase { "double 1 stays normalised", 1.0, "osc1_midi_channel", 1.0f },
        PatchValueCase { "half stays", 0.5, "osc1_midi_channel", 0.5f },
        PatchValueCase { "fraction above 1 clamps", 5.5, "osc1_midi_channel", 1.0f },
        PatchValueCase { "long digit string saturates", "99999999999999999999999", "osc1_midi_channel", 1.0f },
        PatchValueCase { "digits that wrap to 5 as int", "4294967301", "osc1_midi_channel", 1.0f },
        PatchValueCase { "bare midi_channel is no channel key", "5", "midi_channel", 1.0f },
        PatchValueCase { "other channel key", "5", "osc2_midi_channel", 4.0f / 15.0f },
        PatchValueCase { "ordinary text number", "0.25", "osc1_pan", 0.25f },
        PatchValueCase { "non-number text is 0", "abc", "osc1_pan", 0.0f },
        PatchValueCase { "negative clamps", -3.0, "osc1_pan", 0.0f },
        PatchValueCase { "huge double clamps", 1.0e300, "osc1_pan", 1.0f },
        PatchValueCase { "an exponent past an int's range, negative", "1e-4294967297", "osc1_pan", 0.0f },
        PatchValueCase { "an exponent past an int's range, positive", "5e4294967295", "osc1_pan", 1.0f },
        PatchValueCase { "infinity clamps", std::numeric_limits<double>::infinity(), "osc1_pan", 1.0f },
        PatchValueCase { "minus infinity clamps", -std::numeric_limits<double>::infinity(), "osc1_midi_channel", 0.0f }),
    [] (const auto& info) { return "case" + std::to_string (info.index); });

// NaN is handed back unclamped, whether it arrives as text or as a double, so a caller can tell a
// value to skip from a real 0.
TEST (PatchKeys, NotANumberIsPassedOnForTheCallerToSkip)
{
    EXPECT_TRUE (std::isnan (readPatchValue ("nan", "osc1_pan")));
    EXPECT_TRUE (std::isnan (readPatchValue (std::nan (""), "osc1_midi_channel")));
}
