// State files: a bounded read of a regular file, then the state reader.
#include "presets/StateFile.h"

#include "presets/LimitedFileReading.h"
#include "presets/UntrustedXmlReader.h"
#include "processor/PluginProcessor.h"

// Eight of the nine extra bytes are the magic number and length that head a state block.
const juce::int64 maxStateFileBytes = maxUntrustedDocumentBytes + 9;

juce::String loadStateFromFile (KorvelleAudioProcessor& processor, const juce::File& file)
{
    const auto contents = readLimitedRegularFile (file, maxStateFileBytes);

    if (contents.result == LimitedFileRead::notARegularFile)
        return "The state file was not found, or is not a regular file.";

    // Any other failure lands here; the file's size picks the message, and >> 20 turns the byte
    // limit into MiB, so 16 MiB shows as 16.
    if (contents.result != LimitedFileRead::read)
        return file.getSize() > maxStateFileBytes ? "The state file is larger than any state ("
                                                        + juce::String (maxUntrustedDocumentBytes >> 20) + " MiB)."
                                                  : juce::String ("The state file cannot be read.");

    // The read is bounded by maxStateFileBytes, so the size fits an int; an empty refusal means
    // the state was restored.
    const auto refusal = processor.restoreState (contents.bytes.getData(), static_cast<int> (contents.bytes.getSize()));
    return refusal.isEmpty() ? juce::String() : "The file holds no valid state: " + refusal;
}
