// The limits on what banks and states may hold: the largest bank the slots
// can hold comes back whole through a state and a bank file, hostile
// documents are decided quickly, and a bank file that is not a regular file
// never blocks the load.
#include <gtest/gtest.h>

#include "PresetTestSupport.h"
#include "presets/BankList.h"
#include "presets/SlotLimits.h"
#include "presets/UntrustedXmlReader.h"
#include "processor/PluginProcessor.h"

#include <chrono>
#include <string>
#include <tuple>

namespace
{
// Far more time than any case needs on one loaded core; it only has to tell
// a bounded load from the minutes an unbounded one takes.
constexpr double generousSeconds = 5.0;

// What any hostile document may take, on either route.
constexpr double hostileDocumentSeconds = 1.0;

// A text of the given length whose characters XML writes in the longest
// forms: as character references up to "&#1114111;" and as "&quot;".
juce::String worstCaseText (int length, juce::juce_wchar first)
{
    // The caller picks the first character, so each property gets a different text. The rest cycle
    // through these six by position: index 1 takes the quote, index 2 takes 0xE9, and index 6
    // comes back to 0x10FFFF.
    const juce::juce_wchar cycle[] { 0x10FFFF, '"', 0xE9, '&', '<', 0x9F };
    juce::String text;
    // A code point takes at most four bytes in UTF-8, so reserving four per character lets the
    // appends below run without growing the buffer.
    text.preallocateBytes (static_cast<size_t> (length) * 4);
    text += juce::String::charToString (first);
    for (int i = 1; i < length; ++i)
        text += juce::String::charToString (cycle[i % 6]);
    return text;
}

juce::String padded (const juce::String& start, int length, char fill)
{
    // Fills up to the given length in characters, so padded ("Entry", 10, 'T') gives "EntryTTTTT".
    return start + juce::String::repeatedString (juce::String::charToString (fill), length - start.length());
}

// A bank as large as the reader lets a slot be, and a little larger: every
// text one character over the cap, an element type and every property name at
// the key limit, and as many plain values of full length as an entry can bring.
juce::String largestBankText()
{
    // This root matches the one the bank-file route gets from withRoot in the hostile cases.
    juce::ValueTree root ("KorvelleBank");

    // Both lists get numBankSlots entries, so the multi bank is as full as the single bank.
    for (const auto* listType : { "SingleBank", "MultiBank" })
    {
        juce::ValueTree list (listType);

        for (int i = 0; i < numBankSlots; ++i)
        {
            // The element type is padded to the key limit, so the patch type is also checked at
            // full length when it comes back.
            juce::ValueTree entry (padded ("Entry", maxPatchKeyBytes, 'T'));
            int letter = 0;
            // The letter counts up across the four keys, so name starts with 'A', type with 'B',
            // description with 'C' and author with 'D'. The first test rebuilds the description's
            // expected text from 'C'.
            for (const auto& key : { slotKeys::name, slotKeys::type, slotKeys::description, slotKeys::author })
                entry.setProperty (key, worstCaseText (maxSlotTextLength + 1, 'A' + letter++), nullptr);
            // isDefault alternates 0 and 1, so both values take the trip.
            entry.setProperty (slotKeys::isDefault, i % 2, nullptr);
            entry.setProperty (slotKeys::index, i, nullptr);
            // Each key is unique through v and padded to maxPatchKeyBytes, and each value is
            // "+0.5" followed by '1's up to maxPatchValueLength. Both are at full length.
            for (int v = 0; v < maxPatchValues; ++v)
                entry.setProperty (padded ("value_" + juce::String (v) + "_", maxPatchKeyBytes, 'k'),
                                   padded ("+0.5", maxPatchValueLength, '1'), nullptr);
            list.appendChild (entry, nullptr);
        }

        root.appendChild (list, nullptr);
    }

    return root.createXml()->toString();
}

// ASSERT_EQ inside a void helper returns from the helper only, so the first mismatch ends this
// comparison while the calling test goes on.
void expectSameSlots (const BankSlots& expected, const BankSlots& actual, const char* route)
{
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        const auto& a = actual[i];
        ASSERT_EQ (a.name, e.name) << route << " slot " << i;
        ASSERT_EQ (a.type, e.type) << route << " slot " << i;
        ASSERT_EQ (a.description, e.description) << route << " slot " << i;
        ASSERT_EQ (a.author, e.author) << route << " slot " << i;
        ASSERT_EQ (a.isDefault, e.isDefault) << route << " slot " << i;
        ASSERT_EQ (a.patch.getType(), e.patch.getType()) << route << " slot " << i;
        // The name lists are compared first, so the loop below can look up each value by the
        // expected names alone.
        ASSERT_EQ (propertyNames (a.patch), propertyNames (e.patch)) << route << " slot " << i;
        for (int p = 0; p < e.patch.getNumProperties(); ++p)
        {
            const auto key = e.patch.getPropertyName (p);
            // Values are compared as strings, so a number that comes back as text with the same
            // digits still matches.
            ASSERT_EQ (a.patch[key].toString(), e.patch[key].toString()) << route << " slot " << i << " " << key.toString();
        }
    }
}

template <typename Work>
double secondsTaken (Work&& work)
{
    // steady_clock is monotonic, so a change to the wall clock during the run cannot skew the
    // timing.
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

} // namespace

TEST (BankAndStateLimits, TheLargestBankComesBackWholeThroughStateAndBankFile)
{
    ScratchFolder scratch;
    const auto text = largestBankText();
    // The text must stay under the whole-document cap. Otherwise the load would be refused for
    // size before any slot limit is tested.
    ASSERT_LT (text.getNumBytesAsUTF8(), static_cast<size_t> (maxUntrustedDocumentBytes));

    KorvelleAudioProcessor full;
    // loadBankFromFile reports success with an empty string, as the other routes in this file do.
    ASSERT_EQ (full.loadBankFromFile (scratch.withText ("largest.korbank", text)), "");

    const auto& last = full.multiBankSlots[63];
    // The description was written maxSlotTextLength + 1 characters long and starting with 'C'.
    // What survives is its first maxSlotTextLength characters.
    EXPECT_EQ (last.description, worstCaseText (maxSlotTextLength + 1, 'C').substring (0, maxSlotTextLength));
    // Each entry set six properties besides the values: name, type, description, author, isDefault
    // and index.
    EXPECT_EQ (last.patch.getNumProperties(), maxPatchValues + 6);

    const auto state = stateOf (full);
    KorvelleAudioProcessor fromState;
    // Clearing first means that every slot matching afterwards came from the state and not from
    // the processor's starting banks.
    fromState.clearBanks();
    const auto restoreSeconds = secondsTaken ([&] { fromState.setStateInformation (state.getData(), (int) state.getSize()); });
    expectSameSlots (full.singleBankSlots, fromState.singleBankSlots, "state");
    expectSameSlots (full.multiBankSlots, fromState.multiBankSlots, "state");
    // Saving the restored processor must give back the same bytes, so the round trip is stable and
    // not just equivalent.
    EXPECT_EQ (stateOf (fromState), state);

    const auto file = scratch.file ("again.korbank");
    ASSERT_EQ (full.saveBankToFile (file), "");
    KorvelleAudioProcessor fromFile;
    fromFile.clearBanks();
    // The sentinel makes a lambda that never ran fail the check below with a visible value.
    juce::String loaded = "not run";
    const auto loadSeconds = secondsTaken ([&] { loaded = fromFile.loadBankFromFile (file); });
    ASSERT_EQ (loaded, "");
    expectSameSlots (full.singleBankSlots, fromFile.singleBankSlots, "bank file");
    expectSameSlots (full.multiBankSlots, fromFile.multiBankSlots, "bank file");

    // The sizes and times are only printed for reference. The checks enforce nothing tighter than
    // generousSeconds.
    std::cout << "largest state " << state.getSize() << " bytes, restored in " << restoreSeconds
              << " s; largest bank file " << file.getSize() << " bytes, loaded in " << loadSeconds << " s\n";
    EXPECT_LT (restoreSeconds, generousSeconds);
    EXPECT_LT (loadSeconds, generousSeconds);
}

TEST (BankAndStateLimits, ABankTheReaderWouldRefuseIsNotWritten)
{
    ScratchFolder scratch;
    // The file is given known contents, so a refused save can be shown to leave it as it was.
    const auto file = scratch.withText ("old.korbank", "old contents");

    // Past every entry point's cap, as a slot could only be filled from inside.
    KorvelleAudioProcessor processor;
    // The description alone is maxUntrustedDocumentBytes characters, so any document holding it is
    // over the reader's cap.
    processor.singleBankSlots[0].description = juce::String::repeatedString ("x", (int) maxUntrustedDocumentBytes);

    EXPECT_EQ (processor.saveBankToFile (file), "Bank file too large to save: " + file.getFullPathName());
    // A refused save must not truncate or replace the file already there.
    EXPECT_EQ (file.loadFileAsString(), "old contents");
}

namespace
{
// One case for both routes. accepted says whether both the bank file and the state must load it;
// every other case must be refused by both.
struct HostileDocument
{
    const char* label;
    std::string text; // ROOT stands for the root each route needs
    bool accepted;
};

std::string withRoot (std::string text, const std::string& root)
{
    // The search resumes after the inserted root, so a root that itself contains "ROOT" cannot be
    // replaced again. For example, "<ROOT></ROOT>" with "Parameters" becomes
    // "<Parameters></Parameters>".
    for (auto at = text.find ("ROOT"); at != std::string::npos; at = text.find ("ROOT", at + root.size()))
        text.replace (at, 4, root);
    return text;
}

// Each is as large as the route allows, or just past it.
std::vector<HostileDocument> hostileDocuments()
{
    const auto limit = static_cast<size_t> (maxUntrustedDocumentBytes);
    // Bodies are built up to room, 4096 bytes short of the cap, which leaves space for the closing
    // markup and for the longer root name withRoot puts in.
    const auto room = limit - 4096;
    const std::string open = "<ROOT><SingleBank>", close = "</SingleBank></ROOT>";

    // One element gains attributes a0, a1, … with empty values until the text reaches room, far
    // past what one element may carry.
    auto distinct = open + "<SinglePatch";
    for (int i = 0; distinct.size() < room; ++i)
        distinct += " a" + std::to_string (i) + "=\"\"";
    distinct += "/>" + close;

    // Every element carries the per-element maximum, but names such as e3_7 differ across
    // elements, so the count of distinct names keeps growing.
    auto fullElements = open;
    for (int e = 0; fullElements.size() < room; ++e)
    {
        fullElements += "<E";
        for (int i = 0; i < maxUntrustedAttributesPerElement; ++i)
            fullElements += " e" + std::to_string (e) + "_" + std::to_string (i) + "=\"\"";
        fullElements += "/>";
    }
    fullElements += close;

    // Just inside the element and attribute limits, every name new to JUCE's
    // string pool: first as many names as a state may use, then more.
    const auto elements = maxUntrustedElements - 3;
    // Integer division keeps elements times attributesEach within maxUntrustedAttributes.
    const auto attributesEach = maxUntrustedAttributes / elements;
    // Attribute names repeat every namedElements elements through e % namedElements. With
    // namedElements equal to elements, every element's names are new.
    auto mostElements = [&] (int namedElements)
    {
        auto text = open;
        for (int e = 0; e < elements; ++e)
        {
            text += "<M";
            for (int i = 0; i < attributesEach; ++i)
                text += " m" + std::to_string (e % namedElements) + "_" + std::to_string (i) + "=\"" + std::to_string (i) + "\"";
            text += "/>";
        }
        return text + close;
    };
    // namedElements times attributesEach stays 16 under the distinct-name cap, which leaves room
    // for the element names.
    const auto namedElements = (maxUntrustedDistinctNames - 16) / attributesEach;

    // The parser makes a text element of every CDATA section.
    std::string sections = open + "<SinglePatch>";
    while (sections.size() < room)
        sections += "<![CDATA[x]]>";
    sections += "</SinglePatch>" + close;

    std::string references = open + "<SinglePatch>";
    while (references.size() < room)
        references += "&lt;";
    references += "</SinglePatch>" + close;

    std::string empties = open;
    while (empties.size() < room)
        empties += "<e/>";
    empties += close;

    // The root and SingleBank from open take two levels, so the d elements bring the depth just
    // under the guard.
    const auto depth = static_cast<size_t> (maxUntrustedNestingDepth - 2);
    std::string deep = open;
    for (size_t i = 0; i < depth; ++i)
        deep += "<d>";
    for (size_t i = 0; i < depth; ++i)
        deep += "</d>";
    deep += close;

    // The parser's work on a value grows with the square of its references:
    // values as long as allowed, as many of them as the references allow.
    std::string value;
    // Each "&lt;" is four bytes, so the value is about maxUntrustedAttributeValueBytes long and
    // made entirely of references.
    for (int i = 0; i < maxUntrustedAttributeValueBytes / 4; ++i)
        value += "&lt;";
    auto longestValues = open;
    // Each V element adds four values of value.size() / 4 references each. The loop stops before
    // the running count would pass maxUntrustedReferences; with 100 references per value, each
    // element adds 400.
    for (int references = 0; references + 4 * static_cast<int> (value.size() / 4) <= maxUntrustedReferences;
         references += 4 * static_cast<int> (value.size() / 4))
        longestValues += "<V a=\"" + value + "\" b=\"" + value + "\" c=\"" + value + "\" d=\"" + value + "\"/>";

    // Four full values plus one more reference make a single value four times the attribute limit
    // and more.
    const auto longValue = open + "<SinglePatch name=\"" + value + value + value + value + "&lt;\"/>" + close;

    // 65,000 opening tags and no closing ones.
    std::string deepest = open;
    for (int i = 0; i < 65000; ++i)
        deepest += "<d>";

    // A comment inside a start tag that holds a quote: a scan that does not
    // know that the parser skips such comments reads on as a quoted value,
    // up to the quote closing each window of nesting.
    std::string hiddenNesting = open;
    // Twelve windows of 5,400 opening tags each: 64,800 levels in all, each window ended by a lone
    // quote.
    for (int window = 0; window < 12; ++window)
    {
        hiddenNesting += "<b <!--' /> --> c=\"<x '\">";
        for (int i = 0; i < 5400; ++i)
            hiddenNesting += "<d>";
        hiddenNesting += "\"";
    }

    std::string invalidUtf8Run = open + "<SinglePatch name=\"";
    // 1,000 bytes of 0xED inside a value, none forming valid UTF-8.
    invalidUtf8Run += std::string (1000, '\xED') + "\"/>" + close;

    // Each entity repeats the one before it ten times, and the root uses the last one ten times
    // over.
    const std::string laughs = "<!DOCTYPE ROOT [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                               "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
                               "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>"
                               "<ROOT><SingleBank><SinglePatch name=\"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"/></SingleBank></ROOT>";

    auto overLimit = open + "<SinglePatch name=\"x\"/>" + close;
    // The spaces pad the text to exactly limit + 1 bytes. withRoot then makes it longer still.
    overLimit += std::string (limit + 1 - overLimit.size(), ' ');

    // Cases marked accepted must load on both routes. The rest must be refused by both and leave
    // the processor as it was.
    return {
        { "distinct attributes in one element", distinct, false },
        { "elements full of distinct attributes", fullElements, false },
        { "as many elements, attributes and distinct names as the limits let through", mostElements (namedElements), true },
        { "as many elements and attributes, each named differently", mostElements (elements), false },
        { "empty elements", empties, false },
        { "CDATA sections", sections, false },
        { "text of references up to the size limit", references, false },
        { "nesting just under the guard", deep, true },
        { "values of references as long as allowed, as many references as allowed", longestValues + close, true },
        { "one reference more", longestValues + "<V a=\"&lt;\"/>" + close, false },
        { "a value longer than any slot text", longValue, false },
        { "a size just over the limit", overLimit, false },
        { "white space up to the size limit", open + std::string (room, ' ') + close, true },
        { "a comment longer than any markup a state holds",
          open + "<!--" + std::string (2 * maxUntrustedMarkupBytes, 'x') + "-->" + close, false },
        { "a processing instruction followed by text", "<ROOT><?x?>b</ROOT>", true },
        { "a character reference cut off at the end", open + "<SinglePatch name=\"&#x1", false },
        { "a reference to a character XML cannot carry, as earlier versions wrote", open + "<SinglePatch name=\"&#x1;\"/>" + close, true },
        { "a lead byte at the very end", open + "<SinglePatch name=\"x\"/>" + close + "\xC3", false },
        { "a run of 0xED bytes", invalidUtf8Run, false },
        { "an encoded surrogate", open + "<SinglePatch name=\"\xED\xA0\x80\"/>" + close, false },
        { "comments inside start tags, holding quotes, hiding 65,000 levels", hiddenNesting, false },
        { "65,000 levels deep", deepest, false },
        { "a document type whose entities expand a billion times", laughs, false },
        { "an entity from a file", "<!DOCTYPE ROOT [<!ENTITY e SYSTEM \"/dev/zero\">]><ROOT>&e;</ROOT>", false },
        { "an empty document type", "<!DOCTYPE ROOT []><ROOT/>", false },
        { "binary data claiming 300 MB", open + "<SinglePatch base64:name=\"300000000.AAAA\"/>" + close, true },
    };
}

} // namespace

TEST (BankAndStateLimits, HostileDocumentsAreDecidedWithinASecond)
{
    ScratchFolder scratch;

    for (const auto& document : hostileDocuments())
    {
        {
            KorvelleAudioProcessor processor;
            // A named slot gives a refused load something visible to leave unchanged.
            processor.storeSinglePatch (0, 0, "Untouched", "", "", "");
            const auto file = scratch.file ("hostile.korbank");
            const auto text = withRoot (document.text, "KorvelleBank");
            // replaceWithData writes the raw bytes, so invalid UTF-8 reaches the reader as built.
            ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
            juce::String result = "not run";
            const auto seconds = secondsTaken ([&] { result = processor.loadBankFromFile (file); });

            std::cout << document.label << ": bank file of " << file.getSize() << " bytes in " << seconds << " s\n";
            EXPECT_LT (seconds, hostileDocumentSeconds) << document.label;
            // A refusal must name the file and give a reason after the colon. The prefix alone
            // does not count.
            if (document.accepted)
                EXPECT_EQ (result, "") << document.label;
            else
                EXPECT_TRUE (result.startsWith ("Invalid bank file: " + file.getFullPathName() + ": ")
                             && result.length() > ("Invalid bank file: " + file.getFullPathName() + ": ").length())
                    << document.label << ": " << result;
            if (! document.accepted)
            {
                EXPECT_EQ (processor.singleBankSlots[0].name, "Untouched") << document.label;
            }
        }
        {
            KorvelleAudioProcessor processor;
            // A value set before the snapshot lets the comparison also catch a refused restore
            // that resets other state.
            processor.projectBpm = 99.0;
            const auto before = stateOf (processor);
            const auto block = blockOfBytes (withRoot (document.text, "Parameters"));
            juce::String refusal = "not run";
            // restoreState returns an empty string when it accepts, as the equality check below
            // relies on.
            const auto seconds = secondsTaken ([&] { refusal = processor.restoreState (block.getData(), (int) block.getSize()); });

            std::cout << document.label << ": state of " << block.getSize() << " bytes in " << seconds << " s " << refusal << "\n";
            EXPECT_LT (seconds, hostileDocumentSeconds) << document.label;
            EXPECT_EQ (refusal.isEmpty(), document.accepted) << document.label << ": " << refusal;
            if (! document.accepted)
            {
                EXPECT_EQ (stateOf (processor), before) << document.label;
            }
        }
    }
}

// The reader gives the parser a text whole where no chunk boundary can fall
// far into a piece of markup, and in chunks with the markup check otherwise.
// Either way the outcome must be the same: for the hostile documents, the
// largest bank, the golden files and markup around the limit at a chunk end.
TEST (BankAndStateLimits, TextsReadAlikeWholeAndInChunks)
{
    const auto value = std::string (1200, 'v');
    // Each attribute adds about 1,205 bytes. 200 attributes come to about 241,500 bytes and 279 to
    // about 336,900, on either side of the 262144-byte markup limit in the expected refusal.
    auto startTag = [&] (int attributes)
    {
        auto text = std::string ("<KorvelleBank><SingleBank><SinglePatch");
        for (int i = 0; i < attributes; ++i)
            text += " a" + std::to_string (i) + "=\"" + value + "\"";
        return text + "/></SingleBank></KorvelleBank>";
    };
    std::string tags;
    // The comment and processing-instruction cases wrap this run of tags, so one piece of markup
    // is twice the limit even though it holds nothing but tags.
    while (tags.size() < 2 * maxUntrustedMarkupBytes)
        tags += "<SinglePatch/>";

    struct Case
    {
        std::string label, text;
        // An empty refusal checks only that whole and chunked reading agree.
        const char* refusal; // nullptr: accepted
    };
    // For the text twice the limit, the 14 characters of "<KorvelleBank>" plus the 65,537th 'x'
    // put the refusal at column 65551.
    std::vector<Case> cases {
        { "a start tag longer than the markup limit", startTag (279), "markup longer than 262144 bytes" },
        { "a start tag just inside the markup limit", startTag (200), nullptr },
        { "a comment of start tags", "<KorvelleBank><!--" + tags + "--></KorvelleBank>", "markup longer than 262144 bytes" },
        { "a processing instruction of start tags", "<KorvelleBank><?x " + tags + "?></KorvelleBank>",
          "markup longer than 262144 bytes" },
        { "an XML declaration longer than a chunk", "<?xml version=\"1.0\"" + std::string (70000, ' ') + "?>" + startTag (1), nullptr },
        { "white space before the root longer than the markup limit",
          std::string (2 * maxUntrustedMarkupBytes, ' ') + startTag (1), nullptr },
        { "the largest bank", largestBankText().toStdString(), nullptr },
        // Text past its limit is refused at the character that passes it,
        // wherever expat's pieces of the run begin and end.
        { "text twice the text limit", "<KorvelleBank>" + std::string (131071, 'x') + "</KorvelleBank>",
          "more than 65536 bytes of text (line 1, column 65551)" },
        { "text of lines and two-byte characters past a chunk end",
          "<KorvelleBank>" + std::string (65530, ' ') + [] { std::string t; for (int i = 0; i < 30000; ++i) t += "\xC3\xA9x\r\n"; return t; }() + "</KorvelleBank>",
          "more than 65536 bytes of text (line 21846, column 1)" },
        { "the golden state", juce::File (KORVELLE_TEST_DATA_DIR).getChildFile ("golden-state.xml").loadFileAsString().toStdString(), nullptr },
        { "the golden bank", juce::File (KORVELLE_TEST_DATA_DIR).getChildFile ("golden-bank.korbank").loadFileAsString().toStdString(), nullptr },
    };
    // The hostile documents join with an empty refusal. Their outcomes are checked by the test
    // above, so here only the agreement of the two feedings counts.
    for (const auto& document : hostileDocuments())
        cases.push_back ({ document.label, withRoot (document.text, "KorvelleBank"), "" });

    for (const auto& document : cases)
    {
        const auto whole = readUntrustedXml (document.text.data(), document.text.size());
        // The same bytes, fed in chunks with the markup check, must give the same result as being
        // fed whole.
        const auto chunked = readUntrustedXml (document.text.data(), document.text.size(), UntrustedXmlFeeding::inChunks);

        EXPECT_EQ (whole.error, chunked.error) << document.label;
        // isEquivalentTo compares the type, properties and children, so a refusal on both sides
        // compares two empty trees.
        EXPECT_TRUE (whole.tree.isEquivalentTo (chunked.tree)) << document.label;
        if (document.refusal == nullptr)
        {
            EXPECT_TRUE (whole.tree.isValid()) << document.label << ": " << whole.error;
        }
        else if (*document.refusal != 0)
        {
            // startsWith, because the error may go on with a position such as the line and column.
            EXPECT_TRUE (whole.error.startsWith (document.refusal)) << document.label << ": " << whole.error;
        }
    }
}

#if ! JUCE_WINDOWS
TEST (BankAndStateLimits, ANamedPipeAsBankFileIsRefusedAtOnce)
{
    ScratchFolder scratch;
    KorvelleAudioProcessor processor;
    // Opening a FIFO for reading waits for a writer. The load must turn the pipe away as not a
    // regular file before reading it.
    EXPECT_EQ (loadFromNamedPipe (scratch.file ("pipe.korbank"),
                                  [&] (const juce::File& pipe) { return processor.loadBankFromFile (pipe); }),
               "Bank file not found: " + scratch.file ("pipe.korbank").getFullPathName() + ": not a regular file");
}
#endif

namespace
{
// Saves the processor's banks, loads them into a fresh processor and saves
// them again: the load succeeds and the two files are the same.
void expectBankFileLoadsAgain (KorvelleAudioProcessor& processor, const std::string& label)
{
    ScratchFolder scratch;
    const auto first = scratch.file ("first.korbank"), second = scratch.file ("second.korbank");
    // ASSERT_EQ returns from this helper on failure, so the later steps run only when the earlier
    // ones passed.
    ASSERT_EQ (processor.saveBankToFile (first), "") << label;

    KorvelleAudioProcessor loaded;
    // Clearing first makes the second file reflect only what came from the first.
    loaded.clearBanks();
    ASSERT_EQ (loaded.loadBankFromFile (first), "") << label;
    ASSERT_EQ (loaded.saveBankToFile (second), "") << label;
    // The two files are compared as text, so any change made by loading shows up here.
    EXPECT_EQ (first.loadFileAsString(), second.loadFileAsString()) << label;
}
} // namespace

TEST (BankAndStateLimits, AfterEveryAcceptedStateTheSavedBankLoadsAgain)
{
    // The state route expects the banks under Parameters and BankState.
    const std::string open = "<Parameters><BankState><SingleBank>", close = "</SingleBank></BankState></Parameters>";
    const std::vector<std::pair<std::string, std::string>> states {
        { "a name with invalid UTF-8", open + "<SinglePatch osc1_\xC3\x28=\"0.5\" name=\"x\"/>" + close },
        { "a name with a letter in overlong UTF-8", open + "<SinglePatch osc1_\xC1\xA1=\"0.5\" name=\"x\"/>" + close },
        { "a text with a lone lead byte", open + "<SinglePatch name=\"a\xE2\"/>" + close },
        { "names beyond ASCII", open + "<Patch\xC3\xA9 caf\xC3\xA9=\"1\" name=\"\xE6\x97\xA5\"/>" + close },
        { "controls XML carries, as references", open + "<SinglePatch name=\"&#133;&#9;&#13;&#10;&#127;\"/>" + close },
        { "controls XML cannot carry, as earlier versions wrote them", open + "<SinglePatch name=\"a&#1;b&#x1F;&#0;\" author=\"&#xD800;\"/>" + close },
        { "line breaks and tabs as they stand", open + "<SinglePatch name=\"a\r\nb\tc\rd\"/>" + close },
        { "the last characters XML carries", open + "<SinglePatch name=\"\xEF\xBF\xBD\xF4\x8F\xBF\xBF\"/>" + close },
        { "a value holding a digit text", open + "<SinglePatch index=\"+3junk\" osc1_pan=\"1e-3\"/>" + close },
    };

    for (const auto& [label, text] : states)
    {
        KorvelleAudioProcessor processor;
        const auto block = blockOfBytes (text);
        // The refusal is printed but not checked. Whether the state is taken or refused, the bank
        // saved afterwards must load again.
        const auto refusal = processor.restoreState (block.getData(), (int) block.getSize());
        std::cout << label << ": " << (refusal.isEmpty() ? juce::String ("accepted") : refusal) << "\n";
        expectBankFileLoadsAgain (processor, label);
    }
}

TEST (BankAndStateLimits, TextsXmlCannotCarryNeverEnterASlot)
{
    // A null-terminated UTF-32 text holding a lone surrogate between 'a' and 'b'.
    const juce::juce_wchar surrogate[] { 'a', 0xD800, 'b', 0 };
    // Each case gives the input and the text a slot should keep. \x01 and \x1F are dropped while
    // \x7F and the tab stay, giving "abc\x7F" "d\te".
    const std::vector<std::tuple<std::string, juce::String, juce::String>> texts {
        { "control characters", juce::String ("a\x01" "b\x1F" "c\x7F" "d\te"), juce::String ("abc\x7F" "d\te") },
        { "a surrogate", juce::String (juce::CharPointer_UTF32 (surrogate)), "ab" },
        { "non-characters", juce::String::fromUTF8 ("a\xEF\xBF\xBE" "b\xEF\xBF\xBF"), "ab" },
    };

    for (const auto& [label, text, kept] : texts)
    {
        KorvelleAudioProcessor processor;
        // All four texts get the same input, so every field should be filtered the same way.
        processor.storeMultiPatch (3, text, text, text, text);
        processor.storeSinglePatch (0, 7, text, text, text, text);
        const auto& slot = processor.multiBankSlots[3];
        EXPECT_EQ (slot.name, kept) << label;
        // Author and name came from the same input, so they must match after filtering.
        EXPECT_EQ (slot.author, slot.name) << label;

        expectBankFileLoadsAgain (processor, label);

        const auto state = stateOf (processor);
        KorvelleAudioProcessor restored;
        // A state holding the filtered texts must be accepted and must keep the name as stored.
        EXPECT_EQ (restored.restoreState (state.getData(), (int) state.getSize()), "") << label;
        EXPECT_EQ (restored.multiBankSlots[3].name, slot.name) << label;
    }
}
