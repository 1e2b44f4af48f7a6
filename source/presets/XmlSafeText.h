// Texts that a written XML document can carry, so that whatever enters a slot
// or a state reads back from the state or bank file it is saved in.
#pragma once

#include <juce_core/juce_core.h>

// True for the characters XML 1.0 allows: tab, line feed, carriage return and
// everything from U+0020 on, except the surrogates, U+FFFE and U+FFFF.
bool isXmlCharacter (juce::juce_wchar c);

// The text without the characters XML cannot carry (most C0 controls among
// them; JUCE writes them as references that no XML reader accepts) and
// without the bytes of invalid UTF-8 sequences; the text itself when it has
// neither.
juce::String xmlSafeText (const juce::String& text);
