// Guards in front of JUCE's XML parser for documents from outside.
#include "presets/UntrustedXml.h"

#include <cstring>

namespace
{
const char* skipPast (const char* p, const char* terminator)
{
    if (const auto* found = std::strstr (p, terminator))
        return found + std::strlen (terminator);
    return p + std::strlen (p);
}

bool startsWith (const char* p, const char* prefix)
{
    return std::strncmp (p, prefix, std::strlen (prefix)) == 0;
}

// Measures the document the way the parser will see it, in one pass over the
// raw text, so that a hostile shape is refused before the parser's per-element
// and per-attribute work begins. A "<" that opens neither a closing tag, a
// comment, CDATA, a declaration nor a processing instruction opens an element,
// which nests unless it ends in "/>"; every "=" outside quoted values inside
// its tag counts as an attribute, and every quoted value is measured. A CDATA
// section becomes an element of its own. Counting high is harmless, so
// malformed input errs that way.
bool hasBoundedShape (const char* p)
{
    int depth = 0, elements = 0, attributes = 0, textBytes = 0;

    while (*p != 0)
    {
        if (*p != '<')
        {
            if (! juce::CharacterFunctions::isWhitespace (*p++) && ++textBytes > maxUntrustedTextBytes)
                return false;
            continue;
        }

        ++p;

        if (startsWith (p, "!--"))
            p = skipPast (p, "-->");
        else if (startsWith (p, "![CDATA["))
        {
            if (++elements > maxUntrustedElements)
                return false;
            p = skipPast (p, "]]>");
        }
        else if (*p == '!')
            p = skipPast (p, ">");
        else if (*p == '?')
            p = skipPast (p, "?>");
        else if (*p == '/')
        {
            depth = juce::jmax (0, depth - 1);
            p = skipPast (p, ">");
        }
        else
        {
            if (++elements > maxUntrustedElements)
                return false;

            char quote = 0, lastSignificant = 0;
            const char* valueStart = nullptr;
            int attributesHere = 0;

            for (; *p != 0; ++p)
            {
                if (quote != 0)
                {
                    if (*p == quote)
                        quote = 0;
                    else if (p - valueStart > maxUntrustedAttributeValueBytes)
                        return false;
                }
                else if (*p == '"' || *p == '\'')
                {
                    quote = *p;
                    valueStart = p + 1;
                }
                else if (*p == '>')
                    break;
                else if (*p == '=' && ++attributesHere > maxUntrustedAttributesPerElement)
                    return false;
                else if (! juce::CharacterFunctions::isWhitespace (*p))
                    lastSignificant = *p;
            }

            if ((attributes += attributesHere) > maxUntrustedAttributes)
                return false;

            if (*p == '>')
            {
                if (lastSignificant != '/' && ++depth > maxUntrustedNestingDepth)
                    return false;
                ++p;
            }
        }
    }

    return true;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text)
{
    if (text.getNumBytesAsUTF8() > static_cast<size_t> (maxUntrustedDocumentBytes)
        || text.containsIgnoreCase ("<!DOCTYPE")
        || ! hasBoundedShape (text.toRawUTF8()))
        return nullptr;

    juce::XmlDocument document (text);
    return document.getDocumentElement();
}

std::unique_ptr<juce::XmlElement> parseUntrustedXmlBlock (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356;
    constexpr int headerBytes = 8;

    if (data == nullptr || sizeInBytes <= headerBytes || sizeInBytes > maxUntrustedDocumentBytes
        || juce::ByteOrder::littleEndianInt (data) != magic)
        return nullptr;

    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (length <= 0)
        return nullptr;

    return parseUntrustedXml (juce::String::fromUTF8 (static_cast<const char*> (data) + headerBytes,
                                                      juce::jmin (sizeInBytes - headerBytes, length)));
}
