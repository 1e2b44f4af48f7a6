// Writing and reading bank lists.
#include "presets/BankList.h"

#include "presets/SlotLimits.h"

#include <cmath>
#include <optional>

namespace
{
// The properties of a tree that a slot reads, found in one pass.
struct SlotProperties
{
    // Each field points into the tree's own property set and is null when the property is absent.
    // The pointers are only good while that tree lives and keeps its properties unchanged.
    const juce::var* name = nullptr;
    const juce::var* type = nullptr;
    const juce::var* description = nullptr;
    const juce::var* author = nullptr;
    const juce::var* isDefault = nullptr;
    const juce::var* index = nullptr;
};

SlotProperties slotPropertiesOf (const juce::ValueTree& tree)
{
    SlotProperties found;
    for (const auto& property : tree.getProperties())
    {
        const auto& key = property.name;
        // Keys outside the six slot keys map to no place and are ignored, so one pass over the
        // properties replaces six lookups.
        auto** place = key == slotKeys::name          ? &found.name
                       : key == slotKeys::type        ? &found.type
                       : key == slotKeys::description ? &found.description
                       : key == slotKeys::author      ? &found.author
                       : key == slotKeys::isDefault   ? &found.isDefault
                       : key == slotKeys::index       ? &found.index
                                                      : nullptr;
        if (place != nullptr)
            *place = &property.value;
    }
    return found;
}

// The slot an entry names (its "index", when it has one). Texts are read like
// a C integer (leading sign and digits), saturating so that long digit strings
// cannot wrap into range.
std::optional<int> slotIndexOf (const juce::var* indexValue, int position)
{
    // An entry without "index" goes to the slot at its position in the list.
    if (indexValue == nullptr)
        return position;

    const auto& value = *indexValue;
    double index = 0.0;

    if (value.isString())
    {
        // Like atoi, a text with no digits reads as 0. "abc" names slot 0, " +12x" names slot 12,
        // and "-0" becomes -0.0, which passes the range check as slot 0.
        auto text = value.toString().trimStart();
        const bool negative = text.startsWithChar ('-');
        if (negative || text.startsWithChar ('+'))
            text = text.substring (1);

        for (auto c : text)
        {
            if (c < '0' || c > '9')
                break;
            // The 1.0e6 cap keeps a digit string such as "99999999999" out of range instead of
            // letting it wrap, so it is rejected below.
            index = juce::jmin (index * 10.0 + (c - '0'), 1.0e6);
        }

        if (negative)
            index = -index;
    }
    else
    {
        index = static_cast<double> (value);
    }

    // NaN is tested on its own because every comparison with it is false. Infinities fail the
    // range test, and 64 and above are skipped.
    if (std::isnan (index) || index < 0.0 || index >= numBankSlots)
        return std::nullopt;

    // Truncation toward zero, so 63.9 names slot 63.
    return static_cast<int> (index);
}

// A slot text as the patch keeps it (already cut to the slot limit), or the
// fallback when the entry brings none.
juce::String textOr (const juce::var* keptText, const juce::String& fallback)
{
    return keptText != nullptr ? keptText->toString() : fallback;
}
} // namespace

juce::ValueTree makeBankEntry (const BankSlot& slot, int index)
{
    // A deep copy, so setting the slot properties below never changes the slot's own patch.
    auto entry = slot.patch.createCopy();
    if (! entry.isValid())
        return entry;

    entry.setProperty (slotKeys::name, slot.name, nullptr);
    entry.setProperty (slotKeys::type, slot.type, nullptr);
    entry.setProperty (slotKeys::description, slot.description, nullptr);
    entry.setProperty (slotKeys::author, slot.author, nullptr);
    entry.setProperty (slotKeys::isDefault, slot.isDefault, nullptr);
    // The index is written because makeBankList leaves out invalid entries, and the following
    // entries' positions then no longer match their slots.
    entry.setProperty (slotKeys::index, index, nullptr);
    return entry;
}

juce::ValueTree makeBankList (const BankSlots& slots, const juce::Identifier& listType)
{
    juce::ValueTree list (listType);

    for (int i = 0; i < numBankSlots; ++i)
    {
        auto entry = makeBankEntry (slots[(size_t) i], i);
        if (entry.isValid())
            list.appendChild (entry, nullptr);
    }

    return list;
}

void readBankList (const juce::ValueTree& list, BankSlots& slots, const juce::String& defaultType,
                   const juce::Identifier& patchType)
{
    // Children past the 64th are ignored, even when their index names a slot that no earlier child
    // filled.
    const int count = juce::jmin (list.getNumChildren(), numBankSlots);
    PlainPatchValueJudge judge;

    for (int i = 0; i < count; ++i)
    {
        const auto entry = list.getChild (i);
        const auto read = slotPropertiesOf (entry);
        const auto index = slotIndexOf (read.index, i);
        if (! index.has_value())
            continue;

        // A later child naming the same slot overwrites what an earlier one stored there.
        auto& slot = slots[(size_t) *index];
        slot.patch = boundedPatchOf (entry, patchType, judge);

        // ValueTree equality means the same shared tree. When the bounded patch is the entry
        // itself, the first pass's pointers still hold. Otherwise the texts are read again from
        // the bounded copy, which keeps only the cut texts.
        const auto kept = slot.patch == entry ? read : slotPropertiesOf (slot.patch);
        slot.name = textOr (kept.name, {});
        slot.type = textOr (kept.type, defaultType);
        slot.description = textOr (kept.description, {});
        slot.author = textOr (kept.author, {});
        // isDefault comes from the entry as read, not from the bounded patch. An absent property
        // gives false.
        slot.isDefault = read.isDefault != nullptr && static_cast<bool> (*read.isDefault);
    }
}

juce::ValueTree makeBanksTree (const juce::Identifier& rootType, const BankSlots& singleSlots,
                               const BankSlots& multiSlots)
{
    juce::ValueTree root (rootType);
    root.appendChild (makeBankList (singleSlots, bankListTypes::single), nullptr);
    root.appendChild (makeBankList (multiSlots, bankListTypes::multi), nullptr);
    return root;
}

void readBanksTree (const juce::ValueTree& tree, BankSlots& singleSlots, BankSlots& multiSlots)
{
    // getChildWithName finds the first child of that type; a later list of the same type is never
    // read.
    const auto singleList = tree.getChildWithName (bankListTypes::single);
    if (singleList.isValid())
        readBankList (singleList, singleSlots, defaultSingleEntryType, bankPatchTypes::single);

    const auto multiList = tree.getChildWithName (bankListTypes::multi);
    if (multiList.isValid())
        readBankList (multiList, multiSlots, defaultMultiEntryType, bankPatchTypes::multi);
}
