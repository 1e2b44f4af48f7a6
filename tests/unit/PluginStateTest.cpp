// The plug-in state block: layout, round trip into a fresh processor, the
// project tempo, and blocks that must change nothing.
#include <gtest/gtest.h>

#include "PresetTestSupport.h"
#include "processor/PluginProcessor.h"

#include <cstring>

namespace
{
// Parses a state block back into XML; it yields null when the block is not in copyXmlToBinary's
// layout.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
}

// Wraps edited XML in the binary layout that setStateInformation reads, so tests can alter a real
// state and feed it back.
juce::MemoryBlock blockOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

void restore (KorvelleAudioProcessor& processor, const juce::MemoryBlock& block)
{
    // The size is narrowed to int because setStateInformation takes an int; test blocks stay far
    // below that range.
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}
} // namespace

class PluginState : public ::testing::Test
{
protected:
    // The source gets non-default parameters, tempo and a slot in each bank, so later tests can
    // check that each one survives or stays untouched.
    void SetUp() override
    {
        setValue (source.parameters, "osc2_pan", 0.25f);
        setValue (source.parameters, "filter_character", 1.0f);
        source.projectBpm = 87.5;
        // Multi slot 5 gets the name "Keys", description "bright" and author "tester", and single
        // slot 40 gets "Bass"; the tests read these values back.
        source.storeMultiPatch (5, "Keys", "keys", "bright", "tester");
        source.storeSinglePatch (1, 40, "Bass", "", "", "");
    }

    KorvelleAudioProcessor source;
};

TEST_F (PluginState, BlockLayoutHoldsParametersTempoAndOneBankState)
{
    const auto block = stateOf (source);
    const auto* bytes = static_cast<const char*> (block.getData());

    // Layout: the magic "VC2!", then a little-endian 32-bit text length at offset 4, then the
    // UTF-8 text and one zero byte. The 8 header bytes plus the terminator make the length equal
    // to the size minus 9.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    const juce::String text (juce::CharPointer_UTF8 (bytes + 8));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // The XML is written without line breaks, so no CR or LF appears anywhere in the text.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto xml = xmlOf (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Parameters");
    EXPECT_DOUBLE_EQ (xml->getDoubleAttribute ("projectBpm"), 87.5);
    // 273 children, one PARAM per parameter, then exactly one BankState as the last child, at
    // index 273.
    EXPECT_EQ (xml->getNumChildElements(), 273 + 1);
    const auto* bankState = xml->getChildElement (273);
    ASSERT_EQ (bankState->getTagName(), "BankState");
    ASSERT_EQ (bankState->getNumChildElements(), 2);

    const auto* single = bankState->getChildElement (0);
    const auto* multi = bankState->getChildElement (1);
    EXPECT_EQ (single->getTagName(), "SingleBank");
    EXPECT_EQ (multi->getTagName(), "MultiBank");
    // Both banks always write all 64 slots, empty ones included, each carrying its index 0..63 in
    // order.
    ASSERT_EQ (single->getNumChildElements(), 64);
    ASSERT_EQ (multi->getNumChildElements(), 64);

    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (single->getChildElement (i)->getIntAttribute ("index", -1), i);

    // Slot 0 of the single bank is a default entry with isDefault "1" and a type attribute that is
    // present but empty; the "absent" fallback tells the two apart.
    const auto* defaultEntry = single->getChildElement (0);
    EXPECT_EQ (defaultEntry->getTagName(), "SinglePatch");
    EXPECT_EQ (defaultEntry->getStringAttribute ("name"), "default osc patch 1");
    EXPECT_EQ (defaultEntry->getStringAttribute ("isDefault"), "1");
    EXPECT_EQ (defaultEntry->getStringAttribute ("type", "absent"), "");

    // An empty slot carries only the six slot properties, the existing "name" first.
    const auto* emptyEntry = single->getChildElement (33);
    EXPECT_EQ (emptyEntry->getTagName(), "SinglePatch");
    // The attribute order is fixed, because states are compared byte for byte.
    ASSERT_EQ (emptyEntry->getNumAttributes(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (emptyEntry->getAttributeName (i),
                   (juce::StringArray { "name", "type", "description", "author", "isDefault", "index" })[i]);
    EXPECT_EQ (emptyEntry->getStringAttribute ("isDefault"), "0");

    // Slot 5 of the multi bank carries what SetUp stored.
    const auto* stored = multi->getChildElement (5);
    EXPECT_EQ (stored->getStringAttribute ("name"), "Keys");
    EXPECT_EQ (stored->getStringAttribute ("author"), "tester");
}

// Write, restore into a fresh processor and write again must give identical bytes, so any drift in
// attribute order or formatting fails here.
TEST_F (PluginState, RoundTripIntoAFreshProcessorIsByteExact)
{
    const auto first = stateOf (source);

    KorvelleAudioProcessor restored;
    restore (restored, first);
    const auto second = stateOf (restored);
    EXPECT_EQ (first, second);

    EXPECT_FLOAT_EQ (valueOf (restored.parameters, "osc2_pan"), 0.25f);
    EXPECT_FLOAT_EQ (valueOf (restored.parameters, "filter_character"), 1.0f);
    EXPECT_EQ (restored.projectBpm.load(), 87.5);
    EXPECT_EQ (restored.multiBankSlots[5].name, "Keys");
    EXPECT_EQ (restored.multiBankSlots[5].description, "bright");
    EXPECT_EQ (restored.singleBankSlots[40].name, "Bass");
    EXPECT_FALSE (restored.singleBankSlots[40].isDefault);
    // Slot 0 remains a default entry after restore, while slot 40 holds a stored patch.
    EXPECT_TRUE (restored.singleBankSlots[0].isDefault);

    // Restoring again keeps exactly one bank state and one tempo.
    restore (restored, second);
    const auto xml = xmlOf (stateOf (restored));
    // 274 = 273 parameters + 1 BankState: restoring over a processor that already holds a bank
    // state replaces it rather than appending a second one.
    EXPECT_EQ (xml->getNumChildElements(), 274);
    int bankStates = 0;
    for (auto* child : xml->getChildIterator())
        bankStates += child->hasTagName ("BankState") ? 1 : 0;
    EXPECT_EQ (bankStates, 1);
}

// Tempo text is clamped into 1..999, so "0.5", "-7" and non-numeric "abc" give 1, while "inf" and
// the overflowing "1e400" give 999. Only "nan" leaves the previous tempo of 61.
TEST_F (PluginState, ProjectTempoIsClampedAndNeverNotANumber)
{
    struct TempoCase { const char* text; double expected; };
    const TempoCase cases[] { { "0.5", 1.0 },  { "2000", 999.0 }, { "abc", 1.0 }, { "140.25", 140.25 },
                              { "-7", 1.0 },   { "inf", 999.0 },  { "1e400", 999.0 }, { "nan", 61.0 } };

    for (const auto& c : cases)
    {
        // A fresh processor per case with the tempo preset to 61, so a tempo that was not replaced
        // shows up as 61.
        KorvelleAudioProcessor processor;
        processor.projectBpm = 61.0;
        auto xml = xmlOf (stateOf (source));
        xml->setAttribute ("projectBpm", c.text);
        restore (processor, blockOf (*xml));
        EXPECT_EQ (processor.projectBpm.load(), c.expected) << c.text;
    }

    KorvelleAudioProcessor processor;
    processor.projectBpm = 61.0;
    auto xml = xmlOf (stateOf (source));
    // With the attribute missing, the tempo keeps its 61 while the parameters are still restored.
    xml->removeAttribute ("projectBpm");
    restore (processor, blockOf (*xml));
    EXPECT_EQ (processor.projectBpm.load(), 61.0);
    EXPECT_FLOAT_EQ (valueOf (processor.parameters, "osc2_pan"), 0.25f);
}

TEST_F (PluginState, RootTagInAnotherCaseIsStoredBackAsParameters)
{
    auto xml = xmlOf (stateOf (source));
    // The root tag is matched without regard to case, yet both the stored tree and the next block
    // written use "Parameters".
    xml->setTagName ("parameters");

    KorvelleAudioProcessor processor;
    restore (processor, blockOf (*xml));
    EXPECT_FLOAT_EQ (valueOf (processor.parameters, "osc2_pan"), 0.25f);
    EXPECT_EQ (processor.parameters.state.getType().toString(), "Parameters");
    EXPECT_EQ (xmlOf (stateOf (processor))->getTagName(), "Parameters");
}

TEST_F (PluginState, ParameterValueThatIsNotANumberKeepsTheCurrentValue)
{
    auto xml = xmlOf (stateOf (source));
    // Only osc2_pan's value is made NaN; restore skips it and keeps the processor's 0.75, while
    // other parameters from the same block still load.
    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == "osc2_pan")
            param->setAttribute ("value", "nan");

    KorvelleAudioProcessor processor;
    setValue (processor.parameters, "osc2_pan", 0.75f);
    restore (processor, blockOf (*xml));
    EXPECT_FLOAT_EQ (valueOf (processor.parameters, "osc2_pan"), 0.75f);
    EXPECT_FLOAT_EQ (valueOf (processor.parameters, "filter_character"), 1.0f);
}

// A restored state keeps only what the parameters read, so the next state
// written carries nothing foreign along: the first "PARAM" of each known
// parameter, with a plain value.
TEST_F (PluginState, RestoredStateKeepsOnlyTheFirstPlainValueOfEachParameter)
{
    auto xml = xmlOf (stateOf (source));
    xml->createNewChildElement ("Foreign")->setAttribute ("note", "kept nowhere");
    auto* unknown = xml->createNewChildElement ("PARAM");
    unknown->setAttribute ("id", "no_such_parameter");
    unknown->setAttribute ("value", 1.0);
    // A second PARAM for osc2_pan follows the real one; only the first counts, so osc2_pan stays
    // at 0.25.
    auto* second = xml->createNewChildElement ("PARAM");
    second->setAttribute ("id", "osc2_pan");
    second->setAttribute ("value", 1.0);

    KorvelleAudioProcessor processor;
    restore (processor, blockOf (*xml));
    EXPECT_FLOAT_EQ (valueOf (processor.parameters, "osc2_pan"), 0.25f);

    const auto& state = processor.parameters.state;
    EXPECT_FALSE (state.getChildWithName ("Foreign").isValid());
    EXPECT_FALSE (state.getChildWithProperty ("id", "no_such_parameter").isValid());
    int osc2PanEntries = 0;
    // Each child left in the state tree must be a PARAM, and osc2_pan must appear only once.
    for (const auto& child : state)
    {
        EXPECT_TRUE (child.hasType ("PARAM")) << child.getType().toString();
        osc2PanEntries += child["id"] == juce::var ("osc2_pan") ? 1 : 0;
    }
    EXPECT_EQ (osc2PanEntries, 1);
}

TEST_F (PluginState, BankStateWithoutMultiBankKeepsTheMultiSlots)
{
    auto xml = xmlOf (stateOf (source));
    auto* bankState = xml->getChildByName ("BankState");
    // Without its MultiBank, the BankState still restores the single bank, and the multi slots
    // keep what the processor held before.
    bankState->removeChildElement (bankState->getChildByName ("MultiBank"), true);

    KorvelleAudioProcessor processor;
    processor.storeMultiPatch (5, "Mine", "", "", "");
    restore (processor, blockOf (*xml));
    EXPECT_EQ (processor.multiBankSlots[5].name, "Mine");
    EXPECT_EQ (processor.singleBankSlots[40].name, "Bass");
}

TEST_F (PluginState, BadBlocksChangeNothing)
{
    auto wrongRoot = xmlOf (stateOf (source));
    wrongRoot->setTagName ("Params");
    // The header is corrupted three ways: the first magic byte, the length zeroed, and the
    // length's most significant byte (offset 7 in little-endian order) set to 0x80, which makes it
    // negative as an int.
    auto wrongMagic = stateOf (source);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    auto zeroLength = stateOf (source);
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    auto topBitLength = stateOf (source);
    static_cast<unsigned char*> (topBitLength.getData())[7] = 0x80;

    // 100000 nested opening tags.
    const auto deep = juce::String::repeatedString ("<Parameters>", 100000);

    // Blocks that are too short, headers that are wrong, text that is not XML, a wrong root tag, a
    // DOCTYPE with a self-referencing entity, and excessive nesting.
    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "empty", juce::MemoryBlock() },
        { "eight bytes", juce::MemoryBlock (stateOf (source).getData(), 8) },
        { "wrong magic", wrongMagic },
        { "zero length", zeroLength },
        { "length with top bit", topBitLength },
        { "not xml", blockOfText ("this is not xml at all") },
        { "wrong root", blockOf (*wrongRoot) },
        { "document type with entities",
          blockOfText ("<?xml version=\"1.0\"?><!DOCTYPE Parameters [<!ENTITY a \"&a;&a;\">]>"
                       "<Parameters projectBpm=\"&a;\"/>") },
        { "nested too deeply", blockOfText (deep) },
    };

    // The processor holds a non-default tempo, a parameter value and a single slot, so a partial
    // restore would show up in the comparison.
    KorvelleAudioProcessor processor;
    processor.projectBpm = 99.0;
    setValue (processor.parameters, "reverb_mix", 0.9f);
    processor.storeSinglePatch (2, 9, "Keep", "lead", "", "");
    const auto before = stateOf (processor);

    // The blocks run in turn on the same processor, and each result is compared with the one
    // snapshot taken before.
    for (const auto& [label, block] : cases)
    {
        restore (processor, block);
        EXPECT_EQ (stateOf (processor), before) << label;
    }
}

TEST (TempoInfo, ReportsHostAndProjectTempo)
{
    KorvelleAudioProcessor processor;
    processor.hostBpm = 133.0;
    processor.hostBpmDetected = true;
    processor.projectBpm = 90.0;

    // getTempoInfo returns an object with exactly the keys bpm, detected and projectBpm, in that
    // order. They are filled from hostBpm, hostBpmDetected and projectBpm.
    const auto info = processor.getTempoInfo();
    const auto* object = info.getDynamicObject();
    ASSERT_NE (object, nullptr);
    juce::StringArray keys;
    for (const auto& property : object->getProperties())
        keys.add (property.name.toString());
    EXPECT_EQ (keys, (juce::StringArray { "bpm", "detected", "projectBpm" }));
    EXPECT_EQ (static_cast<double> (info["bpm"]), 133.0);
    EXPECT_TRUE (static_cast<bool> (info["detected"]));
    EXPECT_EQ (static_cast<double> (info["projectBpm"]), 90.0);
}
