// Reading the page's arguments and building the replies the bank and patch
// functions give: the numeric rule, the saturating whole-number read,
// BridgeResult and PatchMetadata.
#pragma once

#include <juce_core/juce_core.h>

namespace nativeArguments
{
// Only ints and doubles count as numbers (not 64-bit ints, bools or texts).
bool isNumeric (const juce::var& value) noexcept;

// True when the list has at least `count` elements and the first `count` are numeric.
bool hasNumericArguments (const juce::Array<juce::var>& arguments, int count) noexcept;

// A numeric argument as a whole number: doubles are truncated toward zero and
// saturate at the int range (not-a-number gives 0).
int toWholeNumber (const juce::var& value) noexcept;

// The page's description of a patch to store; empty texts keep the slot's own.
struct PatchMetadata
{
    juce::String name, type, description, author;
};

// An object gives its four properties, a string the name alone, anything else nothing.
PatchMetadata readPatchMetadata (const juce::Array<juce::var>& arguments, int index);

// {"success", "message"[, "filePath" on success when given]}.
juce::var makeBridgeResult (const juce::String& error, const juce::String& filePathOnSuccess = {});
juce::var makeBridgeResult (const juce::Result& result);
} // namespace nativeArguments
