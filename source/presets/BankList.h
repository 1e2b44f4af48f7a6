// One bank as a list of entries, the form both the plug-in state and the
// bank file carry, and the rules for reading such a list back into slots.
#pragma once

#include "presets/BankSlot.h"

#include <array>

using BankSlots = std::array<BankSlot, numBankSlots>;

// A deep copy of the slot's patch with the six slot properties set on it;
// invalid when the slot holds no valid tree.
juce::ValueTree makeBankEntry (const BankSlot& slot, int index);

// A list of type listType ("SingleBank" or "MultiBank") with one entry per slot.
juce::ValueTree makeBankList (const BankSlots& slots, const juce::Identifier& listType);

// Reads at most the first 64 children: each goes to the slot its "index"
// names (or its position, when it has none); out-of-range indexes are
// skipped, later children win, slots no child names are left alone. A missing
// "type" becomes defaultType. Texts and patches are bounded as SlotLimits.h
// says; patchType stands in for an entry type too long to keep.
void readBankList (const juce::ValueTree& list, BankSlots& slots, const juce::String& defaultType,
                   const juce::Identifier& patchType);

// A tree of type rootType holding "SingleBank", then "MultiBank".
juce::ValueTree makeBanksTree (const juce::Identifier& rootType, const BankSlots& singleSlots,
                               const BankSlots& multiSlots);

// Reads the first "SingleBank" and the first "MultiBank" child of the tree, when
// present, into their banks; a missing list leaves its bank as it is.
void readBanksTree (const juce::ValueTree& tree, BankSlots& singleSlots, BankSlots& multiSlots);

// The bank lists' names and the type each bank gives an entry without one.
namespace bankListTypes
{
const juce::Identifier single { "SingleBank" };
const juce::Identifier multi { "MultiBank" };
} // namespace bankListTypes

// The patch type of each bank's slots.
namespace bankPatchTypes
{
const juce::Identifier single { "SinglePatch" };
const juce::Identifier multi { "MultiPatch" };
} // namespace bankPatchTypes

inline const juce::String defaultSingleEntryType { "lead" };
inline const juce::String defaultMultiEntryType { "pad" };
