// Reading the effect settings of a block.
#include "engine/EffectSettings.h"

#include "engine/NoiseEffects.h"
#include "processor/ParameterIds.h"

#include <algorithm>
#include <cmath>

namespace
{
// Relaxed atomic read of the parameter's current value. The id must name a parameter of the state.
float raw (juce::AudioProcessorValueTreeState& state, const char* id)
{
    return state.getRawParameterValue (id)->load (std::memory_order_relaxed);
}

// Treats any choice index above 0 of a two-entry choice as on.
bool isOn (juce::AudioProcessorValueTreeState& state, const char* id)
{
    return getChoiceIndex (state, id, 2) > 0;
}
} // namespace

// Per-sample weight of a one-pole glide that covers about 63% of the distance in the time
// constant. At 48 kHz and 0.02 s it is 1 - exp(-1/960), about 0.00104.
float glideCoefficient (float sampleRate, float timeConstantSeconds)
{
    return 1.0f - std::exp (-1.0f / (sampleRate * timeConstantSeconds));
}

EffectSettings readEffectSettings (juce::AudioProcessorValueTreeState& state, const EffectModAmounts& mod,
                                   double sampleRate)
{
    EffectSettings s;
    s.sampleRate = static_cast<float> (sampleRate);

    s.distortionOn = isOn (state, "distortion_enable");
    // Modulation is added before the clamp. A stored drive of 7 plus modulation of 2 gives 8, and
    // a sum below 1 gives 1.
    s.distortionDrive = std::clamp (raw (state, "distortion_drive") + mod.distortionDrive, 1.0f, 8.0f);
    // Tone, chorus rate, delay time and feedback, and the reverb size and damping pass through
    // unmodulated and unclamped.
    s.distortionTone = raw (state, "distortion_tone");
    s.distortionMix = std::clamp (raw (state, "distortion_mix") + mod.distortionMix, 0.0f, 1.0f);

    s.chorusOn = isOn (state, "chorus_enable");
    s.chorusMix = raw (state, "chorus_mix");
    s.chorusRate = raw (state, "chorus_rate");
    s.chorusDepth = std::clamp (raw (state, "chorus_depth") + mod.chorusDepth, 0.0f, 1.0f);

    s.delayOn = isOn (state, "delay_enable");
    s.delayMix = std::clamp (raw (state, "delay_mix") + mod.delayMix, 0.0f, 1.0f);
    s.delayTime = raw (state, "delay_time");
    s.delayFeedback = raw (state, "delay_feedback");
    // The delay and reverb glides depend only on the sample rate, so they are recomputed here with
    // every read.
    s.delayGlide = glideCoefficient (s.sampleRate, 0.02f);

    s.reverbOn = isOn (state, "reverb_enable");
    s.reverbMix = std::clamp (raw (state, "reverb_mix") + mod.reverbMix, 0.0f, 1.0f);
    s.reverbSize = raw (state, "reverb_size");
    s.reverbDamping = raw (state, "reverb_damping");
    s.reverbGlide = glideCoefficient (s.sampleRate, 0.03f);

    s.lineNoiseOn = isOn (state, "line_noise_enable");
    s.lineNoiseVolume = raw (state, "line_noise_volume");
    // Choice index 1 selects 60 Hz; any other index gives 50 Hz.
    s.lineFrequency = getChoiceIndex (state, "line_noise_freq", 2) == 1 ? 60.0f : 50.0f;

    s.speakerOverdriveOn = isOn (state, "speaker_overdrive_enable");
    s.speakerOverdriveVolume = raw (state, "speaker_overdrive_volume");

    s.bitcrusherAmount = std::clamp (raw (state, "bitcrusher_amount") + mod.bitcrusherAmount, 0.0f, 1.0f);
    // Derived from the already clamped and modulated amount, so the levels follow modulation.
    s.crushLevels = crushLevelsFor (s.bitcrusherAmount);
    return s;
}
