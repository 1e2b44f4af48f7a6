// Capturing patches from the parameters and applying them back.
#include <gtest/gtest.h>

#include "PresetTestSupport.h"
#include "presets/PatchKeys.h"
#include "presets/Patches.h"
#include "processor/ParameterDefinitions.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

// Each test builds its own processor, so parameters start at their defaults; the member reference
// only shortens the calls.
class Patches : public ::testing::Test
{
protected:
    KorvelleAudioProcessor processor;
    juce::AudioProcessorValueTreeState& parameters = processor.parameters;
};

TEST_F (Patches, SinglePatchHoldsItsKeysInOrder)
{
    // Index 2 is the third oscillator, so its keys carry the "osc3_" prefix.
    const auto patch = captureSinglePatch (parameters, 2, "lead");
    EXPECT_EQ (patch.getType().toString(), "SinglePatch");
    EXPECT_EQ (patch["name"].toString(), "lead");

    // Expected order: name, this oscillator's keys in suffix order, voice_model, the arp ids, then
    // midi_pitch_bend_range.
    juce::StringArray expected { "name" };
    for (const auto* suffix : oscillatorKeySuffixes)
        expected.add (juce::String ("osc3_") + suffix);
    expected.add ("voice_model");
    for (const auto* id : arpParameterIds)
        expected.add (id);
    expected.add ("midi_pitch_bend_range");

    // With 12 keys left for an index that has no oscillator, the oscillator part here accounts for
    // 51 - 12 = 39 keys.
    EXPECT_EQ (expected.size(), 51);
    EXPECT_EQ (propertyNames (patch), expected);
    // Stored values are the normalised parameter values, not plain units.
    EXPECT_DOUBLE_EQ (static_cast<double> (patch["osc3_pan"]), valueOf (parameters, "osc3_pan"));

    // No oscillator 4: only the global keys remain.
    EXPECT_EQ (captureSinglePatch (parameters, 3, "x").getNumProperties(), 12);
}

TEST_F (Patches, MultiPatchHoldsEveryParameterInNumberingOrder)
{
    // A non-default value lets the final check prove the value was captured, not just a default.
    setValue (parameters, "reverb_mix", 0.75f);
    const auto patch = captureMultiPatch (parameters, "whole");

    EXPECT_EQ (patch.getType().toString(), "MultiPatch");
    // One property per parameter plus "name"; "name" comes first and the ids follow in
    // parameterIds order, hence the offset of one.
    ASSERT_EQ (patch.getNumProperties(), numParameters + 1);
    EXPECT_EQ (patch.getPropertyName (0).toString(), "name");
    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ (patch.getPropertyName (i + 1).toString(), parameterIds[(size_t) i]);
    EXPECT_DOUBLE_EQ (static_cast<double> (patch["reverb_mix"]), valueOf (parameters, "reverb_mix"));
}

// The patch is captured from oscillator index 0 and applied to index 2, so each osc3 value must
// match its osc1 counterpart.
TEST_F (Patches, SinglePatchAppliesToAnyOscillator)
{
    setValue (parameters, "osc1_pan", 0.2f);
    setValue (parameters, "osc1_tune", 0.9f);
    setValue (parameters, "osc1_wave_noise", 1.0f);
    setValue (parameters, "voice_model", 1.0f);
    setValue (parameters, "arp_rate", 0.6f);
    setValue (parameters, "midi_pitch_bend_range", 0.5f);
    const auto patch = captureSinglePatch (parameters, 0, "from one");

    // Resetting the globals between capture and apply shows the apply writes them back, rather
    // than leaving them over.
    setValue (parameters, "voice_model", 0.0f);
    setValue (parameters, "arp_rate", 0.0f);
    setValue (parameters, "midi_pitch_bend_range", 0.0f);
    applySinglePatch (parameters, 2, patch);

    for (const auto* suffix : oscillatorKeySuffixes)
        EXPECT_FLOAT_EQ (valueOf (parameters, juce::String ("osc3_") + suffix),
                         valueOf (parameters, juce::String ("osc1_") + suffix)) << suffix;
    EXPECT_FLOAT_EQ (valueOf (parameters, "voice_model"), 1.0f);
    EXPECT_NEAR (valueOf (parameters, "arp_rate"), 0.6f, 1.0e-6);
    EXPECT_NEAR (valueOf (parameters, "midi_pitch_bend_range"), 0.5f, 1.0e-6);
}

// The patch holds osc1_pw, osc2_pw and bare tune. Index 1 finds its own osc2_pw (0.2). Index 2 has
// no osc3_pw, so it takes the lowest-numbered osc1_pw (0.1). Tune has no numbered key, so both
// targets read the bare value 0.7.
TEST_F (Patches, KeyResolutionPrefersOwnThenLowestThenBare)
{
    juce::ValueTree patch ("SinglePatch");
    patch.setProperty ("osc1_pw", 0.1, nullptr);
    patch.setProperty ("osc2_pw", 0.2, nullptr);
    patch.setProperty ("tune", 0.7, nullptr);

    applySinglePatch (parameters, 1, patch);
    EXPECT_NEAR (valueOf (parameters, "osc2_pw"), 0.2f, 1.0e-6);
    EXPECT_NEAR (valueOf (parameters, "osc2_tune"), 0.7f, 1.0e-6);

    applySinglePatch (parameters, 2, patch);
    EXPECT_NEAR (valueOf (parameters, "osc3_pw"), 0.1f, 1.0e-6);
    EXPECT_NEAR (valueOf (parameters, "osc3_tune"), 0.7f, 1.0e-6);

    // The source oscillator's own parameter is never written.
    EXPECT_FLOAT_EQ (valueOf (parameters, "osc1_pw"), 0.5f);
}

// The apply ignores keys naming no parameter, skips NaN text so osc1_pan keeps 0.3, parses
// "0.125", clamps 7.0 to 1, and turns channel text "3" into (3-1)/15 = 2/15.
TEST_F (Patches, MissingUnknownAndNotANumberValuesLeaveParametersAlone)
{
    setValue (parameters, "osc1_pan", 0.3f);
    setValue (parameters, "reverb_mix", 0.4f);
    const auto before = captureMultiPatch (parameters, "before");

    juce::ValueTree patch ("MultiPatch");
    patch.setProperty ("name", "sparse", nullptr);
    patch.setProperty ("no_such_parameter", 0.9, nullptr);
    patch.setProperty ("osc1_pan", "nan", nullptr);
    patch.setProperty ("osc2_pan", "0.125", nullptr);
    patch.setProperty ("osc3_pan", 7.0, nullptr);
    patch.setProperty ("osc2_midi_channel", "3", nullptr);
    applyMultiPatch (parameters, patch);

    EXPECT_FLOAT_EQ (valueOf (parameters, "osc1_pan"), 0.3f);
    EXPECT_FLOAT_EQ (valueOf (parameters, "osc2_pan"), 0.125f);
    EXPECT_FLOAT_EQ (valueOf (parameters, "osc3_pan"), 1.0f);
    EXPECT_NEAR (valueOf (parameters, "osc2_midi_channel"), 2.0f / 15.0f, 1.0e-6);

    // Each parameter the patch did not set must still equal the snapshot, so a sparse MultiPatch
    // resets nothing.
    for (const auto* id : parameterIds)
    {
        const juce::String key (id);
        if (key != "osc2_pan" && key != "osc3_pan" && key != "osc2_midi_channel")
        {
            EXPECT_FLOAT_EQ (valueOf (parameters, key), static_cast<float> (before[juce::Identifier (key)])) << key;
        }
    }
}

TEST_F (Patches, HitsNeverExceedStepsAfterAnyApply)
{
    // Hits and steps are indexes 0..15 stored as index/15, so multiplying by 15 and rounding
    // recovers the index.
    const auto hitsIndex = [this] { return juce::roundToInt (valueOf (parameters, "arp_hits") * 15.0f); };

    juce::ValueTree fewerSteps ("MultiPatch");
    // Hits at index 15 and steps at index 7 in one patch: the apply clamps hits down to 7.
    fewerSteps.setProperty ("arp_hits", 1.0, nullptr);
    fewerSteps.setProperty ("arp_steps", 7.0 / 15.0, nullptr);
    applyMultiPatch (parameters, fewerSteps);
    EXPECT_EQ (hitsIndex(), 7);

    // Raising the steps does not raise the hits; equal indexes stay.
    juce::ValueTree moreSteps ("SinglePatch");
    // Steps rise to 15 through a SinglePatch, yet hits stay at 7.
    moreSteps.setProperty ("arp_steps", 1.0, nullptr);
    applySinglePatch (parameters, 0, moreSteps);
    EXPECT_EQ (hitsIndex(), 7);

    // Even an invalid patch runs the clamp.
    setValue (parameters, "arp_hits", 1.0f);
    // setValue alone leaves hits at 15 above steps at 3, so only the apply's clamp can bring hits
    // to 3.
    setValue (parameters, "arp_steps", 3.0f / 15.0f);
    applySinglePatch (parameters, 0, juce::ValueTree());
    EXPECT_EQ (hitsIndex(), 3);
}
