// Bank files: both banks as one XML text file, written through a checked
// temporary file and read as untrusted input.
#include "processor/PluginProcessor.h"

#include "presets/BankList.h"
#include "presets/FileReplacement.h"
#include "presets/UntrustedXml.h"

#include <optional>

namespace
{
const juce::Identifier bankRootType { "KorvelleBank" };
const juce::String notFound { "Bank file not found" };
const juce::String invalidFile { "Invalid bank file" };

// The file's text, or nothing when it cannot be read or is over the size limit
// (also when it grew past the limit after its size was checked).
std::optional<juce::String> readLimitedText (const juce::File& file)
{
    if (file.getSize() > maxUntrustedDocumentBytes)
        return std::nullopt;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return std::nullopt;

    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, maxUntrustedDocumentBytes + 1);
    if (static_cast<juce::int64> (bytes.getSize()) > maxUntrustedDocumentBytes)
        return std::nullopt;

    return juce::String::createStringFromData (bytes.getData(), static_cast<int> (bytes.getSize()));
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

    const auto text = xml->toString();
    const bool written = bankFileStreamOpener ? replaceFileWithText (file, text, bankFileStreamOpener)
                                              : replaceFileWithText (file, text);
    return written ? juce::String() : juce::String ("Cannot write bank file");
}

juce::String KorvelleAudioProcessor::loadBankFromFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return notFound;

    const auto text = readLimitedText (file);
    if (! text.has_value())
        return invalidFile;

    const auto xml = parseUntrustedXml (*text);
    if (xml == nullptr || ! xml->hasTagName (bankRootType.toString()))
        return invalidFile;

    restoreBankState (juce::ValueTree::fromXml (*xml));
    return {};
}
