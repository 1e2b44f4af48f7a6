// Bank files: both banks as one XML text file, written through a checked
// temporary file and read as untrusted input.
#include "processor/PluginProcessor.h"

#include "presets/BankList.h"
#include "presets/FileReplacement.h"
#include "presets/LimitedFileReading.h"
#include "presets/UntrustedXmlReader.h"

namespace
{
const juce::Identifier bankRootType { "KorvelleBank" };
const juce::String notFound { "Bank file not found" };
const juce::String invalidFile { "Invalid bank file" };
const juce::String tooLarge { "Bank file too large to save" };

} // namespace

juce::String KorvelleAudioProcessor::saveBankToFile (const juce::File& file)
{
    juce::ValueTree root;
    {
        const juce::ScopedLock lock (bankLock);
        root = makeBanksTree (bankRootType, singleBankSlots, multiBankSlots);
    }

    const auto xml = root.createXml();
    if (xml == nullptr)
        return "Failed to create bank XML";

    // The slot limits keep every bank within what the reader accepts; should
    // that ever fail, no file is written that could not be loaded again.
    const auto text = xml->toString();
    if (static_cast<juce::int64> (text.getNumBytesAsUTF8()) > maxUntrustedDocumentBytes)
        return tooLarge;

    const bool written = bankFileStreamOpener ? replaceFileWithText (file, text, bankFileStreamOpener)
                                              : replaceFileWithText (file, text);
    return written ? juce::String() : juce::String ("Cannot write bank file");
}

juce::String KorvelleAudioProcessor::loadBankFromFile (const juce::File& file)
{
    const auto contents = readLimitedRegularFile (file, maxUntrustedDocumentBytes);
    if (contents.result == LimitedFileRead::notARegularFile)
        return notFound;
    if (contents.result != LimitedFileRead::read)
        return invalidFile;

    // The root's name is compared ignoring case, as files were always read.
    const auto reading = readUntrustedXml (contents.bytes.getData(), contents.bytes.getSize());
    if (! reading.tree.isValid() || ! reading.tree.getType().toString().equalsIgnoreCase (bankRootType.toString()))
        return invalidFile;

    restoreBankState (reading.tree);
    return {};
}
