// A state and a bank file as the program wrote them before their reader
// changed (tests/data/golden-*): each reads back into exactly the same state,
// bank file and slots, so no file a user or host kept is lost or altered.
#include <gtest/gtest.h>

#include "PresetTestSupport.h"
#include "processor/PluginProcessor.h"

namespace
{
juce::File goldenFile (const char* name)
{
    return juce::File (KORVELLE_TEST_DATA_DIR).getChildFile (name);
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// The texts the golden slots were stored with: every character JUCE escapes,
// line breaks and a tab, and characters of two, three and four UTF-8 bytes.
const juce::String goldenName = juce::String::fromUTF8 ("Keys \"&<'>\" caf\xc3\xa9");
const juce::String goldenDescription = juce::String::fromUTF8 ("two\r\nlines\tand \xe9\x9f\xb3 \xf0\x9f\x8e\xb9");
} // namespace

TEST (GoldenFiles, SavedStatesReadBackIntoTheSameState)
{
    const auto file = goldenFile ("golden-state.xml");
    ASSERT_TRUE (file.existsAsFile());
    const auto block = blockOfText (file.loadFileAsString());

    KorvelleAudioProcessor processor;
    processor.clearBanks();
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (stateOf (processor), block);
    EXPECT_TRUE (processor.singleBankSlots[0].isDefault);
    EXPECT_EQ (processor.multiBankSlots[5].name, goldenName);
    EXPECT_EQ (processor.multiBankSlots[5].description, goldenDescription);
    EXPECT_EQ (processor.projectBpm.load(), 87.5);
    EXPECT_FLOAT_EQ (valueOf (processor.parameters, "osc2_pan"), 0.25f);
}

TEST (GoldenFiles, SavedBankFilesReadBackIntoTheSameFile)
{
    ScratchFolder scratch;

    const auto file = goldenFile ("golden-bank.korbank");
    ASSERT_TRUE (file.existsAsFile());

    KorvelleAudioProcessor processor;
    processor.clearBanks();
    ASSERT_EQ (processor.loadBankFromFile (file), "");

    const auto again = scratch.file ("again.korbank");
    ASSERT_EQ (processor.saveBankToFile (again), "");
    EXPECT_EQ (bytesOf (again), bytesOf (file));
    EXPECT_TRUE (processor.singleBankSlots[0].isDefault);
    EXPECT_EQ (processor.multiBankSlots[5].name, goldenName);
    EXPECT_EQ (processor.multiBankSlots[5].description, goldenDescription);
    EXPECT_EQ (processor.singleBankSlots[40].name, "Bass");
}
