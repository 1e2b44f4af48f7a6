// What one bank slot may hold. Texts and patches from the page, bank files and
// states are bounded where they enter, so that the largest state and bank
// file the processor can write stay well inside what its reader accepts
// (UntrustedXmlReader.h); SlotLimits.cpp checks that at compile time.
#pragma once

#include "processor/ParameterCount.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>

// Characters of a slot's name, type, description or author; far above what
// the page lets a user type (64, 32, 128 and 32).
constexpr int maxSlotTextLength = 1024;

// A stored patch value is a number's text: at most this many characters from
// ASCII letters, digits, '+', '-', '.' and spaces, all written to XML as they
// are. Anything else is not a value that any patch holds.
constexpr int maxPatchValueLength = 32;

// Bytes of a patch property's name or of an entry's element type; parameter
// ids are at most 29.
constexpr int maxPatchKeyBytes = 64;

// Properties an entry brings besides the six slot properties: the parameter
// values of a full multi patch, one per parameter.
constexpr int maxPatchValues = numParameters;

// The slot properties every bank entry carries, in the order they are written.
namespace slotKeys
{
const juce::Identifier name { "name" }, type { "type" }, description { "description" }, author { "author" },
    isDefault { "isDefault" }, index { "index" };
} // namespace slotKeys

// The text without what XML cannot carry (XmlSafeText.h), cut to
// maxSlotTextLength characters.
juce::String capSlotText (const juce::String& text);

// True for numbers and bools, and for texts that pass the maxPatchValueLength rule.
bool isPlainPatchValue (const juce::var& value);

// isPlainPatchValue for many values, remembering the last texts it judged by
// their string (which it holds on to): the readers share each short value
// among the elements of a document, so most values are met before.
class PlainPatchValueJudge
{
public:
    bool isPlain (const juce::var& value);

private:
    struct Judged
    {
        bool judged = false; // an empty text has an address too: that of every empty string
        juce::String text;
        bool plain = false;
    };
    std::array<Judged, 256> judged;
};

// The patch a slot keeps of an entry read from outside: the entry's type (or
// fallbackType when that is longer than maxPatchKeyBytes), its slot texts cut
// to maxSlotTextLength, and the first maxPatchValues other properties whose
// names fit maxPatchKeyBytes and whose values are plain; no children, since no
// patch has any and nothing reads them. An entry that is all that already is
// returned itself, not copied: patches are never changed in place.
// Values are judged by `judge`, which may be shared by the entries of a list.
juce::ValueTree boundedPatchOf (const juce::ValueTree& entry, const juce::Identifier& fallbackType,
                                PlainPatchValueJudge& judge);
