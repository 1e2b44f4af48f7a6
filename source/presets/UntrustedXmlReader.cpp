// Outside XML into ValueTrees through expat, with the limits enforced as the
// parser reports each element, attribute and run of text.
#include "presets/UntrustedXmlReader.h"

#include "presets/ForbiddenCharacterReferences.h"
#include "presets/HeldBackMarkup.h"
#include "presets/HugePages.h"
#include "presets/KeyedHash.h"
#include "presets/SharedTexts.h"

#include <expat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
juce::String placeText (juce::int64 line, juce::int64 column)
{
    return " (line " + juce::String (line) + ", column " + juce::String (column) + ")";
}

// Multiply-shift of an address into a table of 2^(64 - shift) places.
size_t slotOfAddress (const void* address, std::uint64_t multiplier, int shift) noexcept
{
    const auto value = static_cast<std::uint64_t> (reinterpret_cast<std::uintptr_t> (address));
    return static_cast<size_t> ((value * multiplier) >> shift);
}

// Pooled names, told apart by the address of their text, which the pool
// keeps one of per name for as long as an identifier holds it. The addresses
// are spread by an odd multiplier drawn per process, and the table is kept
// at most half full.
class PooledNameSet
{
public:
    bool holds (const juce::Identifier& name) const noexcept
    {
        for (auto at = slotOf (name); ! places[at].isNull(); at = (at + 1) & (places.size() - 1))
            if (places[at] == name)
                return true;
        return false;
    }

    // The name is not held yet.
    void add (const juce::Identifier& name)
    {
        if ((count + 1) * 2 > places.size())
        {
            std::vector<juce::Identifier> old (places.size() * 2);
            old.swap (places);
            --shift;
            for (auto& held : old)
                if (! held.isNull())
                    place (std::move (held));
        }

        place (name);
        ++count;
    }

    size_t size() const noexcept { return count; }

private:
    size_t slotOf (const juce::Identifier& name) const noexcept
    {
        return slotOfAddress (name.getCharPointer().getAddress(), multiplier, shift);
    }

    void place (juce::Identifier name)
    {
        auto at = slotOf (name);
        while (! places[at].isNull())
            at = (at + 1) & (places.size() - 1);
        places[at] = std::move (name);
    }

    std::vector<juce::Identifier> places = std::vector<juce::Identifier> (256);
    int shift = 64 - 8; // the table's 256 places
    size_t count = 0;
    std::uint64_t multiplier = processHashKey().second | 1;
};

class TreeBuilder
{
public:
    TreeBuilder() : parser (XML_ParserCreate ("UTF-8")) {}
    ~TreeBuilder()
    {
        if (parser != nullptr)
            XML_ParserFree (parser);
    }
    TreeBuilder (const TreeBuilder&) = delete;
    TreeBuilder& operator= (const TreeBuilder&) = delete;

    UntrustedXmlReading read (const char* text, int sizeInBytes, UntrustedXmlFeeding feeding)
    {
        if (parser == nullptr)
            return { {}, "no memory for the parser" };

        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, startElement, endElement);
        XML_SetCharacterDataHandler (parser, characterData);
        XML_SetStartDoctypeDeclHandler (parser, startDoctype);
        XML_SetEntityDeclHandler (parser, entityDeclaration);
        XML_SetCommentHandler (parser, comment);
        XML_SetProcessingInstructionHandler (parser, processingInstruction);
        XML_SetStartCdataSectionHandler (parser, startCdataSection);

        if (! parse (text, sizeInBytes, feeding))
        {
            const auto place = refusalPlace.isNotEmpty()
                                   ? refusalPlace
                                   : placeText ((juce::int64) XML_GetCurrentLineNumber (parser),
                                                (juce::int64) XML_GetCurrentColumnNumber (parser) + 1);
            return { {}, (refusal.isNotEmpty() ? refusal : juce::String (XML_ErrorString (XML_GetErrorCode (parser))))
                             + place };
        }

        return { root, {} };
    }

private:
    // Expat reports a start tag, comment or processing instruction only once
    // it has read all of it, and spends time on every attribute of a start tag
    // before the limits above can look at them. So the text goes in in chunks,
    // and the parser may hold back at most maxUntrustedMarkupBytes unreported.
    // Where no chunk boundary can fall that far into a piece of markup, the
    // text goes in whole: the outcome is the same, and expat then need not
    // count lines and columns over every chunk it is given (some 12
    // instructions a byte). It is copied into expat's buffer, fresh memory
    // of the document's size, in huge pages where the system has them.
    bool parse (const char* text, int sizeInBytes, UntrustedXmlFeeding feeding)
    {
        if (feeding == UntrustedXmlFeeding::asFitting
            && markupHeldBackStaysWithin (text, static_cast<size_t> (sizeInBytes), chunkBytes, maxUntrustedMarkupBytes,
                                          maxPiecesOfMarkup))
        {
            auto* buffer = XML_GetBuffer (parser, sizeInBytes);
            if (buffer == nullptr)
                return false;

            preferHugePages (buffer, static_cast<size_t> (sizeInBytes));
            std::memcpy (buffer, text, static_cast<size_t> (sizeInBytes));
            return XML_ParseBuffer (parser, sizeInBytes, XML_TRUE) == XML_STATUS_OK;
        }

        for (int fed = 0; fed < sizeInBytes;)
        {
            const auto chunk = juce::jmin (chunkBytes, sizeInBytes - fed);
            const bool last = fed + chunk == sizeInBytes;

            if (XML_Parse (parser, text + fed, chunk, last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK)
                return false;

            fed += chunk;
            const auto reported = juce::jmax ((XML_Index) 0, XML_GetCurrentByteIndex (parser));
            if (! last && fed - reported > maxUntrustedMarkupBytes)
            {
                refusal = "markup longer than " + juce::String (maxUntrustedMarkupBytes) + " bytes";
                return false;
            }
        }

        return true;
    }

    static constexpr int chunkBytes = 64 * 1024;

    // A document with more start tags, end tags, comments, processing
    // instructions and CDATA sections than this is refused whatever it holds.
    static constexpr size_t maxPiecesOfMarkup = 2 * maxUntrustedElements + maxUntrustedCommentsAndInstructions + 1;

    static TreeBuilder& of (void* userData) { return *static_cast<TreeBuilder*> (userData); }

    static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        of (userData).onStart (name, attributes);
    }

    static void XMLCALL endElement (void* userData, const XML_Char*)
    {
        auto& builder = of (userData);
        if (builder.refusal.isEmpty() && ! builder.open.empty())
            builder.open.pop_back();
    }

    static void XMLCALL characterData (void* userData, const XML_Char* text, int length)
    {
        of (userData).onText (text, length);
    }

    static void XMLCALL startDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        of (userData).refuse ("a document type declaration is not accepted");
    }

    static void XMLCALL entityDeclaration (void* userData, const XML_Char*, int, const XML_Char*, int,
                                          const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
    {
        of (userData).refuse ("an entity declaration is not accepted");
    }

    static void XMLCALL comment (void* userData, const XML_Char*) { of (userData).countCommentOrInstruction(); }

    static void XMLCALL processingInstruction (void* userData, const XML_Char*, const XML_Char*)
    {
        of (userData).countCommentOrInstruction();
    }

    static void XMLCALL startCdataSection (void* userData) { of (userData).countCommentOrInstruction(); }

    // Refused at the start of the piece, where the parser stands while it reports it.
    void countCommentOrInstruction()
    {
        if (++commentsAndInstructions > maxUntrustedCommentsAndInstructions && refusal.isEmpty())
        {
            refusalPlace = placeText ((juce::int64) XML_GetCurrentLineNumber (parser),
                                      (juce::int64) XML_GetCurrentColumnNumber (parser) + 1);
            refuse ("more than " + juce::String (maxUntrustedCommentsAndInstructions)
                    + " comments, processing instructions and CDATA sections");
        }
    }

    void refuse (const juce::String& why)
    {
        if (refusal.isEmpty())
        {
            refusal = why;
            XML_StopParser (parser, XML_FALSE);
        }
    }

    // The pooled identifier of a name, counting each distinct one; null when
    // refused. The pool finds the name under its keyed hash, and the pool
    // holds one text per name, so the document's names are told apart by the
    // address of their pooled text: each name is hashed once, wherever it
    // goes.
    juce::Identifier identifierOf (const char* name)
    {
        juce::Identifier identifier (name);
        if (distinctNames.holds (identifier))
            return identifier;

        if (distinctNames.size() >= static_cast<size_t> (maxUntrustedDistinctNames))
        {
            refuse ("more than " + juce::String (maxUntrustedDistinctNames) + " distinct names");
            return {};
        }

        distinctNames.add (identifier);
        return identifier;
    }

    // The same for an attribute's name. Expat hands the same name out at the
    // same address for the whole document, so names are looked up by their
    // address first; an identifier found that way is taken when its text is
    // the name's. The address table is a cache: a name that finds neither its
    // address nor a free place within a few places is looked up by its text.
    juce::Identifier attributeNameOf (const char* name)
    {
        const auto mask = attributeNames.size() - 1;
        auto at = addressSlot (name);

        for (size_t probe = 0; probe < maxAddressProbes; ++probe, at = (at + 1) & mask)
        {
            auto& known = attributeNames[at];
            if (known.address == nullptr)
            {
                auto identifier = identifierOf (name);
                if (identifier.isNull())
                    return identifier;

                known = { name, identifier };
                if (++knownAddresses * 2 > attributeNames.size())
                    growAttributeNames();
                return identifier;
            }

            if (known.address != name)
                continue;

            if (std::strcmp (known.identifier.getCharPointer().getAddress(), name) != 0)
                if (auto other = identifierOf (name); ! other.isNull())
                    known.identifier = other;

            return known.identifier;
        }

        return identifierOf (name);
    }

    // Multiply-shift with an odd multiplier drawn per process: where the
    // addresses a document's names get fall in the table cannot be aimed.
    size_t addressSlot (const char* address) const noexcept
    {
        return slotOfAddress (address, addressMultiplier, addressShift);
    }

    void growAttributeNames()
    {
        std::vector<KnownName> old (attributeNames.size() * 2);
        old.swap (attributeNames);
        --addressShift;
        knownAddresses = 0;
        const auto mask = attributeNames.size() - 1;

        for (auto& known : old)
            if (known.address != nullptr)
                for (auto at = addressSlot (known.address), probe = size_t { 0 }; probe < maxAddressProbes;
                     ++probe, at = (at + 1) & mask)
                    if (attributeNames[at].address == nullptr)
                    {
                        attributeNames[at] = std::move (known);
                        ++knownAddresses;
                        break;
                    }
    }

    // An element's type: most elements have the type of the one before.
    juce::Identifier elementTypeOf (const char* name)
    {
        if (lastType.isNull() || std::strcmp (lastType.getCharPointer().getAddress(), name) != 0)
            lastType = identifierOf (name);
        return lastType;
    }

    void onStart (const XML_Char* name, const XML_Char** attributes)
    {
        if (refusal.isNotEmpty())
            return;

        if (++elements > maxUntrustedElements)
            return refuse ("more than " + juce::String (maxUntrustedElements) + " elements");

        if (static_cast<int> (open.size()) >= maxUntrustedNestingDepth)
            return refuse ("nesting deeper than " + juce::String (maxUntrustedNestingDepth) + " levels");

        int count = 0;
        while (attributes[2 * count] != nullptr)
            ++count;

        if (count > maxUntrustedAttributesPerElement)
            return refuse ("more than " + juce::String (maxUntrustedAttributesPerElement) + " attributes in one element");

        if ((attributeCount += count) > maxUntrustedAttributes)
            return refuse ("more than " + juce::String (maxUntrustedAttributes) + " attributes");

        nameBytes += static_cast<juce::int64> (std::strlen (name));
        for (int i = 0; i < count; ++i)
            nameBytes += static_cast<juce::int64> (std::strlen (attributes[2 * i]));
        if (nameBytes > maxUntrustedNameBytes)
            return refuse ("more than " + juce::String (maxUntrustedNameBytes) + " bytes of names");

        const auto type = elementTypeOf (name);
        if (type.isNull())
            return;

        // Expat refuses an element that names an attribute twice, so the
        // properties can go into the tree in one go, without a search each.
        juce::Array<juce::NamedValueSet::NamedValue> properties;
        properties.ensureStorageAllocated (count);

        for (int i = 0; i < count; ++i)
        {
            const auto* value = attributes[2 * i + 1];
            const auto length = std::strlen (value);
            if (length > static_cast<size_t> (maxUntrustedAttributeValueBytes))
                return refuse ("an attribute value longer than " + juce::String (maxUntrustedAttributeValueBytes)
                               + " bytes");

            if ((valueBytes += static_cast<juce::int64> (length)) > maxUntrustedValueBytes)
                return refuse ("more than " + juce::String (maxUntrustedValueBytes) + " bytes of attribute values");

            if ((valueSpaces += std::count (value, value + length, ' ')) > maxUntrustedValueSpaces)
                return refuse ("more than " + juce::String (maxUntrustedValueSpaces) + " spaces in attribute values");

            const auto key = attributeNameOf (attributes[2 * i]);
            if (key.isNull())
                return;

            properties.add ({ key, juce::var (values.of (value, length)) });
        }

        juce::ValueTree tree (type, juce::NamedValueSet (std::move (properties)));

        if (open.empty())
            root = tree;
        else
            open.back().appendChild (tree, nullptr);

        open.push_back (std::move (tree));
    }

    void onText (const XML_Char* text, int length)
    {
        if (refusal.isNotEmpty())
            return;

        for (int i = 0; i < length; ++i)
        {
            if (text[i] == '\n')
            {
                if (++textLineBreaks > maxUntrustedTextLineBreaks)
                {
                    refusalPlace = placeInText (text, i);
                    return refuse ("more than " + juce::String (maxUntrustedTextLineBreaks) + " line breaks in text");
                }
            }
            else if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && ++textBytes > maxUntrustedTextBytes)
            {
                refusalPlace = placeInText (text, i);
                return refuse ("more than " + juce::String (maxUntrustedTextBytes) + " bytes of text");
            }
        }
    }

    // The place of the character holding byte `at` of a run of text being
    // reported. Expat reports a run in pieces that depend on how the text was
    // fed, and after a stop gives the place where the piece ends; counted from
    // the piece's start, the place is the same either way. Line ends in the
    // run are already "\n" alone, and the column counts characters.
    juce::String placeInText (const XML_Char* text, int at) const
    {
        auto line = static_cast<juce::int64> (XML_GetCurrentLineNumber (parser));
        auto column = static_cast<juce::int64> (XML_GetCurrentColumnNumber (parser));

        while (at > 0 && (static_cast<unsigned char> (text[at]) & 0xC0) == 0x80)
            --at;

        for (int i = 0; i < at; ++i)
        {
            if (text[i] == '\n')
                ++line, column = 0;
            else if ((static_cast<unsigned char> (text[i]) & 0xC0) != 0x80)
                ++column;
        }

        return placeText (line, column + 1);
    }

    XML_Parser parser;
    juce::String refusal, refusalPlace;
    juce::ValueTree root;
    std::vector<juce::ValueTree> open;
    PooledNameSet distinctNames;
    SharedTexts values;
    struct KnownName
    {
        const char* address = nullptr;
        juce::Identifier identifier;
    };
    static constexpr size_t maxAddressProbes = 16;
    std::vector<KnownName> attributeNames = std::vector<KnownName> (1024);
    size_t knownAddresses = 0;
    int addressShift = 64 - 10; // the table's 1024 places
    std::uint64_t addressMultiplier = processHashKey().first | 1;
    juce::Identifier lastType;
    int elements = 0, attributeCount = 0, textLineBreaks = 0, commentsAndInstructions = 0;
    juce::int64 textBytes = 0, nameBytes = 0, valueBytes = 0, valueSpaces = 0;
};
} // namespace

namespace
{
// What a document's start shows it to be when it is not UTF-8, or nullptr.
// Expat follows a UTF-16 byte-order mark, or a start of "00 3C" or "3C 00",
// whatever encoding it is told, and the markup check would then read the
// wrong bytes; no UTF-8 document starts so (0xFE and 0xFF are never UTF-8,
// and XML holds no zero byte).
const char* otherEncodingOf (const char* text, size_t sizeInBytes)
{
    const auto byte = [text] (size_t at) { return static_cast<unsigned char> (text[at]); };

    if (sizeInBytes >= 2 && ((byte (0) == 0xFE && byte (1) == 0xFF) || (byte (0) == 0xFF && byte (1) == 0xFE)))
        return "a UTF-16 or UTF-32 byte-order mark";

    if (byte (0) == 0 || (sizeInBytes >= 2 && byte (1) == 0))
        return "a zero byte at the start, as UTF-16 or UTF-32 have";

    return nullptr;
}

// Where the reference that passes maxUntrustedReferences starts, or nullptr.
// Counted before parsing, since the parser tells nothing of the references in
// attribute values; an ampersand in a comment, CDATA section or processing
// instruction counts too, as no state or bank file holds one there.
const char* referencePastLimit (const char* text, size_t sizeInBytes)
{
    const auto* end = text + sizeInBytes;
    int count = 0;
    for (const auto* at = text; (at = static_cast<const char*> (std::memchr (at, '&', static_cast<size_t> (end - at)))) != nullptr; ++at)
        if (++count > maxUntrustedReferences)
            return at;
    return nullptr;
}

// The place of the character at `at`, counted as the parser counts: lines
// broken by "\n", "\r\n" or "\r", columns in characters.
juce::String placeOf (const char* text, const char* at)
{
    juce::int64 line = 1, column = 1;
    for (const auto* c = text; c < at; ++c)
    {
        if (*c == '\n' || *c == '\r')
        {
            if (*c == '\r' && c + 1 < at && c[1] == '\n')
                ++c;
            ++line, column = 1;
        }
        else if ((static_cast<unsigned char> (*c) & 0xC0) != 0x80)
        {
            ++column;
        }
    }
    return placeText (line, column);
}
} // namespace

UntrustedXmlReading readUntrustedXml (const void* data, size_t sizeInBytes, UntrustedXmlFeeding feeding)
{
    if (sizeInBytes > static_cast<size_t> (maxUntrustedDocumentBytes))
        return { {}, "larger than " + juce::String (maxUntrustedDocumentBytes) + " bytes" };

    if (data == nullptr || sizeInBytes == 0)
        return { {}, "empty" };

    const auto* text = static_cast<const char*> (data);
    if (const auto* encoding = otherEncodingOf (text, sizeInBytes))
        return { {}, juce::String (encoding) + "; only UTF-8 is read" + placeText (1, 1) };

    if (const auto* reference = referencePastLimit (text, sizeInBytes))
        return { {}, "more than " + juce::String (maxUntrustedReferences) + " references" + placeOf (text, reference) };

    const auto cleaned = withoutForbiddenCharacterReferences (text, sizeInBytes);
    if (! cleaned.empty())
        text = cleaned.data(), sizeInBytes = cleaned.size();

    TreeBuilder builder;
    return builder.read (text, static_cast<int> (sizeInBytes), feeding);
}

UntrustedXmlReading readUntrustedXmlBlock (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356;
    constexpr int headerBytes = 8;

    if (data == nullptr || sizeInBytes <= headerBytes || juce::ByteOrder::littleEndianInt (data) != magic)
        return { {}, "not a state block" };

    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (length <= 0)
        return { {}, "not a state block" };

    const auto* text = static_cast<const char*> (data) + headerBytes;
    auto size = juce::jmin (static_cast<size_t> (sizeInBytes - headerBytes), static_cast<size_t> (length));

    if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, size)))
        size = static_cast<size_t> (zero - text);

    return readUntrustedXml (text, size);
}
