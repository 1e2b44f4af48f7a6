/*
 * Removes the numeric character references that name characters XML cannot carry from a document's
 * bytes, and copies every other byte unchanged. The scan jumps from one '&' to the next with
 * memchr, and characterReferenceAt decides whether a well-formed "&#...;" or "&#x...;" starts
 * there and which character it names. Output is built only after the first reference is dropped,
 * so a document that holds none costs no copy.
 */
#include "presets/ForbiddenCharacterReferences.h"

#include "presets/XmlSafeText.h"

#include <cstring>

namespace
{
// The length of the reference "&#...;" or "&#x...;" that starts at `text`,
// and the character it names in `character`; 0 when none starts there. Ten
// digits at most: more would name no character anyway.
size_t characterReferenceAt (const char* text, size_t available, juce::juce_wchar& character)
{
    if (available < 4 || text[0] != '&' || text[1] != '#')
        return 0;

    const bool hex = text[2] == 'x';
    size_t at = hex ? 3 : 2;
    const size_t firstDigit = at;
    juce::uint64 value = 0;

    for (; at < available && at - firstDigit <= 10; ++at)
    {
        const char c = text[at];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;

        if (digit < 0)
            break;

        value = value * (hex ? 16u : 10u) + static_cast<juce::uint64> (digit);
    }

    // An eleventh digit also fails here. For example, "&#x1;" reads hex digit 1, stops at the ';'
    // at offset 4, and returns 5 with character 1, while "&#x;" has no digits and returns 0.
    if (at == firstDigit || at >= available || text[at] != ';' || at - firstDigit > 10)
        return 0;

    // Values past 0x10ffff become 0xfffe, a code point outside XML's character range, so the
    // reference is judged as unnamable rather than by a cut-down value.
    character = value > 0x10ffff ? static_cast<juce::juce_wchar> (0xfffe) : static_cast<juce::juce_wchar> (value);
    return at + 1;
}
} // namespace

std::string withoutForbiddenCharacterReferences (const char* text, size_t sizeInBytes)
{
    std::string result;
    size_t copied = 0;

    for (const char* found = text; (found = static_cast<const char*> (std::memchr (found, '&', sizeInBytes - static_cast<size_t> (found - text)))) != nullptr;)
    {
        const auto at = static_cast<size_t> (found - text);
        juce::juce_wchar character = 0;
        const auto length = characterReferenceAt (found, sizeInBytes - at, character);

        if (length > 0 && ! isXmlCharacter (character))
        {
            if (result.empty())
                result.reserve (sizeInBytes);
            result.append (text + copied, at - copied);
            copied = at + length;
        }

        // A reference is skipped whole, so a '&' inside it is never scanned again. Any other '&'
        // advances by one byte.
        found += length > 0 ? length : 1;
        if (found >= text + sizeInBytes)
            break;
    }

    // copied stays 0 only when nothing was dropped, even when a dropped reference starts at offset
    // 0, because then copied becomes its length.
    if (copied == 0)
        return {};

    result.append (text + copied, sizeInBytes - copied);
    return result;
}
