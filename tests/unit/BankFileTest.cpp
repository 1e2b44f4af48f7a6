// Bank files: the written text, the round trip, the rules for reading bank
// lists, load errors, and saves that fail without harming the old file.
#include <gtest/gtest.h>

#include "PresetTestSupport.h"
#include "presets/FileReplacement.h"
#include "presets/Patches.h"
#include "presets/SlotLimits.h"
#include "processor/PluginProcessor.h"

namespace
{
// Tests that KorvelleAudioProcessor saves its two banks as XML and reads them back. Saves must use
// CRLF line breaks, two-space indents, no byte-order mark and all 64 entries per list. A save,
// clear and load must give back the same slot listings. Loading places entries by index or
// position, drops what a patch cannot hold, and on failure returns a message built from a heading,
// the path and a reason. Failed saves must leave the old file and no temporary file, and
// bankFileStreamOpener lets a test supply faulty output streams.
juce::String bankText (const juce::String& lists, const juce::String& root = "KorvelleBank")
{
    // Wraps list elements in an XML declaration and a root element; the root name can be changed,
    // so bankText ("", "BankState") gives a document whose root is BankState, which the root-name
    // check refuses.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">" + lists + "</" + root + ">\n";
}

// Writes the first half of what it is given, then reports a failed write.
struct HalfWritingStream : juce::OutputStream
{
    // Opens a real file stream underneath so that a partial write actually reaches the disk.
    explicit HalfWritingStream (const juce::File& file) : inner (file) {}
    void flush() override { inner.flush(); }
    // Seeking is refused, so a writer that depends on repositioning cannot rewind past the damage.
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return inner.getPosition(); }
    bool write (const void* data, size_t bytes) override
    {
        // Passes on only half of each buffer, e.g. 100 of 200 bytes, then reports failure, so the
        // save sees a failed write after a file has partly been written.
        inner.write (data, bytes / 2);
        return false;
    }
    juce::FileOutputStream inner;
};
} // namespace

// Each test gets a fresh processor with its default banks and a scratch folder for the files it
// writes and reads.
class BankFile : public ::testing::Test
{
protected:
    KorvelleAudioProcessor processor;
    ScratchFolder scratch;
};

TEST_F (BankFile, SavedTextHasTheExpectedLayout)
{
    const auto file = scratch.file ("fresh.korbank");
    // saveBankToFile returns an empty string on success and a message otherwise; every test relies
    // on that.
    ASSERT_EQ (processor.saveBankToFile (file), "");

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();

    // The declaration is followed by a blank line, each nesting level indents by two spaces, and
    // the first single slot after construction is the first default patch.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<KorvelleBank>\r\n"
                                  "  <SingleBank>\r\n    <SinglePatch name=\"default osc patch 1\" "));
    EXPECT_TRUE (text.endsWith ("  </MultiBank>\r\n</KorvelleBank>\r\n"));
    const auto raw = text.toStdString();
    // A CR directly followed by LF skips both bytes; any other CR or LF stops the test with its
    // byte offset, so every line break must be CRLF.
    for (size_t i = 0; i < raw.size(); ++i)
    {
        const bool crlf = raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n';
        if (crlf)
        {
            ++i;
            continue;
        }
        ASSERT_TRUE (raw[i] != '\r' && raw[i] != '\n') << "lone line break at byte " << i;
    }
    // Slot 32 is the first slot construction leaves empty, so it is written with empty texts,
    // isDefault 0 and its index as a self-closing element.
    EXPECT_TRUE (text.contains ("\r\n    <SinglePatch name=\"\" type=\"\" description=\"\" author=\"\" isDefault=\"0\" index=\"32\"/>\r\n"));
    EXPECT_NE (static_cast<juce::uint8> (bytes[0]), 0xEF); // no byte-order mark

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    // Both lists hold all 64 slots, empty ones included, and the last entry carries index 63.
    EXPECT_EQ (xml->getChildByName ("SingleBank")->getNumChildElements(), 64);
    EXPECT_EQ (xml->getChildByName ("MultiBank")->getNumChildElements(), 64);
    EXPECT_EQ (xml->getChildByName ("MultiBank")->getChildElement (63)->getIntAttribute ("index"), 63);
}

TEST_F (BankFile, SaveClearLoadRestoresEverySlot)
{
    // Set before storing, so the stored patches hold values other than the defaults.
    setValue (processor.parameters, "osc1_pan", 0.2f);
    setValue (processor.parameters, "osc3_midi_channel", 1.0f);
    processor.storeSinglePatch (0, 12, "Pluck", "pluck", "short", "me");
    processor.storeMultiPatch (50, "Whole", "", "all of it", "");
    const auto before = processor.getSingleBankSlotInfo();
    const auto beforeMulti = processor.getMultiBankSlotInfo();

    const auto file = scratch.file ("round.korbank");
    ASSERT_EQ (processor.saveBankToFile (file), "");
    // Clearing first means the load alone must restore every slot, not just leave old contents in
    // place.
    processor.clearBanks();
    ASSERT_EQ (processor.loadBankFromFile (file), "");

    // The listings are compared as JSON text, so order, names and values must all match exactly.
    EXPECT_EQ (juce::JSON::toString (processor.getSingleBankSlotInfo()), juce::JSON::toString (before));
    EXPECT_EQ (juce::JSON::toString (processor.getMultiBankSlotInfo()), juce::JSON::toString (beforeMulti));

    // The reloaded patch (values now texts) applies the same values.
    KorvelleAudioProcessor other;
    applyMultiPatch (other.parameters, processor.multiBankSlots[50].patch);
    applySinglePatch (other.parameters, 1, processor.singleBankSlots[12].patch);
    for (const auto* id : { "osc1_pan", "osc3_midi_channel", "reverb_mix" })
        EXPECT_FLOAT_EQ (valueOf (other.parameters, id), valueOf (processor.parameters, id)) << id;
    // The single patch was taken from the first oscillator and applied to the second, so osc2_pan
    // takes osc1's 0.2.
    EXPECT_FLOAT_EQ (valueOf (other.parameters, "osc2_pan"), 0.2f);
}

TEST_F (BankFile, BankListReadingRules)
{
    processor.clearBanks();

    juce::String singles = "<SingleBank>";
    // Element names do not matter; an entry without an index takes its position among the list's
    // children.
    singles << "<SinglePatch name=\"by position\"/>";                      // position 0
    // Indexes outside 0 to 63 drop the entry instead of falling back to its position, so slots 1
    // and 2 stay unused.
    singles << "<A index=\"70\" name=\"too high\"/><B index=\"-1\" name=\"too low\"/>";
    singles << "<C name=\"third\"/>";                                       // position 3
    // Two entries for slot 5: the later one wins, and its explicit empty type stays empty instead
    // of taking the default.
    singles << "<D index=\"5\" name=\"first five\"/><E index=\"5\" name=\"second five\" type=\"\"/>";
    // The attribute name is case-sensitive, so "Index" is no index and the entry falls back to
    // position 6.
    singles << "<F Index=\"9\" name=\"capital index\"/>";                   // position 6
    // 4294967301 is 2^32 + 5; slot 5 still reads "second five" afterwards, so this index does not
    // wrap round to 5.
    singles << "<G index=\"4294967301\" name=\"wrapping index\"/>";
    singles << "<H index=\"7\" name=\"typed\" type=\"keys\" isDefault=\"1\" description=\"d\" author=\"a\"><Child/></H>";
    // Nine entries come before the fillers, so fillers 0 to 54 fill positions 9 to 63 and only the
    // last that fits lands in slot 20.
    for (int i = 0; i < 60; ++i)
        singles << "<X index=\"20\" name=\"filler " << i << "\"/>";
    singles << "</SingleBank>";
    // The list name is matched in its exact case, so the lower-case list leaves multi slot 10
    // unused.
    const auto lists = singles + "<MultiBank><MultiPatch index=\"9\" name=\"nine\"/></MultiBank>"
                       + "<multibank><MultiPatch index=\"10\" name=\"lower-case list\"/></multibank>";

    ASSERT_EQ (processor.loadBankFromFile (scratch.withText ("rules.korbank", bankText (lists))), "");

    const auto& s = processor.singleBankSlots;
    EXPECT_EQ (s[0].name, "by position");
    // An entry read without a type takes "lead" in the single bank and "pad" in the multi bank.
    EXPECT_EQ (s[0].type, "lead");
    EXPECT_EQ (s[1].name, "-unused single slot-");
    EXPECT_EQ (s[3].name, "third");
    EXPECT_EQ (s[5].name, "second five");
    EXPECT_EQ (s[5].type, "");
    EXPECT_EQ (s[6].name, "capital index");
    EXPECT_EQ (s[7].name, "typed");
    EXPECT_EQ (s[7].type, "keys");
    EXPECT_TRUE (s[7].isDefault);
    EXPECT_EQ (s[7].author, "a");
    EXPECT_EQ (s[7].patch.getType().toString(), "H");
    EXPECT_EQ (s[7].patch.getNumChildren(), 0); // no patch has children; a slot keeps none
    // A missing isDefault reads as false.
    EXPECT_FALSE (s[0].isDefault);
    // Only the first 64 children count: 55 of the 60 fillers reach slot 20.
    EXPECT_EQ (s[20].name, "filler 54");
    for (int i : { 1, 2, 4, 8, 63 })
        EXPECT_EQ (s[(size_t) i].name, "-unused single slot-") << i;

    EXPECT_EQ (processor.multiBankSlots[9].name, "nine");
    EXPECT_EQ (processor.multiBankSlots[9].type, "pad");
    EXPECT_EQ (processor.multiBankSlots[10].name, "-unused multi slot-");
    EXPECT_EQ (processor.multiBankSlots[8].name, "-unused multi slot-");
}

TEST_F (BankFile, LoadErrors)
{
    // A slot set before the failing loads shows afterwards that none of them changed the banks.
    processor.storeSinglePatch (0, 0, "Untouched", "", "", "");
    const auto before = processor.getSingleBankSlotInfo();

    // Enough nested lists to pass the reader's depth limit; the root takes columns 1 to 14 and
    // each tag 12 more, so the tag opening level 257 ends at column 3086 and the error is reported
    // at 3087.
    const auto deep = juce::String::repeatedString ("<SingleBank>", 100000);

    // Each message starts with the text the page has always shown, then names
    // the file and the reader's reason with its place, so that a junk file
    // and a cut-off one tell apart.
    struct Case
    {
        juce::File file;
        juce::String what, why;
    };
    // The default File gives no path at all; a missing file, a folder, an empty file, plain words,
    // a wrong root, a cut-off document, deep nesting and a document type declaration each give
    // their own reason.
    const Case cases[] {
        { juce::File(), "Bank file not found", "" },
        { scratch.file ("missing.korbank"), "Bank file not found", "" },
        { scratch.folder, "Bank file not found", "not a regular file" },
        { scratch.withText ("empty.korbank", ""), "Invalid bank file", "empty" },
        { scratch.withText ("text.korbank", "just words"), "Invalid bank file", "syntax error (line 1, column 1)" },
        { scratch.withText ("state.korbank", bankText ("<SingleBank><X name=\"no\"/></SingleBank>", "BankState")),
          "Invalid bank file", "the root element is not \"KorvelleBank\"" },
        { scratch.withText ("broken.korbank", "<KorvelleBank><SingleBank>"), "Invalid bank file",
          "no element found (line 1, column 27)" },
        { scratch.withText ("deep.korbank", "<KorvelleBank>" + deep), "Invalid bank file",
          "nesting deeper than 256 levels (line 1, column 3087)" },
        { scratch.withText ("entities.korbank",
                            "<?xml version=\"1.0\"?><!DOCTYPE KorvelleBank [<!ENTITY a \"&a;&a;\">]>"
                            "<KorvelleBank><SingleBank><X name=\"&a;\"/></SingleBank></KorvelleBank>"),
          "Invalid bank file", "a document type declaration is not accepted (line 1, column 45)" },
    };

    for (const auto& c : cases)
    {
        auto expected = c.what;
        // A message is the heading, then ": path" unless the file is the default File, then ":
        // reason" if there is one.
        if (c.file != juce::File())
            expected << ": " << c.file.getFullPathName();
        if (c.why.isNotEmpty())
            expected << ": " << c.why;

        EXPECT_EQ (processor.loadBankFromFile (c.file), expected);
    }

    // Over the size limit: refused unread.
    const auto huge = scratch.file ("huge.korbank");
    {
        juce::FileOutputStream out (huge);
        out << bankText ("");
        // Seeking past 64 MiB before the last byte makes the file far larger than the 16 MiB
        // limit, so the size check alone must refuse it.
        out.setPosition (64 * 1024 * 1024 + 1);
        out.writeByte (' ');
    }
    EXPECT_EQ (processor.loadBankFromFile (huge), "Invalid bank file: " + huge.getFullPathName() + ": larger than 16 MiB");

    // After every failure above, slot 0 still holds "Untouched".
    EXPECT_EQ (juce::JSON::toString (processor.getSingleBankSlotInfo()), juce::JSON::toString (before));

    // A lower-case root loads; a list in the wrong case is ignored.
    EXPECT_EQ (processor.loadBankFromFile (scratch.withText ("lower.korbank",
                   bankText ("<singlebank><X index=\"0\" name=\"no\"/></singlebank>", "korvellebank"))), "");
    // The load reports success yet changes nothing, since no list with a recognised name was
    // found.
    EXPECT_EQ (processor.singleBankSlots[0].name, "Untouched");
}

TEST_F (BankFile, SaveReplacesALongerFileCompletely)
{
    // The old file is much longer than any bank text, so leftover bytes would show at its end or
    // in its size.
    const auto file = scratch.withText ("long.korbank", juce::String::repeatedString ("x", 2 * 1024 * 1024));
    ASSERT_EQ (processor.saveBankToFile (file), "");
    EXPECT_TRUE (file.loadFileAsString().endsWith ("</KorvelleBank>\r\n"));
    EXPECT_LT (file.getSize(), 2 * 1024 * 1024);
    // Only the bank file remains in the folder, so the save leaves no visible temporary or backup
    // file behind.
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
}

TEST_F (BankFile, FailedSavesLeaveTheOldFileIntact)
{
    const auto file = scratch.withText ("old.korbank", "old contents");
    const auto cannotWrite = [] (const juce::File& f, const juce::String& why)
    {
        return "Cannot write bank file: " + f.getFullPathName() + ": " + why;
    };

    // A path inside folders that do not exist fails before anything is written.
    const auto nowhere = scratch.file ("no/such/folder/bank.korbank");
    EXPECT_EQ (processor.saveBankToFile (nowhere), cannotWrite (nowhere, "its folder does not exist"));
    // Saving onto a folder is refused and the folder itself stays in place.
    EXPECT_EQ (processor.saveBankToFile (scratch.folder), cannotWrite (scratch.folder, "it is a folder"));
    EXPECT_TRUE (scratch.folder.isDirectory());

    // bankFileStreamOpener replaces how the output stream is opened; a stream that writes half and
    // fails must give "writing failed".
    processor.bankFileStreamOpener = [] (const juce::File& f) { return std::make_unique<HalfWritingStream> (f); };
    EXPECT_EQ (processor.saveBankToFile (file), cannotWrite (file, "writing failed"));

    // An opener that returns no stream reads as being unable to create the file.
    processor.bankFileStreamOpener = [] (const juce::File&) { return std::unique_ptr<juce::OutputStream>(); };
    EXPECT_EQ (processor.saveBankToFile (file), cannotWrite (file, "cannot create a file in its folder"));

    // The system's own reason: a folder in the way of the temporary file
    // stands for one that cannot be written (the tests may run as root).
    processor.bankFileStreamOpener = [] (const juce::File& f)
    {
        // Putting a folder at the path the opener is given makes the real open fail, and the
        // system's reason is appended after a colon; the test checks only that some reason
        // follows.
        f.createDirectory();
        return openFileForWriting (f);
    };
    const auto blocked = processor.saveBankToFile (file);
    EXPECT_TRUE (blocked.startsWith (cannotWrite (file, "cannot create a file in its folder: "))) << blocked;
    EXPECT_GT (blocked.length(), cannotWrite (file, "cannot create a file in its folder: ").length()) << blocked;
    // Setting the opener back to nullptr restores the normal way of opening files.
    processor.bankFileStreamOpener = nullptr;

    // None of the failed saves touched the old file.
    EXPECT_EQ (file.loadFileAsString(), "old contents");
    // No temporary file is left behind.
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

// What an entry from outside brings beyond a patch is dropped: a type or a
// key too long to be an id, values that are not a number's text, and values
// past a full multi patch.
TEST_F (BankFile, AnEntryKeepsOnlyWhatAPatchCanHold)
{
    processor.clearBanks();

    // One byte more than a key may hold, used both as the element name and as an attribute name.
    const juce::String longName = juce::String::repeatedString ("k", maxPatchKeyBytes + 1);
    juce::String entry = "<" + longName + " index=\"2\" name=\"bounded\" " + longName + "=\"1\""
                         + " markup=\"&lt;x&gt;\" long=\"" + juce::String::repeatedString ("1", maxPatchValueLength + 1)
                         + "\" plain=\"0.5\"";
    // Adds maxPatchValues numbered values after "plain", one more than a patch keeps.
    for (int i = 0; i < maxPatchValues; ++i)
        entry << " v" << i << "=\"" << i << "\"";
    entry << "/>";

    ASSERT_EQ (processor.loadBankFromFile (
                   scratch.withText ("bounded.korbank", bankText ("<SingleBank>" + entry + "</SingleBank><MultiBank/>"))),
               "");

    const auto& patch = processor.singleBankSlots[2].patch;
    EXPECT_EQ (processor.singleBankSlots[2].name, "bounded");
    // An element name too long to be an id is replaced by the bank's own patch type.
    EXPECT_EQ (patch.getType().toString(), "SinglePatch");
    EXPECT_EQ (patch["plain"].toString(), "0.5");
    for (const auto* dropped : { "markup", "long" })
        EXPECT_FALSE (patch.hasProperty (dropped)) << dropped;
    EXPECT_FALSE (patch.hasProperty (juce::Identifier (longName)));
    // "plain" was the first value kept, so the last of the numbered ones is one too many.
    EXPECT_TRUE (patch.hasProperty ("v" + juce::String (maxPatchValues - 2)));
    EXPECT_FALSE (patch.hasProperty ("v" + juce::String (maxPatchValues - 1)));
}

// Entries of one list share their equal values once read (the empty one
// included); each is still bounded on its own, in its own order, whether it
// needs a change or not.
TEST_F (BankFile, EveryEntryOfAListIsBoundedOnItsOwn)
{
    processor.clearBanks();
    const auto longName = juce::String::repeatedString ("n", maxSlotTextLength + 1);
    // Kept as written, in its own attribute order, with its empty value as well.
    const juce::String plain = "<P b=\"0.5\" e=\"\" name=\"first\" a=\"1\" index=\"0\"/>";
    // The markup value is dropped and the name, one character over maxSlotTextLength, is cut back
    // to the limit; the other attributes keep their order.
    const juce::String changed = "<P b=\"&lt;x&gt;\" name=\"" + longName + "\" a=\"1\" index=\"1\"/>";
    // Holds the same values as the first entry in a different order, and must keep that order.
    const juce::String again = "<P b=\"0.5\" a=\"1\" name=\"third\" index=\"2\"/>";

    ASSERT_EQ (processor.loadBankFromFile (scratch.withText (
                   "shared.korbank", bankText ("<SingleBank>" + plain + changed + again + "</SingleBank><MultiBank/>"))),
               "");

    // Lists the properties in stored order as name=value, so order differences show.
    const auto propertiesOf = [] (const juce::ValueTree& patch)
    {
        juce::StringArray texts;
        for (int i = 0; i < patch.getNumProperties(); ++i)
            texts.add (patch.getPropertyName (i) + "=" + patch[patch.getPropertyName (i)].toString());
        return texts.joinIntoString (" ");
    };
    const auto& slots = processor.singleBankSlots;
    EXPECT_EQ (propertiesOf (slots[0].patch), "b=0.5 e= name=first a=1 index=0");
    // Both the stored patch's name and the slot name are cut to maxSlotTextLength.
    EXPECT_EQ (propertiesOf (slots[1].patch), "name=" + longName.dropLastCharacters (1) + " a=1 index=1");
    EXPECT_EQ (propertiesOf (slots[2].patch), "b=0.5 a=1 name=third index=2");
    EXPECT_EQ (slots[1].name, longName.dropLastCharacters (1));
}
