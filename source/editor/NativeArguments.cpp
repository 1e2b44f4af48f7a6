// The argument rules every native function shares.
#include "editor/NativeArguments.h"

#include <cmath>
#include <limits>

namespace nativeArguments
{
bool isNumeric (const juce::var& value) noexcept
{
    // 64-bit ints, bools and strings fail this test, so "3" or true is not a number.
    return value.isInt() || value.isDouble();
}

bool hasNumericArguments (const juce::Array<juce::var>& arguments, int count) noexcept
{
    // Only the first `count` elements are checked; any later ones may be of any type. A count of 0
    // always passes.
    if (arguments.size() < count)
        return false;

    for (int i = 0; i < count; ++i)
        if (! isNumeric (arguments.getReference (i)))
            return false;

    return true;
}

// Ints pass through unchanged, and doubles are clamped and then truncated. For example, 2.9 gives
// 2, -2.9 gives -2, 1e12 gives the int maximum, and NaN gives 0.
int toWholeNumber (const juce::var& value) noexcept
{
    if (value.isInt())
        return static_cast<int> (value);

    const auto number = static_cast<double> (value);

    if (std::isnan (number))
        return 0;

    // Converting a double outside the int range is undefined behaviour, so clamp first.
    constexpr auto lowest = static_cast<double> (std::numeric_limits<int>::min());
    // Both int limits are exactly representable as doubles, so the clamped value always fits when
    // it is converted back.
    constexpr auto highest = static_cast<double> (std::numeric_limits<int>::max());
    return static_cast<int> (std::trunc (juce::jlimit (lowest, highest, number)));
}

PatchMetadata readPatchMetadata (const juce::Array<juce::var>& arguments, int index)
{
    PatchMetadata metadata;

    // An index past the end gives all four texts empty.
    if (index >= arguments.size())
        return metadata;

    const auto& argument = arguments.getReference (index);

    if (argument.isObject())
    {
        if (auto* object = argument.getDynamicObject())
        {
            const auto text = [object] (const char* key)
            {
                // A missing key gives an empty text, as does an object with none of the four keys.
                return object->hasProperty (key) ? object->getProperty (key).toString() : juce::String();
            };

            metadata.name = text ("name");
            metadata.type = text ("type");
            metadata.description = text ("description");
            metadata.author = text ("author");
        }
    }
    else if (argument.isString())
    {
        metadata.name = argument.toString();
    }

    return metadata;
}

juce::var makeBridgeResult (const juce::String& error, const juce::String& filePathOnSuccess)
{
    auto* object = new juce::DynamicObject();
    // Success is judged only by an empty error. The path is added only on success and only when it
    // is given.
    const auto success = error.isEmpty();
    object->setProperty ("success", success);
    object->setProperty ("message", error);

    if (success && filePathOnSuccess.isNotEmpty())
        object->setProperty ("filePath", filePathOnSuccess);

    return juce::var (object);
}

juce::var makeBridgeResult (const juce::Result& result)
{
    // An ok Result has an empty message, so it becomes success with no file path.
    return makeBridgeResult (result.getErrorMessage());
}
} // namespace nativeArguments
