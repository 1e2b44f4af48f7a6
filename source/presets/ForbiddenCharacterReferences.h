// Earlier versions read states and bank files with a reader that accepted
// character references to characters XML cannot carry ("&#1;"), and JUCE
// writes such characters that way; so saved projects and bank files can hold
// them, although no XML parser accepts them. They are dropped before parsing,
// as such characters are dropped from any text that enters a slot.
#pragma once

#include <cstddef>
#include <string>

// The document without its references to characters XML cannot carry; empty
// when it holds none, so the caller parses the original. Every other byte
// stays as it is, including anything that is not a well-formed reference.
std::string withoutForbiddenCharacterReferences (const char* text, size_t sizeInBytes);
