// Outside XML into ValueTrees through expat, with the limits enforced as the
// parser reports each element, attribute and run of text.
#include "presets/UntrustedXmlReader.h"

#include "presets/ForbiddenCharacterReferences.h"
#include "presets/HeldBackMarkup.h"
#include "presets/KeyedHash.h"
#include "presets/SharedTexts.h"

#include <expat.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace
{
juce::String placeText (juce::int64 line, juce::int64 column)
{
    return " (line " + juce::String (line) + ", column " + juce::String (column) + ")";
}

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
    // count lines and columns over every chunk it is given.
    bool parse (const char* text, int sizeInBytes, UntrustedXmlFeeding feeding)
    {
        if (feeding == UntrustedXmlFeeding::asFitting
            && markupHeldBackStaysWithin (text, static_cast<size_t> (sizeInBytes), chunkBytes, maxUntrustedMarkupBytes))
            return XML_Parse (parser, text, sizeInBytes, XML_TRUE) == XML_STATUS_OK;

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

    void refuse (const juce::String& why)
    {
        if (refusal.isEmpty())
        {
            refusal = why;
            XML_StopParser (parser, XML_FALSE);
        }
    }

    // The pooled identifier of a name, counting each distinct one. A name met
    // before is found without making a string of it. An ordered map: its
    // worst case is a few comparisons of the name, whatever names come.
    const juce::Identifier* identifierOf (const char* name)
    {
        const std::string_view text (name);
        if (const auto found = names.find (text); found != names.end())
            return &found->second;

        if (static_cast<int> (names.size()) >= maxUntrustedDistinctNames)
        {
            refuse ("more than " + juce::String (maxUntrustedDistinctNames) + " distinct names");
            return nullptr;
        }

        // Keyed by the pooled text itself, which the identifier keeps alive.
        const juce::Identifier identifier (name);
        const std::string_view pooled (identifier.getCharPointer().getAddress(), text.size());
        return &names.try_emplace (pooled, identifier).first->second;
    }

    // The same for an attribute's name. Expat hands the same name out at the
    // same address for the whole document, so names are looked up by their
    // address first; an identifier found that way is taken when its text is
    // the name's. The address table is a cache: a name that finds neither its
    // address nor a free place within a few places is looked up by its text.
    const juce::Identifier* attributeNameOf (const char* name)
    {
        const auto mask = attributeNames.size() - 1;
        auto at = addressSlot (name);

        for (size_t probe = 0; probe < maxAddressProbes; ++probe, at = (at + 1) & mask)
        {
            auto& known = attributeNames[at];
            if (known.address == nullptr)
            {
                const auto* identifier = identifierOf (name);
                if (identifier == nullptr)
                    return nullptr;

                known = { name, identifier };
                if (++knownAddresses * 2 > attributeNames.size())
                    growAttributeNames();
                return identifier;
            }

            if (known.address != name)
                continue;

            if (std::strcmp (known.identifier->getCharPointer().getAddress(), name) != 0)
                if (const auto* other = identifierOf (name))
                    known.identifier = other;

            return known.identifier;
        }

        return identifierOf (name);
    }

    // Multiply-shift with an odd multiplier drawn per process: where the
    // addresses a document's names get fall in the table cannot be aimed.
    size_t addressSlot (const char* address) const noexcept
    {
        const auto value = static_cast<std::uint64_t> (reinterpret_cast<std::uintptr_t> (address));
        return static_cast<size_t> ((value * addressMultiplier) >> addressShift);
    }

    void growAttributeNames()
    {
        std::vector<KnownName> old (attributeNames.size() * 2);
        old.swap (attributeNames);
        --addressShift;
        knownAddresses = 0;
        const auto mask = attributeNames.size() - 1;

        for (const auto& known : old)
            if (known.address != nullptr)
                for (auto at = addressSlot (known.address), probe = size_t { 0 }; probe < maxAddressProbes;
                     ++probe, at = (at + 1) & mask)
                    if (attributeNames[at].address == nullptr)
                    {
                        attributeNames[at] = known;
                        ++knownAddresses;
                        break;
                    }
    }

    // An element's type: most elements have the type of the one before.
    const juce::Identifier* elementTypeOf (const char* name)
    {
        if (lastType == nullptr || std::strcmp (lastType->getCharPointer().getAddress(), name) != 0)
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

        const auto* type = elementTypeOf (name);
        if (type == nullptr)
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

            const auto* key = attributeNameOf (attributes[2 * i]);
            if (key == nullptr)
                return;

            properties.add ({ *key, juce::var (values.of (value, length)) });
        }

        juce::ValueTree tree (*type, juce::NamedValueSet (std::move (properties)));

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
            if (text[i] != ' ' && text[i] != '\t' && text[i] != '\n' && text[i] != '\r'
                && ++textBytes > maxUntrustedTextBytes)
            {
                refusalPlace = placeInText (text, i);
                return refuse ("more than " + juce::String (maxUntrustedTextBytes) + " bytes of text");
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
    std::map<std::string_view, juce::Identifier> names;
    SharedTexts values;
    struct KnownName
    {
        const char* address = nullptr;
        const juce::Identifier* identifier = nullptr;
    };
    static constexpr size_t maxAddressProbes = 16;
    std::vector<KnownName> attributeNames = std::vector<KnownName> (1024);
    size_t knownAddresses = 0;
    int addressShift = 64 - 10; // the table's 1024 places
    std::uint64_t addressMultiplier = processHashKey().first | 1;
    const juce::Identifier* lastType = nullptr;
    int elements = 0, attributeCount = 0;
    juce::int64 textBytes = 0;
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
