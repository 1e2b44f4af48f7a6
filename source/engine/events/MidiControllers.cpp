// Aftertouch curves and NRPN parameter writes.
#include "engine/events/MidiControllers.h"

#include "processor/ParameterIds.h"

#include <algorithm>
#include <cmath>

float applyAftertouchCurve (float x, int curve)
{
    switch (curve)
    {
        case AftertouchCurve::soft:
            // Pressure up to 0.3 gives silence; above it, 0.3..1 is rescaled to 0..1 and raised to
            // the fourth power, so x = 0.65 gives 0.5⁴ = 0.0625.
            return x <= 0.3f ? 0.0f : std::pow ((x - 0.3f) / 0.7f, 4.0f);
        case AftertouchCurve::hard:
            // The linear map is clamped to 0..1 before the square root, so the output reaches 1
            // from x = 0.76 on (1.25 × 0.76 + 0.05 = 1).
            return std::sqrt (std::min (std::max (1.25f * x + 0.05f, 0.0f), 1.0f));
        default:
            return x;
    }
}

int combineSevenBitPair (int msb, int lsb)
{
    // The bits stay apart only while both halves are 0..127; msb 2 and lsb 3 give 259.
    return (msb << 7) | lsb;
}

float nrpnDataValue (int msb, int lsb)
{
    // 16383 is the largest 14-bit value (127 × 128 + 127), so a full pair maps to exactly 1.0.
    return static_cast<float> (msb * 128 + lsb) / 16383.0f;
}

bool setNormalisedParameter (juce::RangedAudioParameter* parameter, float value)
{
    if (parameter == nullptr)
        return false;

    parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
    return true;
}

bool setNormalisedParameter (juce::AudioProcessorValueTreeState& state, juce::StringRef id, float value)
{
    return setNormalisedParameter (state.getParameter (id), value);
}

bool setParameterFromNrpn (juce::AudioProcessorValueTreeState& state, int index, int msb, int lsb)
{
    if (! isValidNrpnIndex (index))
        return false;

    return setNormalisedParameter (state, parameterIds[(size_t) index], nrpnDataValue (msb, lsb));
}

bool stepNormalisedParameter (juce::RangedAudioParameter* parameter, float delta)
{
    if (parameter == nullptr)
        return false;

    // The clamp holds the ends, so an increment at 1.0 leaves the value at 1.0.
    parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, parameter->getValue() + delta));
    return true;
}
