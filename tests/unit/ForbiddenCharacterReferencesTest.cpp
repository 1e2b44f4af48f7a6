// References to characters XML cannot carry, which earlier versions wrote and
// read, are dropped before parsing; everything else stays byte for byte.
#include <gtest/gtest.h>

#include "PresetTestSupport.h"
#include "presets/ForbiddenCharacterReferences.h"
#include "processor/PluginProcessor.h"

TEST (ForbiddenCharacterReferences, OnlyReferencesToCharactersXmlCannotCarryAreDropped)
{
    const std::vector<std::pair<std::string, std::string>> cases {
        // text, what is parsed ("" = the text as it is)
        { "<a n=\"x&#1;y\"/>", "<a n=\"xy\"/>" },
        { "<a n=\"&#x1F;&#X1f;&#0;&#31;\"/>", "<a n=\"&#X1f;\"/>" }, // "&#X" is no reference: expat refuses it
        { "<a n=\"&#xD800;&#xFFFE;&#xffff;&#x110000;&#99999999999;\"/>", "<a n=\"&#99999999999;\"/>" },
        { "&#1;<a/>&#x2;", "<a/>" },
        { "<a n=\"&#9;&#10;&#13;&#32;&#x85;&#xFFFD;&#x10FFFF;&amp;&lt;\"/>", "" },
        { "<a n=\"&#1\"/>", "" },      // cut off: expat refuses it
        { "<a n=\"&#;&#x;&\"/>", "" }, // malformed: the same
        { "<a n=\"x\"/>&#x1", "" },
    };

    for (const auto& [text, parsed] : cases)
        EXPECT_EQ (withoutForbiddenCharacterReferences (text.data(), text.size()), parsed) << text;
}

TEST (ForbiddenCharacterReferences, ABankFileOfAnEarlierVersionLoadsWithoutThem)
{
    ScratchFolder scratch;
    const auto file = scratch.file ("earlier.korbank");
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KorvelleBank><SingleBank>"
                                       "<SinglePatch name=\"Lead&#1;&#27;[1m\" index=\"3\"/></SingleBank></KorvelleBank>\n"));
    KorvelleAudioProcessor processor;
    EXPECT_EQ (processor.loadBankFromFile (file), "");
    EXPECT_EQ (processor.singleBankSlots[3].name, "Lead[1m");
}
