// Parameter handles the sound engine reads on the audio thread, looked up by
// id once when the processor is built so that no block, note or controller
// ever searches the parameter tree by string.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/ParameterIds.h"

#include <array>
#include <atomic>
#include <cmath>

// One parameter: its raw value and, for choice parameters, the choice object.
// Reads are lock-free atomic loads.
//
// A host may send NaN, and the parameter stores it as it comes (the range
// clamps infinities, not NaN). Nothing non-finite may reach the engine,
// whose filters, lines, phases and envelopes would keep it for good, so a
// read of a non-finite value gives the last finite value read instead, or
// the default before there was one.
struct CachedParameter
{
    std::atomic<float>* raw = nullptr;
    juce::AudioParameterChoice* choice = nullptr;
    juce::RangedAudioParameter* parameter = nullptr;

    void bind (juce::AudioProcessorValueTreeState& state, juce::StringRef id);

    // The raw (unnormalised) value, always finite; 0 for a parameter that
    // does not exist.
    float rawValue() const noexcept
    {
        if (raw == nullptr)
            return 0.0f;
        const float value = raw->load (std::memory_order_relaxed);
        if (! std::isfinite (value))
            return lastFinite.load (std::memory_order_relaxed);
        lastFinite.store (value, std::memory_order_relaxed);
        return value;
    }

    // Same result as getChoiceIndex (state, id, numChoices) for a finite
    // value; always within the list.
    int choiceIndex (int numChoices) const noexcept;

    // A switch (two choices) that is on.
    bool isOn() const noexcept { return choiceIndex (2) > 0; }

private:
    // Any thread may read, so the memory is atomic too.
    mutable std::atomic<float> lastFinite { 0.0f };
};

// enable, depth and invert of one mod-wheel target.
struct ModwheelTargetParameters
{
    CachedParameter enable, depth, invert;

    void bind (juce::AudioProcessorValueTreeState& state, const juce::String& target);

    // 0 when off or the wheel is at 0; otherwise depth × wheel, negated when inverted.
    float amount (float modWheel) const noexcept;
};

struct OscillatorParameters
{
    CachedParameter wavePulse, waveSaw, waveTriangle, waveNoise;
    CachedParameter pulseVolume, pulseOctave, sawVolume, sawOctave, triangleVolume, triangleOctave;
    CachedParameter noiseVolume, noiseOctave;
    CachedParameter morphEnable, morphRate;
    CachedParameter enable, voiceMode, pan, panAutomationEnable, panAutomationRate, volume;
    CachedParameter midiChannel, lowNote, highNote, minVelocity, maxVelocity;
    CachedParameter lfoEnable, lfoRate, lfoShape, lfoSweepEnable, lfoSweepRate;
    CachedParameter pulseWidth, tune, attack, decay, sustain, release;
    CachedParameter filterRoute, pwmDepth, pwmRate;

    ModwheelTargetParameters modVolume, modPulseWidth, modTune, modLfoRate, modMorphRate;

    void bind (juce::AudioProcessorValueTreeState& state, int oscillatorIndex);
};

// One of the four filter types: "lp", "bp", "hp" or "notch".
struct FilterTypeParameters
{
    CachedParameter enable, cutoff, resonance, drive, automationEnable, automationRate, envelopeDepth;

    void bind (juce::AudioProcessorValueTreeState& state, const juce::String& type);
};

// The output stages' switches and settings.
struct EffectParameters
{
    CachedParameter distortionEnable, distortionDrive, distortionTone, distortionMix;
    CachedParameter chorusEnable, chorusMix, chorusRate, chorusDepth;
    CachedParameter delayEnable, delayMix, delayTime, delayFeedback;
    CachedParameter reverbEnable, reverbMix, reverbSize, reverbDamping;
    CachedParameter lineNoiseEnable, lineNoiseVolume, lineNoiseFrequency;
    CachedParameter speakerOverdriveEnable, speakerOverdriveVolume;
    CachedParameter bitcrusherAmount;

    void bind (juce::AudioProcessorValueTreeState& state);
};

struct ArpParameters
{
    CachedParameter enable, latch, mode, rate, octaves, steps, hits, gate, swing;

    void bind (juce::AudioProcessorValueTreeState& state);
};

struct EngineParameters
{
    EffectParameters effects;
    ArpParameters arp;

    std::array<OscillatorParameters, 3> oscillators;
    std::array<FilterTypeParameters, 4> filters; // low-pass, band-pass, high-pass, notch

    CachedParameter syncEnable, ringMod, voiceModel, filterCharacter, filterFullSweep;
    CachedParameter filterEnvAttack, filterEnvDecay, filterEnvSustain, filterEnvRelease;
    CachedParameter midiVelocityEnable, midiAftertouchEnable, midiAftertouchAmount, midiAftertouchCurve,
        midiAftertouchRate, midiPitchBendEnable, midiPitchBendRange, midiModWheelEnable, midiSustainPedalEnable;
    CachedParameter masterVolume, portamentoEnable, portamentoRate, paraphonyRate;
    CachedParameter strobeEnable, strobeRate, strobeGap;

    ModwheelTargetParameters modFilterCutoff, modFilterResonance, modFilterDrive, modBitcrusherAmount;
    ModwheelTargetParameters modDistortionDrive, modDistortionMix, modDelayMix, modChorusDepth, modReverbMix;

    // Every parameter by its NRPN number (index in parameterIds).
    std::array<CachedParameter, numParameters> byNumber;

    void bind (juce::AudioProcessorValueTreeState& state);
};
