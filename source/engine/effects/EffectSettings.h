// What the output stages need of one block: every effect's switch and
// settings, read once per block, and the glide coefficients.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/render/EngineParameters.h"
#include "engine/render/RenderTypes.h"

// Mod-wheel amounts of the effect targets, worked out by the block snapshot.
struct EffectModAmounts
{
    float distortionDrive = 0.0f;
    float distortionMix = 0.0f;
    float delayMix = 0.0f;
    float chorusDepth = 0.0f;
    float reverbMix = 0.0f;
    float bitcrusherAmount = 0.0f;
};

struct EffectSettings
{
    float sampleRate = 44100.0f;

    bool distortionOn = false;
    float distortionDrive = 1.0f; // 1..8
    float distortionTone = 0.0f;
    float distortionMix = 0.0f;

    bool chorusOn = false;
    float chorusMix = 0.0f;
    float chorusRate = 0.0f; // Hz
    float chorusDepth = 0.0f;

    bool delayOn = false;
    float delayMix = 0.0f;
    float delayTime = 0.28f; // seconds
    float delayFeedback = 0.0f;
    float delayGlide = 0.0f; // per-sample coefficient, 20 ms time constant

    bool reverbOn = false;
    float reverbMix = 0.0f;
    float reverbSize = 0.58f;
    float reverbDamping = 0.0f;
    float reverbGlide = 0.0f; // per-sample coefficient, 30 ms time constant

    bool lineNoiseOn = false;
    float lineNoiseVolume = 0.0f;
    float lineFrequency = 50.0f; // Hz

    bool speakerOverdriveOn = false;
    float speakerOverdriveVolume = 0.0f;

    float bitcrusherAmount = 0.0f;
    float crushLevels = 4096.0f;
};

// Per-sample coefficient of a one-pole glide with the given time constant.
float glideCoefficient (float sampleRate, float timeConstantSeconds);

EffectSettings readEffectSettings (const EffectParameters& parameters, const EffectModAmounts& mod,
                                   double sampleRate);
