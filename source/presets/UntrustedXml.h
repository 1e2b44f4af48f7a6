// Parsing XML that comes from outside (saved states, bank files) without
// letting it exhaust time, memory or the stack.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Anything larger is refused before it is parsed. The largest state or bank
// file the processor can write stays well below it (see SlotLimits.h).
constexpr juce::int64 maxUntrustedDocumentBytes = 16 * 1024 * 1024;

// Elements nested deeper than this are refused (the parser recurses per level).
constexpr int maxUntrustedNestingDepth = 256;

// A full state has 405 elements (the root, 273 parameters, the bank state, two
// lists and 128 entries) and a full bank file 131; lists may carry extra
// entries, which the reader skips.
constexpr int maxUntrustedElements = 1024;

// A bank entry carries at most the 273 parameter values, "name" and the five
// other slot properties. A slot's patch sets each property by name, a search
// of those already set, so the work per element grows with the square of this
// number.
constexpr int maxUntrustedAttributesPerElement = 279;

// Every new attribute name goes into JUCE's global string pool, a sorted array
// in which each insert moves the names after it, so the work grows with the
// square of the number of distinct names. A full state holds about 36,300
// attributes, under about 300 names.
constexpr int maxUntrustedAttributes = 48 * 1024;

// The parser grows an attribute value by exactly what each character reference
// or run of text adds, copying the value so far each time, so its work grows
// with the square of the value's length. The longest value a state or bank
// file holds is a slot text at its cap, every character escaped (10 KiB).
constexpr int maxUntrustedAttributeValueBytes = 16 * 1024;

// States and bank files hold no text between their elements, but the parser
// spends an allocation on every character reference there.
constexpr int maxUntrustedTextBytes = 64 * 1024;

// The document element, or nullptr when the text does not parse, declares a
// document type (whose entities the parser would expand without bound, or
// load from files), nests too deeply or holds more elements, attributes, text
// or longer attribute values than the limits above.
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text);

// The XML of a block in the layout AudioProcessor::copyXmlToBinary writes:
// the magic number, a length and the text. nullptr for any malformed block.
std::unique_ptr<juce::XmlElement> parseUntrustedXmlBlock (const void* data, int sizeInBytes);
