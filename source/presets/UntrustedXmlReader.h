// Reading XML that comes from outside (saved states, bank files) into a
// ValueTree with a streaming parser, refusing on the spot any document that
// would take more time, memory or nesting than a state or bank file needs.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Anything larger is refused before it is parsed. The largest state or bank
// file the processor can write stays well below it (see SlotLimits.h).
constexpr juce::int64 maxUntrustedDocumentBytes = 16 * 1024 * 1024;

// Elements nested deeper than this are refused; no state or bank file nests
// deeper than 4.
constexpr int maxUntrustedNestingDepth = 256;

// A full state has 405 elements (the root, 273 parameters, the bank state, two
// lists and 128 entries) and a full bank file 131; lists may carry extra
// entries, which the reader skips.
constexpr int maxUntrustedElements = 1024;

// A bank entry carries at most the 273 parameter values, "name" and the five
// other slot properties. A tree sets each property by name, a search of those
// already set, so the work per element grows with the square of this number.
constexpr int maxUntrustedAttributesPerElement = 279;

// A full state holds about 36,300 attributes.
constexpr int maxUntrustedAttributes = 48 * 1024;

// Every new element or attribute name goes into JUCE's global string pool,
// shared by every instance, and stays there while a tree holds it. A state can
// name each of its 128 entries and each entry's values differently (about
// 35,100 names in all); the default state uses about 300.
constexpr int maxUntrustedDistinctNames = 36 * 1024;

// Bytes of an attribute value as read (UTF-8, references replaced). The
// longest value a state or bank file holds is a slot text at its cap, 4 KiB
// at most.
constexpr int maxUntrustedAttributeValueBytes = 16 * 1024;

// Bytes the parser may have read without reporting them, checked every 64 KiB:
// so a start tag, comment, processing instruction or other piece of markup
// longer than this is refused (one ending within the last 64 KiB may pass).
// The longest a state or bank file holds is an entry's start tag with every
// value at its cap, below 90 KiB.
constexpr int maxUntrustedMarkupBytes = 256 * 1024;

// Bytes of text other than white space in the whole document, CDATA included.
// States and bank files hold none; the reader skips it.
constexpr int maxUntrustedTextBytes = 64 * 1024;

// Comments, processing instructions and CDATA sections, in all. States and
// bank files hold none; the parser spends on the shortest as much as on a
// few hundred plain characters.
constexpr int maxUntrustedCommentsAndInstructions = 1024;

// Line breaks in text, CDATA included (a reference to one counts). The parser
// reports each line break on its own, at a cost of a hundred plain
// characters; a state or bank file has one per element at most.
constexpr int maxUntrustedTextLineBreaks = 64 * 1024;

// Bytes of attribute values in all, as read. Each becomes a string of the
// tree. The most a state or bank file holds is about 3.2 MB: slot texts at
// their cap of four-byte characters and patch values at theirs.
constexpr int maxUntrustedValueBytes = 4 * 1024 * 1024;

// White space in attribute values, which reaches the tree as spaces. The
// parser takes each white space character of a value as a piece of its own,
// at the cost of a hundred plain characters. The most a state or bank file
// holds is a space for each character of each slot text and patch value:
// 1,642,496.
constexpr int maxUntrustedValueSpaces = 2 * 1024 * 1024;

// Bytes of element and attribute names, counted in every start tag they occur
// in. The parser copies, hashes and compares a name each time it meets one,
// and hashes a new one again each time its table grows: names cost it more
// than anything else a document can hold. A full state names its 36,300 or so
// attributes with at most 64 bytes each, about 2.3 MB.
constexpr int maxUntrustedNameBytes = 3 * 1024 * 1024;

// Character and entity references, counted as the ampersands that start them
// anywhere in the document (a state or bank file holds no other). The parser
// spends on one reference what it spends on a hundred plain characters. The
// most a state or bank file holds is one for each character of each slot
// text: 524,288.
constexpr int maxUntrustedReferences = 640 * 1024;

struct UntrustedXmlReading
{
    juce::ValueTree tree; // the document element; invalid when the document is refused
    juce::String error;   // why it was refused, with the place; empty when read
};

// The document element of UTF-8 XML as a tree: each element becomes a tree of
// its name, its attributes properties holding their texts, its child elements
// child trees; text, CDATA, comments and processing instructions are skipped.
// Refused: a document that is larger or holds more than the limits above, one
// that declares a document type (whose entities could expand without bound or
// come from files), invalid UTF-8, characters XML cannot carry, and anything
// else that is not well-formed XML. Whatever encoding the document declares,
// it is read as UTF-8, the only one the processor writes; a document that
// starts as UTF-16 or UTF-32 do (a byte-order mark, or a zero byte among its
// first two) is refused before it is parsed.
// How the text goes to the parser: in chunks with the markup check between
// them, or whole where no piece of markup can be held back longer than the
// markup limit. The outcome is the same; tests compare the two.
enum class UntrustedXmlFeeding
{
    asFitting,
    inChunks
};

UntrustedXmlReading readUntrustedXml (const void* data, size_t sizeInBytes,
                                      UntrustedXmlFeeding feeding = UntrustedXmlFeeding::asFitting);

// The same for a block in the layout AudioProcessor::copyXmlToBinary writes:
// the magic number, the length of the text and the text, which ends at the
// length, the end of the block or its first zero byte, whichever comes first.
UntrustedXmlReading readUntrustedXmlBlock (const void* data, int sizeInBytes);
