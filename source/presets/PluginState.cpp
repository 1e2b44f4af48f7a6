// The plug-in state: parameters, project tempo and both banks in one XML
// block, saved and restored for the host; and the tempo report for the page.
#include "processor/PluginProcessor.h"

#include "presets/BankList.h"
#include "presets/UntrustedXml.h"

#include <cmath>

namespace
{
const juce::Identifier bankStateType { "BankState" };
const juce::Identifier projectBpmKey { "projectBpm" };
const juce::Identifier parameterValueKey { "value" };
const juce::Identifier parameterIdKey { "id" };

double clampedBpm (double bpm)
{
    return juce::jlimit (1.0, 999.0, bpm);
}

void removeChildrenOfType (juce::ValueTree& tree, const juce::Identifier& type)
{
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).hasType (type))
            tree.removeChild (i, nullptr);
}
} // namespace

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
    const auto xml = parseUntrustedXmlBlock (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType().toString()))
        return;

    const auto restored = juce::ValueTree::fromXml (*xml);

    if (restored.hasProperty (projectBpmKey))
    {
        const auto bpm = static_cast<double> (restored[projectBpmKey]);
        if (! std::isnan (bpm))
            projectBpm.store (clampedBpm (bpm));
    }

    // Stored back under the tree's own type whatever the case of the saved
    // root, without the banks (they go to the slots), and with every
    // parameter value that is not a number replaced by the current one.
    juce::ValueTree newState (parameters.state.getType());
    newState.copyPropertiesAndChildrenFrom (restored, nullptr);
    removeChildrenOfType (newState, bankStateType);

    for (auto child : newState)
    {
        if (! child.hasProperty (parameterValueKey) || ! std::isnan (static_cast<double> (child[parameterValueKey])))
            continue;

        if (auto* parameter = parameters.getParameter (child[parameterIdKey].toString()))
            child.setProperty (parameterValueKey, parameter->convertFrom0to1 (parameter->getValue()), nullptr);
        else
            child.removeProperty (parameterValueKey, nullptr);
    }

    parameters.replaceState (newState);

    const auto bankState = restored.getChildWithName (bankStateType);
    if (bankState.isValid())
        restoreBankState (bankState);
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
