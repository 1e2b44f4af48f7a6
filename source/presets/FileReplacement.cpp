// Whole-file replacement through a checked temporary file.
#include "presets/FileReplacement.h"

std::unique_ptr<juce::OutputStream> openFileForWriting (const juce::File& file)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file, 16384);
    if (stream->failedToOpen())
        return nullptr;
    return stream;
}

namespace
{
bool writeAndFlush (juce::OutputStream& stream, const juce::String& text)
{
    const bool written = stream.writeText (text, false, false, "\r\n");
    stream.flush();

    // A file stream keeps the error of a buffered write or of the flush itself.
    if (auto* fileStream = dynamic_cast<juce::FileOutputStream*> (&stream))
        return written && fileStream->getStatus().wasOk();

    return written;
}
} // namespace

bool replaceFileWithText (const juce::File& target, const juce::String& text, const OutputStreamOpener& open)
{
    if (target == juce::File() || target.isDirectory() || ! target.getParentDirectory().isDirectory())
        return false;

    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        auto stream = open (temporary.getFile());
        if (stream == nullptr || ! writeAndFlush (*stream, text))
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}
