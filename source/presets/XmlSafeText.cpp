// Dropping what XML cannot carry from texts.
#include "presets/XmlSafeText.h"

#include <vector>

namespace
{
// The code point of the well-formed UTF-8 sequence at bytes[i] (shortest
// form, no surrogates, at most U+10FFFF), advancing i past it; -1 and one
// byte on for anything else.
juce::int64 decodeStrictly (const juce::uint8* bytes, size_t size, size_t& i)
{
    const auto lead = bytes[i++];
    if (lead < 0x80)
        return lead;

    int extra = 0;
    juce::int64 c = 0, lowest = 0;
    if ((lead & 0xE0) == 0xC0)
        extra = 1, c = lead & 0x1F, lowest = 0x80;
    else if ((lead & 0xF0) == 0xE0)
        extra = 2, c = lead & 0x0F, lowest = 0x800;
    else if ((lead & 0xF8) == 0xF0)
        extra = 3, c = lead & 0x07, lowest = 0x10000;
    else
        return -1;

    if (size - i < static_cast<size_t> (extra))
        return -1;

    for (int k = 0; k < extra; ++k)
        if ((bytes[i + static_cast<size_t> (k)] & 0xC0) != 0x80)
            return -1;

    for (int k = 0; k < extra; ++k)
        c = (c << 6) | (bytes[i++] & 0x3F);

    const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
    return c < lowest || surrogate || c > 0x10FFFF ? -1 : c;
}
} // namespace

bool isXmlCharacter (juce::juce_wchar c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

juce::String xmlSafeText (const juce::String& text)
{
    const auto* bytes = reinterpret_cast<const juce::uint8*> (text.toRawUTF8());
    const auto size = text.getNumBytesAsUTF8();

    const auto keepsNext = [&] (size_t& i)
    {
        const auto c = decodeStrictly (bytes, size, i);
        return c >= 0 && isXmlCharacter (static_cast<juce::juce_wchar> (c));
    };

    // Most texts keep every character: those are returned as they are.
    bool keepsAll = true;
    for (size_t i = 0; i < size && keepsAll;)
        keepsAll = keepsNext (i);

    if (keepsAll)
        return text;

    std::vector<juce::juce_wchar> kept;
    kept.reserve (size + 1);

    for (size_t i = 0; i < size;)
    {
        const auto c = decodeStrictly (bytes, size, i);
        if (c >= 0 && isXmlCharacter (static_cast<juce::juce_wchar> (c)))
            kept.push_back (static_cast<juce::juce_wchar> (c));
    }

    kept.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (kept.data()));
}
