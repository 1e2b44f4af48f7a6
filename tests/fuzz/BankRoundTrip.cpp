// What the processor writes after a load, its reader takes back unchanged.
#include "BankRoundTrip.h"

#include "presets/BankList.h"
#include "presets/PatchKeys.h"
#include "presets/UntrustedXmlReader.h"

#include <cstdio>
#include <cstdlib>

namespace
{
// Builds the banks tree from the two slot lists and writes it as text, as one line when
// `singleLine` is set (the state's form) and in the default indented layout otherwise (the bank
// file's form). The check below compares two such texts, so the same slots must always give the
// same bytes.
juce::String writtenText (const juce::Identifier& rootType, const BankSlots& single, const BankSlots& multi,
                          bool singleLine)
{
    const auto xml = makeBanksTree (rootType, single, multi).createXml();
    return singleLine ? xml->toString (juce::XmlElement::TextFormat().singleLine()) : xml->toString();
}

// Every value a loaded patch holds, read as applying the patch reads it.
void readEveryPatchValue (const BankSlots& slots)
{
    // Each value read here is dropped: the reading itself is what is exercised, so that anything
    // readPatchValue does wrong on a fuzzed value shows up under the fuzzer.
    for (const auto& slot : slots)
        for (int i = 0; i < slot.patch.getNumProperties(); ++i)
        {
            const auto key = slot.patch.getPropertyName (i);
            readPatchValue (slot.patch[key], key.toString());
        }
}

[[noreturn]] void fail (const char* what, const juce::String& detail)
{
    // The detail comes after the reason, on stderr, and the abort then makes libFuzzer report the
    // input as a crash and keep it.
    std::fprintf (stderr, "%s: %s\n", what, detail.toRawUTF8());
    std::abort();
}
} // namespace

void checkBanksComeBackWhole (const juce::ValueTree& tree, const juce::Identifier& rootType, bool singleLine)
{
    BankSlots single, multi;
    readBanksTree (tree, single, multi);
    readEveryPatchValue (single);
    readEveryPatchValue (multi);
    const auto text = writtenText (rootType, single, multi, singleLine);

    // The text written from the first read goes back through the same reader the fuzzed input went
    // through; a refusal here means the processor writes something it cannot load.
    const auto again = readUntrustedXml (text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (! again.tree.isValid())
        fail ("the reader refuses what was written after a load", again.error);

    BankSlots singleAgain, multiAgain;
    readBanksTree (again.tree, singleAgain, multiAgain);
    // Texts are compared, not trees: any slot lost, added or changed on the way through shows as a
    // difference, and the first 200 characters of what was written go with the report.
    if (writtenText (rootType, singleAgain, multiAgain, singleLine) != text)
        fail ("the slots changed on their way through a written file", text.substring (0, 200));
}

void checkBothFeedingsReadAlike (const void* data, size_t size, const UntrustedXmlReading& reading)
{
    const auto chunked = readUntrustedXml (data, size, UntrustedXmlFeeding::inChunks);
    // Both the error text and the tree must match, so a refusal must also come with the same
    // message whichever way the text was fed.
    if (chunked.error != reading.error || ! chunked.tree.isEquivalentTo (reading.tree))
        fail ("the text read whole and in chunks differs", reading.error + " / " + chunked.error);
}
