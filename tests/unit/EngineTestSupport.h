// Helpers for engine tests: parameter writes by id, a prepared processor and
// blocks of MIDI.
#pragma once

#include "ParameterTestHelpers.h"
#include "processor/PluginProcessor.h"

#include <initializer_list>

namespace engine_test
{
// Sets a parameter to a plain value (a choice parameter to a choice index).
inline void set (KorvelleAudioProcessor& p, const char* id, float plainValue)
{
    setPlainValue (p, id, plainValue);
}

inline float normalised (KorvelleAudioProcessor& p, const char* id)
{
    return p.parameters.getParameter (id)->getValue();
}

// Everything that would colour a plain note switched off: no filters, one
// oscillator (osc1, pulse) on channel 1.
inline void useBareOscillator1 (KorvelleAudioProcessor& p)
{
    for (const char* id : { "filter_lp_enable", "filter_bp_enable", "filter_hp_enable", "filter_notch_enable",
                            "osc2_enable", "osc3_enable" })
        set (p, id, 0.0f);
}

inline void prepare (KorvelleAudioProcessor& p, double rate = 48000.0, int block = 512)
{
    p.setPlayConfigDetails (0, 2, rate, block);
    p.prepareToPlay (rate, block);
}

// Renders one block with the given short MIDI messages at sample 0.
inline juce::AudioBuffer<float> renderBlock (KorvelleAudioProcessor& p, std::initializer_list<juce::MidiMessage> events,
                                             int numSamples = 512)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::MidiBuffer midi;
    for (const auto& e : events)
        midi.addEvent (e, 0);
    p.processBlock (buffer, midi);
    return buffer;
}

inline juce::MidiMessage cc (int channel, int number, int value)
{
    return juce::MidiMessage::controllerEvent (channel, number, value);
}
} // namespace engine_test
