// Whole-file replacement through a checked temporary file.
#include "presets/FileReplacement.h"

// 16384 is the stream's buffer size in bytes. A stream that failed to open is still returned, so
// writeAndFlush can report its status.
std::unique_ptr<juce::OutputStream> openFileForWriting (const juce::File& file)
{
    return std::make_unique<juce::FileOutputStream> (file, 16384);
}

namespace
{
juce::Result writeAndFlush (juce::OutputStream& stream, const juce::String& text)
{
    // Only a FileOutputStream reports open and write errors. Any other stream, such as one from a
    // custom opener, is judged by writeText's result alone.
    auto* fileStream = dynamic_cast<juce::FileOutputStream*> (&stream);
    if (fileStream != nullptr && fileStream->failedToOpen())
        return juce::Result::fail ("cannot create a file in its folder: " + fileStream->getStatus().getErrorMessage());

    // No UTF-16 and no byte-order mark, with "\r\n" for line ends.
    const bool written = stream.writeText (text, false, false, "\r\n");
    stream.flush();

    // A file stream keeps the error of a buffered write or of the flush itself.
    if (fileStream != nullptr && fileStream->getStatus().failed())
        return juce::Result::fail ("writing failed: " + fileStream->getStatus().getErrorMessage());

    return written ? juce::Result::ok() : juce::Result::fail ("writing failed");
}
} // namespace

juce::Result replaceFileWithText (const juce::File& target, const juce::String& text, const OutputStreamOpener& open)
{
    if (target == juce::File())
        return juce::Result::fail ("no file given");
    if (target.isDirectory())
        return juce::Result::fail ("it is a folder");
    if (! target.getParentDirectory().isDirectory())
        return juce::Result::fail ("its folder does not exist");

    // The hidden temporary file sits beside the target. Its destructor removes it whenever a step
    // below returns early.
    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        const auto stream = open (temporary.getFile());
        if (stream == nullptr)
            return juce::Result::fail ("cannot create a file in its folder");

        if (const auto written = writeAndFlush (*stream, text); written.failed())
            return written;
    }

    return temporary.overwriteTargetFileWithTemporary() ? juce::Result::ok()
                                                        : juce::Result::fail ("the written file could not take its place");
}
