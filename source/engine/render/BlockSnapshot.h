// Everything the render loop needs from the parameters for one block, read
// at block start with the mod wheel and aftertouch applied (and again at the
// sample where a controller moves or MIDI writes a parameter), so the
// per-sample code touches no parameter at all.
#pragma once

#include "engine/FilterCoefficients.h"
#include "engine/layer/LayerWaveforms.h"
#include "engine/layer/WaveformMorph.h"
#include "engine/modulation/AmplitudeEnvelope.h"
#include "engine/render/EngineParameters.h"

#include <array>

namespace VoiceMode
{
constexpr int poly = 0;
constexpr int mono = 1;
constexpr int pseudo = 2;
} // namespace VoiceMode

// Constant-power pan: left cos, right sin of pan × π/2 (pan 0..1).
struct PanGains
{
    float left = 0.0f, right = 0.0f;
};
PanGains panGains (float pan);

struct OscillatorSnapshot
{
    bool pulse = false, saw = false, triangle = false, noise = false; // the oscillator's own switches
    bool morph = false;        // Layer morph (off for oscillator 1 under ring modulation)
    float morphRate = 0.0f;    // cycles per second
    bool filterRoute = false;
    LayerWaveformSettings layer; // flags, weights, shifts and noise colour of the Layer model
    WaveformList waveformList;   // built from the Layer flags

    float pulseWidth = 0.5f;
    float pwmRate = 0.0f, pwmDepth = 0.0f;
    int fixedPulseWidth12 = 0; // comparator value while the pulse-width modulation is off
    float tune = 0.0f;         // semitones
    float tuneFactor = 1.0f;   // 2^(tune / 12)

    AmplitudeEnvelopeSettings envelope;

    bool lfoOn = false;
    float lfoRate = 0.0f;
    int lfoShape = 0;
    bool enabled = false;      // counts as enabled (oscillators 1 and 2 also under coupling)
    float pan = 0.5f;
    float panLeft = 0.0f, panRight = 0.0f; // gains of the fixed pan (without automation)
    bool panAutomation = false;
    float panAutomationRate = 0.0f;
    bool sweepOn = false;
    float sweepRate = 0.0f;
    int voiceMode = VoiceMode::poly;
    float volume = 0.0f;       // aftertouch included
};

struct FilterTypeSnapshot
{
    bool on = false;
    float cutoff = 0.0f, resonance = 0.1f, drive = 0.0f;
    bool automation = false;
    float automationRate = 0.0f;
    float envelopeDepth = 0.0f; // raw depth of this type
    CutoffCoefficients base;    // settings of the unmodulated cutoff
};

// Controller values the MIDI front leaves for the block.
struct ControllerValues
{
    float modWheel = 0.0f;        // stored CC 1
    float pitchBend = 0.0f;       // stored bend, -1..1
    float aftertouchLevel = 0.0f; // stored pressure, 0..1
};

struct BlockSnapshot
{
    std::array<OscillatorSnapshot, 3> oscillators;
    std::array<FilterTypeSnapshot, 4> filters; // low-pass, band-pass, high-pass, notch

    bool sync = false, ring = false, coupled = false;
    bool sidModel = true, model6581 = true;
    bool anyFilter = false, fullSweep = false;
    float lineFrequency = 50.0f;

    float filterEnvAttack = 0.0f, filterEnvDecay = 0.0f, filterEnvSustain = 0.0f, filterEnvRelease = 0.0f;

    float bitcrusherAmount = 0.0f;
    float crushLevels = 4096.0f;
    float accumulatorScale = 0.0f;

    float effectiveModWheel = 0.0f;
    float aftertouch = 0.0f;           // at; its vibrato and pitch offset move per sample
    float vibratoRate = 0.0f;
    float bendFactor = 1.0f;

    float masterVolume = 0.0f;
    float outputGain = 1.0f;           // 1 + 1.25 × at
    bool portamentoOn = false;
    float portamentoRate = 0.0f;
    double portamentoCoefficient = 0.0; // 1 - exp(-max(rate, 0.001) / sr)
    float paraphonyRate = 0.0f;

    bool strobeOn = false;
    float strobePeriod = 0.0f, strobeGap = 0.0f;

    // Mod-wheel amounts of the effect targets, for the output stages.
    float modDistortionDrive = 0.0f, modDistortionMix = 0.0f, modDelayMix = 0.0f, modChorusDepth = 0.0f,
          modReverbMix = 0.0f;
};

// Reads the block's snapshot from the parameter handles.
BlockSnapshot takeBlockSnapshot (const EngineParameters& parameters, const ControllerValues& controllers,
                                 double sampleRate);

// Mod-wheel amount of one target: 0 when its switch is off or the wheel is at
// 0, otherwise depth × wheel, negated when inverted. Reads by id.
float getModwheelTargetAmount (juce::AudioProcessorValueTreeState& state, juce::StringRef enableId,
                               juce::StringRef depthId, juce::StringRef invertId, float modWheel);

// (index of a 10-step volume list + 1) × 0.1.
float readWaveVolume (const CachedParameter& parameter);
// Semitones of a harmonic-offset list: 0, 12, 19, 24, 28, 31, 34.
int readHarmonicOffset (const CachedParameter& parameter);

// Effective aftertouch for the block: the shaped pressure times the amount,
// 0 when aftertouch is off.
float effectiveAftertouch (const EngineParameters& parameters, float aftertouchLevel);
