// The processor's two banks of 64 slots: start-up contents, clearing,
// storing the current sound and the slot listings for the page.
#include "processor/PluginProcessor.h"

#include "presets/BankList.h"
#include "presets/Patches.h"
#include "presets/SlotLimits.h"

namespace
{
// The first half gets numbered copies of one patch captured from the current
// parameters (capturing is slow; every slot still owns its own tree).
void fillDefaultBank (BankSlots& slots, const juce::String& namePrefix, const juce::Identifier& emptyType,
                      const juce::ValueTree& defaultPatch)
{
    for (int i = 0; i < numBankSlots; ++i)
    {
        auto& slot = slots[(size_t) i];

        // The first 32 slots get names "prefix 1" to "prefix 32". The rest are emptied. Type,
        // description and author are left as they were.
        if (i < numBankSlots / 2)
        {
            slot.name = namePrefix + juce::String (i + 1);
            slot.patch = copyPatchWithName (defaultPatch, slot.name);
            slot.isDefault = true;
        }
        else
        {
            slot.name = {};
            // A fresh, empty tree of the bank's patch type, not shared with any other slot.
            slot.patch = juce::ValueTree (emptyType);
            slot.isDefault = false;
        }
    }
}

void clearBank (BankSlots& slots, const juce::String& unusedName, const juce::Identifier& emptyType)
{
    for (auto& slot : slots)
    {
        // Each slot gets the bank's marker name, not an empty one. A later store with an empty
        // name therefore keeps the marker and does not number the slot.
        slot.name = unusedName;
        slot.type = {};
        slot.description = {};
        slot.author = {};
        slot.patch = juce::ValueTree (emptyType);
        slot.isDefault = false;
    }
}

// Empty texts keep the slot's own; a slot still without a name gets a
// numbered one, which the captured patch carries as well. Texts from the page
// or a native caller are cut to the slot limit.
void storeIntoSlot (BankSlot& slot, int number, const juce::String& generatedPrefix, const juce::String& name,
                    const juce::String& type, const juce::String& description, const juce::String& author,
                    const std::function<juce::ValueTree (const juce::String&)>& capture)
{
    // The pointer pairs let one loop handle the four texts. For example, storing with an empty
    // name into a slot named "Bass" keeps "Bass".
    for (auto [field, text] : { std::pair { &slot.name, &name }, std::pair { &slot.type, &type },
                                std::pair { &slot.description, &description }, std::pair { &slot.author, &author } })
        if (text->isNotEmpty())
            *field = capSlotText (*text);

    // Only an empty name is replaced. After initialiseDefaultBanks, storing a single patch to slot
    // 40 (index 39, empty name) names it "user patch 40".
    if (slot.name.isEmpty())
        slot.name = generatedPrefix + juce::String (number);

    // The capture runs while the caller still holds bankLock, so no other call sees the new texts
    // with the old patch.
    slot.patch = capture (slot.name);
    slot.isDefault = false;
}

juce::var describeSlots (const BankSlots& slots)
{
    juce::Array<juce::var> list;
    list.ensureStorageAllocated (numBankSlots);

    for (int i = 0; i < numBankSlots; ++i)
    {
        const auto& slot = slots[(size_t) i];
        // Wrapping the object in a var below hands it to the var's reference count, so nothing
        // here deletes it.
        auto* metadata = new juce::DynamicObject();
        metadata->setProperty ("index", i);
        metadata->setProperty ("name", slot.name);
        metadata->setProperty ("type", slot.type);
        metadata->setProperty ("description", slot.description);
        metadata->setProperty ("author", slot.author);
        metadata->setProperty ("isDefault", slot.isDefault);
        list.add (juce::var (metadata));
    }

    return list;
}

BankSlot copySlot (const BankSlot& slot)
{
    // Copying a BankSlot shares its ValueTree. createCopy gives the caller a tree of its own, so
    // later edits neither reach the bank nor race with it.
    auto copy = slot;
    copy.patch = slot.patch.createCopy();
    return copy;
}

int clampSlot (int slot)
{
    // Out-of-range numbers clamp instead of failing: -3 becomes 0, and 100 becomes 63.
    return juce::jlimit (0, numBankSlots - 1, slot);
}
} // namespace

void KorvelleAudioProcessor::initialiseDefaultBanks()
{
    // The lock covers the slow captures too, so no reader sees a half-filled bank.
    const juce::ScopedLock lock (bankLock);

    fillDefaultBank (singleBankSlots, "default osc patch ", bankPatchTypes::single,
                     captureSinglePatch (parameters, 0, {}));
    fillDefaultBank (multiBankSlots, "default multi patch ", bankPatchTypes::multi, captureMultiPatch (parameters, {}));
}

void KorvelleAudioProcessor::clearBanks()
{
    const juce::ScopedLock lock (bankLock);
    clearBank (singleBankSlots, "-unused single slot-", bankPatchTypes::single);
    clearBank (multiBankSlots, "-unused multi slot-", bankPatchTypes::multi);
}

void KorvelleAudioProcessor::storeSinglePatch (int oscillator, int slot, const juce::String& name,
                                               const juce::String& type, const juce::String& description,
                                               const juce::String& author)
{
    // The slot number is clamped before the lock is taken. The 1-based number given for naming
    // follows from the clamped index.
    const auto s = clampSlot (slot);
    const juce::ScopedLock lock (bankLock);
    storeIntoSlot (singleBankSlots[(size_t) s], s + 1, "user patch ", name, type, description, author,
                   [this, oscillator] (const juce::String& patchName)
                   { return captureSinglePatch (parameters, oscillator, patchName); });
}

void KorvelleAudioProcessor::storeMultiPatch (int slot, const juce::String& name, const juce::String& type,
                                              const juce::String& description, const juce::String& author)
{
    const auto s = clampSlot (slot);
    const juce::ScopedLock lock (bankLock);
    storeIntoSlot (multiBankSlots[(size_t) s], s + 1, "user multi patch ", name, type, description, author,
                   [this] (const juce::String& patchName) { return captureMultiPatch (parameters, patchName); });
}

juce::var KorvelleAudioProcessor::getSingleBankSlotInfo()
{
    const juce::ScopedLock lock (bankLock);
    // The listing is built under the lock, so the page gets one consistent snapshot of all 64
    // slots.
    return describeSlots (singleBankSlots);
}

juce::var KorvelleAudioProcessor::getMultiBankSlotInfo()
{
    const juce::ScopedLock lock (bankLock);
    return describeSlots (multiBankSlots);
}

BankSlot KorvelleAudioProcessor::copySingleBankSlot (int slot) const
{
    const juce::ScopedLock lock (bankLock);
    // The copy is made under the lock, and the patch is deep-copied before the lock is released.
    return copySlot (singleBankSlots[(size_t) clampSlot (slot)]);
}

BankSlot KorvelleAudioProcessor::copyMultiBankSlot (int slot) const
{
    const juce::ScopedLock lock (bankLock);
    return copySlot (multiBankSlots[(size_t) clampSlot (slot)]);
}
