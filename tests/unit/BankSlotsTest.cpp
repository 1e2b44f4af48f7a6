// The processor's two banks: start-up contents, clearing, storing and listings.
#include <gtest/gtest.h>

#include "PresetTestSupport.h"
#include "processor/PluginProcessor.h"

// Tests the processor's two 64-slot banks. After construction slots 0 to 31 of each bank hold
// default patches named with a 1-based number, and slots 32 to 63 are empty. clearBanks marks
// every slot unused with an empty patch. storeSinglePatch and storeMultiPatch fill slots under
// naming and clamping rules. The slot-info listings describe all 64 slots in a fixed key order.
// Each test starts from a fresh processor.
class BankSlots : public ::testing::Test
{
protected:
    KorvelleAudioProcessor processor;
};

TEST_F (BankSlots, ConstructionFillsHalfOfEachBankWithDefaults)
{
    // Pairs a bank with the name prefix, patch type and number of properties its default patches
    // should have.
    struct Bank { const std::array<BankSlot, numBankSlots>& slots; const char* prefix; const char* type; int keys; };

    // A single default patch holds 51 properties and a multi default patch 274.
    for (const auto& bank : { Bank { processor.singleBankSlots, "default osc patch ", "SinglePatch", 51 },
                              Bank { processor.multiBankSlots, "default multi patch ", "MultiPatch", 274 } })
    {
        for (int i = 0; i < numBankSlots; ++i)
        {
            const auto& slot = bank.slots[(size_t) i];
            SCOPED_TRACE (juce::String (bank.type) + " slot " + juce::String (i));
            EXPECT_TRUE (slot.type.isEmpty() && slot.description.isEmpty() && slot.author.isEmpty());
            EXPECT_EQ (slot.patch.getType().toString(), bank.type);

            // Slot 0 is named "... 1" and slot 31 "... 32"; slots 32 and up have no name and an
            // empty patch.
            if (i < 32)
            {
                EXPECT_EQ (slot.name, bank.prefix + juce::String (i + 1));
                EXPECT_TRUE (slot.isDefault);
                EXPECT_EQ (slot.patch["name"].toString(), slot.name);
                EXPECT_EQ (slot.patch.getNumProperties(), bank.keys);
            }
            else
            {
                EXPECT_TRUE (slot.name.isEmpty());
                EXPECT_FALSE (slot.isDefault);
                EXPECT_EQ (slot.patch.getNumProperties(), 0);
            }
        }
    }

    // Default patches hold the parameters' defaults.
    EXPECT_DOUBLE_EQ (static_cast<double> (processor.singleBankSlots[0].patch["osc1_wave_pulse"]), 1.0);
    EXPECT_DOUBLE_EQ (static_cast<double> (processor.multiBankSlots[31].patch["osc1_pan"]), 0.5);
}

TEST_F (BankSlots, ClearBanksMarksEverySlotUnused)
{
    // Storing a slot first shows that clearBanks also erases stored patches.
    processor.storeMultiPatch (4, "n", "t", "d", "a");
    processor.clearBanks();

    for (const auto* bank : { &processor.singleBankSlots, &processor.multiBankSlots })
    {
        // The unused name depends on which bank is being checked.
        const bool single = bank == &processor.singleBankSlots;
        for (const auto& slot : *bank)
        {
            EXPECT_EQ (slot.name, single ? "-unused single slot-" : "-unused multi slot-");
            EXPECT_TRUE (slot.type.isEmpty() && slot.description.isEmpty() && slot.author.isEmpty());
            EXPECT_EQ (slot.patch.getType().toString(), single ? "SinglePatch" : "MultiPatch");
            EXPECT_EQ (slot.patch.getNumProperties(), 0);
            EXPECT_FALSE (slot.isDefault);
        }
    }
}

TEST_F (BankSlots, StoreNamingRules)
{
    // An empty slot gets a numbered name, which the patch carries too.
    processor.storeSinglePatch (1, 40, "", "", "", "");
    // Slot 40 had no name, so it takes the 1-based "user patch 41".
    EXPECT_EQ (processor.singleBankSlots[40].name, "user patch 41");
    EXPECT_EQ (processor.singleBankSlots[40].patch["name"].toString(), "user patch 41");
    // The patch was taken from oscillator index 1, so it holds the osc2 parameters.
    EXPECT_TRUE (processor.singleBankSlots[40].patch.hasProperty ("osc2_pw"));

    // A default slot keeps its name but is no longer a default.
    processor.storeSinglePatch (0, 3, "", "", "", "");
    EXPECT_EQ (processor.singleBankSlots[3].name, "default osc patch 4");
    EXPECT_FALSE (processor.singleBankSlots[3].isDefault);

    // Empty texts keep the slot's own; slot numbers clamp into range.
    processor.storeMultiPatch (-5, "Brass", "brass", "warm", "me");
    // A second store with empty texts must not blank out the texts the first one gave.
    processor.storeMultiPatch (-5, "", "", "", "");
    const auto& first = processor.multiBankSlots[0];
    EXPECT_EQ (first.name, "Brass");
    EXPECT_EQ (first.type, "brass");
    EXPECT_EQ (first.description, "warm");
    EXPECT_EQ (first.author, "me");
    EXPECT_EQ (first.patch["name"].toString(), "Brass");

    // Slot 99 clamps to 63, which gets the numbered name and a full multi patch.
    processor.storeMultiPatch (99, "", "", "", "");
    EXPECT_EQ (processor.multiBankSlots[63].name, "user multi patch 64");
    EXPECT_EQ (processor.multiBankSlots[63].patch.getNumProperties(), 274);

    processor.clearBanks();
    processor.storeSinglePatch (0, 7, "", "", "", "");
    // After clearBanks the slot's name is the unused text, not empty, so storing keeps that name
    // instead of numbering it.
    EXPECT_EQ (processor.singleBankSlots[7].name, "-unused single slot-");
}

TEST_F (BankSlots, ListingsDescribeAllSixtyFourSlots)
{
    processor.storeMultiPatch (2, "Pad", "pad", "soft", "someone");

    for (const auto& listing : { processor.getSingleBankSlotInfo(), processor.getMultiBankSlotInfo() })
    {
        ASSERT_TRUE (listing.isArray());
        ASSERT_EQ (listing.size(), 64);
        for (int i = 0; i < 64; ++i)
        {
            const auto* object = listing[i].getDynamicObject();
            ASSERT_NE (object, nullptr);
            juce::StringArray keys;
            for (const auto& property : object->getProperties())
                keys.add (property.name.toString());
            // Every entry has exactly these six keys, in this order.
            EXPECT_EQ (keys, (juce::StringArray { "index", "name", "type", "description", "author", "isDefault" }));
            EXPECT_EQ (static_cast<int> (listing[i]["index"]), i);
        }
    }

    const auto multi = processor.getMultiBankSlotInfo();
    EXPECT_EQ (multi[2]["name"].toString(), "Pad");
    EXPECT_EQ (multi[2]["author"].toString(), "someone");
    // Storing over a default slot clears its default flag, while untouched slot 0 keeps its flag
    // and its empty type.
    EXPECT_FALSE (static_cast<bool> (multi[2]["isDefault"]));
    EXPECT_TRUE (static_cast<bool> (multi[0]["isDefault"]));
    EXPECT_TRUE (multi[0]["type"].toString().isEmpty());
}
