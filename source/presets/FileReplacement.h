// Replacing a file's contents as a whole: the text goes to a fresh hidden
// file beside the target, and only a complete, flushed write replaces it.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// Opens the stream the new contents are written to; nullptr when it cannot.
using OutputStreamOpener = std::function<std::unique_ptr<juce::OutputStream> (const juce::File&)>;

// A buffered FileOutputStream on the file, or nullptr when it did not open.
std::unique_ptr<juce::OutputStream> openFileForWriting (const juce::File& file);

// Writes text as UTF-8 without byte-order mark, with CR LF line ends. Returns
// false, with the target as it was, when the target is a folder or its folder
// is missing, or when opening, writing, flushing or replacing fails.
bool replaceFileWithText (const juce::File& target, const juce::String& text,
                          const OutputStreamOpener& open = openFileForWriting);
