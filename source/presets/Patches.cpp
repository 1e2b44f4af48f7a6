// Patch capture and apply.
#include "presets/Patches.h"

#include "presets/PatchDiagnostics.h"
#include "presets/PatchKeys.h"
#include "processor/ParameterDefinitions.h"
#include "processor/ParameterIds.h"

#include <cmath>

namespace
{
// Stores the normalised value as a double under the id; an id with no parameter gets no key at
// all.
void captureInto (juce::ValueTree& patch, juce::AudioProcessorValueTreeState& parameters, const juce::String& id)
{
    if (auto* parameter = parameters.getParameter (id))
        patch.setProperty (juce::Identifier (id), static_cast<double> (parameter->getValue()), nullptr);
}

// A NaN leaves the parameter as it is; everything else lands within 0..1.
void setParameterValue (juce::AudioProcessorValueTreeState& parameters, const juce::String& id, float value)
{
    // `readPatchValue` gives NaN for a value that reads as NaN.
    if (std::isnan (value))
        return;

    if (auto* parameter = parameters.getParameter (id))
        parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
}

// The key read and the parameter set can differ, so a value can move between oscillators; a
// missing key leaves the parameter untouched.
void applyPropertyIfPresent (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& patch,
                             const juce::String& key, const juce::String& parameterId)
{
    const juce::Identifier property (key);
    if (patch.hasProperty (property))
        setParameterValue (parameters, parameterId, readPatchValue (patch[property], key));
}

const juce::Identifier nameKey { "name" };
const juce::String voiceModelId { "voice_model" };
const juce::String pitchBendRangeId { "midi_pitch_bend_range" };
} // namespace

juce::ValueTree captureSinglePatch (juce::AudioProcessorValueTreeState& parameters, int oscillator,
                                    const juce::String& name)
{
    // Keys go in this order: name, oscillator keys, voice model, arpeggiator ids, pitch bend
    // range.
    juce::ValueTree patch ("SinglePatch");
    patch.setProperty (nameKey, name, nullptr);

    for (const auto* suffix : oscillatorKeySuffixes)
        captureInto (patch, parameters, makeOscillatorKey (oscillator, suffix));

    captureInto (patch, parameters, voiceModelId);
    for (const auto* id : arpParameterIds)
        captureInto (patch, parameters, id);
    captureInto (patch, parameters, pitchBendRangeId);

    return patch;
}

juce::ValueTree captureMultiPatch (juce::AudioProcessorValueTreeState& parameters, const juce::String& name)
{
    juce::ValueTree patch ("MultiPatch");
    patch.setProperty (nameKey, name, nullptr);

    for (const auto* id : parameterIds)
        captureInto (patch, parameters, id);

    return patch;
}

juce::ValueTree copyPatchWithName (const juce::ValueTree& patch, const juce::String& name)
{
    auto copy = patch.createCopy();
    copy.setProperty (nameKey, name, nullptr);
    return copy;
}

void applySinglePatch (juce::AudioProcessorValueTreeState& parameters, int oscillator, const juce::ValueTree& patch)
{
    for (const auto* suffix : oscillatorKeySuffixes)
    {
        // The target's own key wins, then the lowest-numbered oscillator's,
        // then the bare suffix; the value always goes to the target.
        const auto own = makeOscillatorKey (oscillator, suffix);
        // Applying to oscillator 1 ("osc2_") a patch captured from oscillator 2: "osc2_" + suffix
        // is absent, `findPatchKeyForSuffix` finds "osc3_" + suffix, and that value goes to
        // "osc2_" + suffix. If no key is found, the bare suffix is tried and skipped when absent
        // too.
        const auto key = patch.hasProperty (juce::Identifier (own)) ? own : findPatchKeyForSuffix (patch, suffix);
        applyPropertyIfPresent (parameters, patch, key, own);
    }

    applyPropertyIfPresent (parameters, patch, voiceModelId, voiceModelId);
    applyPropertyIfPresent (parameters, patch, pitchBendRangeId, pitchBendRangeId);
    for (const auto* id : arpParameterIds)
        applyPropertyIfPresent (parameters, patch, id, id);

    // Hits and steps are set one after the other from the patch, so the pair can end up with more
    // hits than steps until this runs.
    clampArpHitsToSteps (parameters);
}

void applyMultiPatch (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& patch)
{
    const auto folder = patchDiagnosticsFolder();

    // The loaded patch is written before any parameter changes, so it shows the input even if
    // applying goes wrong.
    if (patch.isValid())
        writeLoadedPatchFile (folder, patch);

    for (const auto* id : parameterIds)
        applyPropertyIfPresent (parameters, patch, id, id);

    clampArpHitsToSteps (parameters);
    // Written after the clamp, so the listing shows the values the parameters finally hold.
    writePostApplyFile (folder, parameters);
}

void clampArpHitsToSteps (juce::AudioProcessorValueTreeState& parameters)
{
    auto* stepsParameter = parameters.getParameter ("arp_steps");
    // Nothing happens unless both parameters exist and are choice parameters.
    auto* hits = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter ("arp_hits"));
    auto* steps = dynamic_cast<juce::AudioParameterChoice*> (stepsParameter);

    if (hits == nullptr || steps == nullptr)
        return;

    // The comparison is on choice indices, but hits then takes the steps parameter's normalised
    // value rather than its index.
    if (hits->getIndex() > steps->getIndex())
        hits->setValueNotifyingHost (stepsParameter->getValue());
}
