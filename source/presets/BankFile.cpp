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
const juce::String cannotWrite { "Cannot write bank file" };

// What went wrong, then the file's full path and why, each after ": " when
// there is one. The page and older tests match on the leading text.
juce::String bankFileProblem (const juce::String& what, const juce::File& file, const juce::String& why = {})
{
    auto text = what;
    if (file != juce::File())
        text << ": " << file.getFullPathName();
    if (why.isNotEmpty())
        text << ": " << why;
    return text;
}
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
        return bankFileProblem (tooLarge, file);

    const auto written = bankFileStreamOpener ? replaceFileWithText (file, text, bankFileStreamOpener)
                                              : replaceFileWithText (file, text);
    return written.wasOk() ? juce::String() : bankFileProblem (cannotWrite, file, written.getErrorMessage());
}

juce::String KorvelleAudioProcessor::loadBankFromFile (const juce::File& file)
{
    const auto contents = readLimitedRegularFile (file, maxUntrustedDocumentBytes);
    if (contents.result == LimitedFileRead::notARegularFile)
        return bankFileProblem (notFound, file, file.exists() ? "not a regular file" : "");
    if (contents.result != LimitedFileRead::read)
        return bankFileProblem (invalidFile, file, contents.failure.isNotEmpty() ? contents.failure : "cannot be read");

    // The root's name is compared ignoring case, as files were always read.
    const auto reading = readUntrustedXml (contents.bytes.getData(), contents.bytes.getSize());
    if (! reading.tree.isValid())
        return bankFileProblem (invalidFile, file, reading.error);
    if (! reading.tree.getType().toString().equalsIgnoreCase (bankRootType.toString()))
        return bankFileProblem (invalidFile, file, "the root element is not \"" + bankRootType.toString() + "\"");

    restoreBankState (reading.tree);
    return {};
}
