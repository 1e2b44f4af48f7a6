// Replacing a file's contents as a whole: the text goes to a fresh hidden
// file beside the target, and only a complete, flushed write replaces it.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// Opens the stream the new contents are written to; nullptr when it cannot.
using OutputStreamOpener = std::function<std::unique_ptr<juce::OutputStream> (const juce::File&)>;

// A buffered FileOutputStream on the file. One that did not open is returned
// too: its status tells why (such as "Permission denied").
std::unique_ptr<juce::OutputStream> openFileForWriting (const juce::File& file);

// Writes text as UTF-8 without byte-order mark, with CR LF line ends. Fails,
// with the target as it was and the reason to show the user, when the target
// is a folder or its folder is missing, or when opening, writing, flushing or
// replacing fails.
juce::Result replaceFileWithText (const juce::File& target, const juce::String& text,
                                  const OutputStreamOpener& open = openFileForWriting);
