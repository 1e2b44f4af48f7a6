// Patch key names and the reading of stored patch values.
#include "presets/PatchKeys.h"

#include <cmath>
#include <limits>

const std::array<const char*, 9> arpParameterIds { "arp_enable", "arp_mode",  "arp_rate",
                                                   "arp_octaves", "arp_gate", "arp_swing",
                                                   "arp_latch",  "arp_hits", "arp_steps" };

juce::String makeOscillatorKey (int oscillator, const juce::String& suffix)
{
    return "osc" + juce::String (oscillator + 1) + "_" + suffix;
}

juce::String findPatchKeyForSuffix (const juce::ValueTree& patch, const juce::String& suffix)
{
    for (int oscillator = 0; oscillator < 3; ++oscillator)
    {
        const auto key = makeOscillatorKey (oscillator, suffix);
        if (patch.hasProperty (juce::Identifier (key)))
            return key;
    }

    return suffix;
}

bool isMidiChannelKey (const juce::String& key)
{
    return key.endsWith ("_midi_channel");
}

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

float clampedToUnit (double value)
{
    if (std::isnan (value))
        return notANumber;

    return static_cast<float> (juce::jlimit (0.0, 1.0, value));
}

// The decimal value of a text made only of digits, saturating far above 16
// so that long digit strings cannot overflow.
int saturatingDigitValue (const juce::String& digits)
{
    int value = 0;
    for (auto c : digits)
        value = juce::jmin (value * 10 + static_cast<int> (c - '0'), 1000);
    return value;
}

float channelNumberToValue (double channel)
{
    return static_cast<float> ((channel - 1.0) / 15.0);
}
} // namespace

float readPatchValue (const juce::var& value, const juce::String& key)
{
    if (! isMidiChannelKey (key))
        return clampedToUnit (static_cast<double> (value));

    // Tested before the value is turned into text: JUCE writes a double as
    // text through an int conversion, undefined for a NaN.
    const auto number = static_cast<double> (value);
    if (std::isnan (number))
        return notANumber;

    const auto text = value.toString();
    if (text.containsOnly ("0123456789"))
    {
        const auto channel = saturatingDigitValue (text);
        if (channel >= 1 && channel <= 16)
            return channelNumberToValue (channel);
    }

    // Whole-number check on the float the value narrows to, as the parameter
    // would hold it; the double is bounded first so the narrowing is defined.
    const auto narrowed = static_cast<float> (juce::jlimit (-1.0e6, 1.0e6, number));
    if (narrowed > 1.0f && narrowed <= 16.0f && narrowed == std::floor (narrowed))
        return channelNumberToValue (narrowed);

    return clampedToUnit (number);
}
