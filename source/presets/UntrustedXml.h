// Parsing XML that comes from outside (saved states, bank files) without
// letting it exhaust memory or the stack.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Anything larger is refused before it is parsed.
constexpr juce::int64 maxUntrustedDocumentBytes = 64 * 1024 * 1024;

// Elements nested deeper than this are refused (the parser recurses per level).
constexpr int maxUntrustedNestingDepth = 256;

// The document element, or nullptr when the text does not parse, declares a
// document type (whose entities the parser would expand without bound, or
// load from files) or nests too deeply.
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text);

// The XML of a block in the layout AudioProcessor::copyXmlToBinary writes:
// the magic number, a length and the text. nullptr for any malformed block.
std::unique_ptr<juce::XmlElement> parseUntrustedXmlBlock (const void* data, int sizeInBytes);
