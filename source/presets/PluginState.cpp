// The plug-in state: parameters, project tempo and both banks in one XML
// block, saved and restored for the host; and the tempo report for the page.
#include "processor/PluginProcessor.h"

#include "engine/arpeggiator/ArpSettings.h"
#include "presets/BankList.h"
#include "presets/SlotLimits.h"
#include "presets/UntrustedXmlReader.h"

#include <cmath>
#include <unordered_set>

namespace
{
const juce::Identifier bankStateType { "BankState" };
const juce::Identifier projectBpmKey { "projectBpm" };
const juce::Identifier parameterValueKey { "value" };
const juce::Identifier parameterIdKey { "id" };
const juce::Identifier parameterType { "PARAM" };

double clampedBpm (double bpm)
{
    return juce::jlimit (lowestTempo, highestTempo, bpm);
}

void removeChildrenOfType (juce::ValueTree& tree, const juce::Identifier& type)
{
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).hasType (type))
            tree.removeChild (i, nullptr);
}
} // namespace

// The host cannot be told that a state failed, so the state written must
// always be one that setStateInformation accepts. That holds by construction:
// the parameter tree holds only parameter values (setStateInformation keeps
// nothing else), and every slot is bounded where it is filled (SlotLimits.h),
// which bounds the whole state well below the reader's limits.
void KorvelleAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    removeChildrenOfType (state, bankStateType);
    state.appendChild (createBankStateTree(), nullptr);
    state.setProperty (projectBpmKey, projectBpm.load(), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void KorvelleAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

juce::String KorvelleAudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    const auto reading = readUntrustedXmlBlock (data, sizeInBytes);
    if (! reading.tree.isValid())
        return reading.error;

    // The root's name is compared ignoring case, as states were always read.
    const auto& restored = reading.tree;
    if (! restored.getType().toString().equalsIgnoreCase (parameters.state.getType().toString()))
        return "the root element is not \"" + parameters.state.getType().toString() + "\"";

    if (restored.hasProperty (projectBpmKey))
    {
        const auto bpm = static_cast<double> (restored[projectBpmKey]);
        if (! std::isnan (bpm))
            projectBpm.store (clampedBpm (bpm));
    }

    // Stored back under the tree's own type whatever the case of the saved
    // root, holding only what the parameters read: the first "PARAM" of each
    // parameter with its id and a plain value. So a state can bring no
    // foreign children or texts that the next saved state would carry along
    // on top of the banks, and every state written stays readable. A value
    // that is not a number is replaced by the current one.
    juce::ValueTree newState (parameters.state.getType());
    std::unordered_set<const juce::RangedAudioParameter*> kept;

    for (const auto& child : restored)
    {
        const auto id = child[parameterIdKey].toString();
        auto* parameter = child.hasType (parameterType) ? parameters.getParameter (id) : nullptr;

        if (parameter == nullptr || ! kept.insert (parameter).second)
            continue;

        juce::Array<juce::NamedValueSet::NamedValue> properties;
        properties.ensureStorageAllocated (2);
        properties.add ({ parameterIdKey, juce::var (id) });

        const auto& value = child[parameterValueKey];
        if (std::isnan (static_cast<double> (value)))
            properties.add ({ parameterValueKey, juce::var (parameter->convertFrom0to1 (parameter->getValue())) });
        else if (isPlainPatchValue (value))
            properties.add ({ parameterValueKey, value });

        newState.appendChild (juce::ValueTree (parameterType, juce::NamedValueSet (std::move (properties))), nullptr);
    }

    parameters.replaceState (newState);

    const auto bankState = restored.getChildWithName (bankStateType);
    if (bankState.isValid())
        restoreBankState (bankState);

    return {};
}

juce::ValueTree KorvelleAudioProcessor::createBankStateTree()
{
    const juce::ScopedLock lock (bankLock);
    return makeBanksTree (bankStateType, singleBankSlots, multiBankSlots);
}

void KorvelleAudioProcessor::restoreBankState (const juce::ValueTree& bankState)
{
    const juce::ScopedLock lock (bankLock);
    readBanksTree (bankState, singleBankSlots, multiBankSlots);
}

juce::var KorvelleAudioProcessor::getTempoInfo() const
{
    auto* info = new juce::DynamicObject();
    info->setProperty ("bpm", hostBpm.load (std::memory_order_relaxed));
    info->setProperty ("detected", hostBpmDetected.load (std::memory_order_relaxed));
    info->setProperty ("projectBpm", projectBpm.load());
    return juce::var (info);
}
