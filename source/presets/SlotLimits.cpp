// Bounding what enters a bank slot, and the proof that the bounds keep every
// written state and bank file readable.
#include "presets/SlotLimits.h"

#include "presets/BankSlot.h"
#include "presets/UntrustedXmlReader.h"
#include "presets/XmlSafeText.h"
#include "processor/ParameterCount.h"

#include <array>
#include <cstdint>

namespace
{
bool isSlotText (const juce::Identifier& key)
{
    return key == slotKeys::name || key == slotKeys::type || key == slotKeys::description || key == slotKeys::author;
}

bool fitsKeyBytes (const juce::Identifier& key)
{
    return key.getCharPointer().sizeInBytes() - 1 <= static_cast<size_t> (maxPatchKeyBytes);
}

bool isAsciiLetterOrDigit (juce::juce_wchar c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The largest bank file that slots within these limits can give, in the
// layout JUCE's default text format writes: entries indented by four spaces,
// an attribute wrapped onto a new line under the first one once the line is
// long, a character outside JUCE's plain set escaped as up to "&#1114111;".
// The state writes the same entries on one line, plus one small element per
// parameter, and is smaller.
constexpr juce::int64 maxEscapedCharacterBytes = 10;
constexpr juce::int64 attributeFrameBytes = 2 + (4 + maxPatchKeyBytes + 1) + 4; // break, indent, ' ', '="', '"'
constexpr juce::int64 slotTextAttributeBytes = attributeFrameBytes + 11 + maxSlotTextLength * maxEscapedCharacterBytes;
constexpr juce::int64 patchValueAttributeBytes = attributeFrameBytes + maxPatchKeyBytes + maxPatchValueLength;
constexpr juce::int64 numberAttributeBytes = attributeFrameBytes + 9 + 11; // "isDefault", "-2147483648"
constexpr juce::int64 largestEntryBytes = (4 + 1 + maxPatchKeyBytes + 2 + 2) + 4 * slotTextAttributeBytes
                                          + maxPatchValues * patchValueAttributeBytes + 2 * numberAttributeBytes;
constexpr juce::int64 largestParameterElementBytes = 256;
constexpr juce::int64 documentFrameBytes = 4096; // declaration, root, lists, project tempo
constexpr juce::int64 largestWrittenDocumentBytes = 2 * numBankSlots * largestEntryBytes
                                                    + numParameters * largestParameterElementBytes
                                                    + documentFrameBytes;

static_assert (largestEntryBytes * 2 < maxUntrustedMarkupBytes,
               "the largest entry's start tag must stay well inside the reader's markup limit");
static_assert (largestWrittenDocumentBytes * 4 / 3 < maxUntrustedDocumentBytes,
               "the largest state or bank file must stay well inside the reader's size limit");
static_assert (1 + numParameters + 1 + 2 + 2 * numBankSlots <= maxUntrustedElements,
               "a full state must stay inside the reader's element limit");
static_assert (maxPatchValues + 6 <= maxUntrustedAttributesPerElement,
               "a full entry must stay inside the reader's attribute limit per element");
static_assert (maxSlotTextLength * 4 <= maxUntrustedAttributeValueBytes,
               "a slot text at its cap, four UTF-8 bytes a character, must stay inside the reader's value limit");
static_assert (8 + 3 + 2 * numBankSlots * (1 + maxPatchValues + 6) <= maxUntrustedDistinctNames,
               "every element and attribute of a full state named differently must stay inside the reader's name limit");
static_assert (1 + 2 * numParameters + 2 * numBankSlots * (maxPatchValues + 6) <= maxUntrustedAttributes,
               "a full state must stay inside the reader's attribute limit");
// Every name of an entry at the key limit; a parameter's element names "PARAM", "id" and "value".
static_assert (4096 + numParameters * 12 + 2 * numBankSlots * (maxPatchValues + 7) * maxPatchKeyBytes <= maxUntrustedNameBytes,
               "the names of a full state must stay inside the reader's limit on bytes of names");
static_assert (2 * numBankSlots * 4 * maxSlotTextLength <= maxUntrustedReferences,
               "every character of every slot text written as a reference must stay inside the reader's reference limit");
// Four bytes a character at most; a parameter's value and the project tempo are numbers.
static_assert (4096 + numParameters * 32 + 2 * numBankSlots * (4 * 4 * maxSlotTextLength + maxPatchValues * maxPatchValueLength + 2 * 11)
                   <= maxUntrustedValueBytes,
               "the values of a full state must stay inside the reader's limit on bytes of values");
static_assert (2 * numBankSlots * (4 * maxSlotTextLength + maxPatchValues * maxPatchValueLength) <= maxUntrustedValueSpaces,
               "slot texts and patch values all of spaces must stay inside the reader's limit on spaces in values");
static_assert (maxUntrustedElements + 16 <= maxUntrustedTextLineBreaks,
               "a line break after each element must stay inside the reader's limit on line breaks in text");
} // namespace

juce::String capSlotText (const juce::String& text)
{
    const auto safe = xmlSafeText (text);
    return safe.length() > maxSlotTextLength ? safe.substring (0, maxSlotTextLength) : safe;
}

bool isPlainPatchValue (const juce::var& value)
{
    if (! value.isString())
        return value.isDouble() || value.isInt() || value.isInt64() || value.isBool();

    // Every character allowed is ASCII, so bytes and characters count alike.
    static const auto allowed = []
    {
        std::array<bool, 256> table {};
        for (juce::juce_wchar c = 0; c < 256; ++c)
            table[(size_t) c] = isAsciiLetterOrDigit (c) || c == '+' || c == '-' || c == '.' || c == ' ';
        return table;
    }();

    // Only as far as the longest plain value: a value read from outside can
    // be thousands of characters long.
    const auto text = value.toString();
    const auto* start = text.toRawUTF8();
    const auto* end = start;
    while (end - start <= maxPatchValueLength && allowed[static_cast<unsigned char> (*end)])
        ++end;

    return *end == 0 && end - start <= maxPatchValueLength;
}

bool PlainPatchValueJudge::isPlain (const juce::var& value)
{
    if (! value.isString())
        return isPlainPatchValue (value);

    const auto text = value.toString();
    const auto address = static_cast<std::uint64_t> (reinterpret_cast<std::uintptr_t> (text.getCharPointer().getAddress()));
    auto& last = judged[static_cast<size_t> ((address * 0x9E3779B97F4A7C15u) >> 56)];

    // The same address is the same string: the one held here keeps it alive.
    if (! last.judged || last.text.getCharPointer() != text.getCharPointer())
        last = { true, text, isPlainPatchValue (value) };

    return last.plain;
}

namespace
{
// Whether a patch keeps a property other than a slot text, counting the
// parameter values kept so far.
bool keepsValue (const juce::NamedValueSet::NamedValue& property, int& values, PlainPatchValueJudge& judge)
{
    const bool numberedSlotKey = property.name == slotKeys::isDefault || property.name == slotKeys::index;
    if (! (numberedSlotKey || (values < maxPatchValues && fitsKeyBytes (property.name)))
        || ! judge.isPlain (property.value))
        return false;

    values += numberedSlotKey ? 0 : 1;
    return true;
}

// Whether a patch keeps the property just as the entry has it.
bool keepsAsItIs (const juce::NamedValueSet::NamedValue& property, int& values, PlainPatchValueJudge& judge)
{
    if (! isSlotText (property.name))
        return keepsValue (property, values, judge);

    if (! property.value.isString())
        return false;

    const auto text = property.value.toString();
    return capSlotText (text).getCharPointer() == text.getCharPointer();
}
} // namespace

// Most entries need no change, which is found out before anything is copied.
// Otherwise the kept properties, in their order, go into the patch in one go
// (setting them one by one searches those set so far each time).
juce::ValueTree boundedPatchOf (const juce::ValueTree& entry, const juce::Identifier& fallbackType,
                                PlainPatchValueJudge& judge)
{
    const auto& properties = entry.getProperties();
    const bool typeFits = fitsKeyBytes (entry.getType());

    if (typeFits && entry.getNumChildren() == 0)
    {
        int values = 0;
        bool whole = true;
        for (const auto& property : properties)
            if (! (whole = keepsAsItIs (property, values, judge)))
                break;

        if (whole)
            return entry;
    }

    juce::Array<juce::NamedValueSet::NamedValue> kept;
    kept.ensureStorageAllocated (properties.size());
    int values = 0;

    for (const auto& property : properties)
    {
        if (isSlotText (property.name))
            kept.add ({ property.name, juce::var (capSlotText (property.value.toString())) });
        else if (keepsValue (property, values, judge))
            kept.add (property);
    }

    return juce::ValueTree (typeFits ? entry.getType() : fallbackType, juce::NamedValueSet (std::move (kept)));
}
