// Plain helpers of the MIDI front: aftertouch curves, 14-bit pairs and the
// NRPN parameter writes.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Aftertouch curve choices of "midi_aftertouch_curve".
namespace AftertouchCurve
{
constexpr int linear = 0;
constexpr int soft = 1;
constexpr int hard = 2;
} // namespace AftertouchCurve

// Shapes a pressure 0..1. "Soft" is silent up to 0.3; "Hard" never reaches 0
// (sqrt(0.05) at no pressure). Unknown curves pass x through.
float applyAftertouchCurve (float x, int curve);

// (msb << 7) | lsb.
int combineSevenBitPair (int msb, int lsb);

// The 14-bit data value of an NRPN pair mapped onto 0..1.
float nrpnDataValue (int msb, int lsb);

// Sets a parameter to a normalised value clamped to 0..1, notifying the host.
// False when there is no parameter.
bool setNormalisedParameter (juce::RangedAudioParameter* parameter, float value);
bool setNormalisedParameter (juce::AudioProcessorValueTreeState& state, juce::StringRef id, float value);

// Writes the parameter numbered index (0..272 in parameterIds) with the data
// pair; any other index changes nothing and gives false.
bool setParameterFromNrpn (juce::AudioProcessorValueTreeState& state, int index, int msb, int lsb);

// Steps a parameter's normalised value by delta (data increment and
// decrement), clamped to 0..1. Nothing happens without a parameter: false.
bool stepNormalisedParameter (juce::RangedAudioParameter* parameter, float delta);

// A controller message that writes the selected NRPN parameter: data entry
// (CC 6, 38), increment or decrement (CC 96, 97).
inline bool isNrpnDataEntry (const juce::uint8* data, int size)
{
    return size >= 3 && (data[0] & 0xF0) == 0xB0 && (data[1] == 6 || data[1] == 38 || data[1] == 96 || data[1] == 97);
}

// Parameter numbers that NRPN can address.
inline bool isValidNrpnIndex (int index) { return static_cast<unsigned> (index) <= 272u; }
