// Reading the effect settings of a block.
#include "engine/effects/EffectSettings.h"

#include "engine/effects/NoiseEffects.h"

#include <algorithm>
#include <cmath>

float glideCoefficient (float sampleRate, float timeConstantSeconds)
{
    // Example: at 48000 Hz and 0.02 s the exponent is −1/960, so the coefficient is about 0.00104.
    // Each sample then covers that fraction of the remaining distance, and after one time constant
    // about 63 % of a step is covered.
    return 1.0f - std::exp (-1.0f / (sampleRate * timeConstantSeconds));
}

EffectSettings readEffectSettings (const EffectParameters& p, const EffectModAmounts& mod, double sampleRate)
{
    EffectSettings s;
    s.sampleRate = static_cast<float> (sampleRate);

    s.distortionOn = p.distortionEnable.isOn();
    // The mod amount is added first and the sum is then clamped, so the mod wheel cannot push
    // drive outside 1..8.
    s.distortionDrive = std::clamp (p.distortionDrive.rawValue() + mod.distortionDrive, 1.0f, 8.0f);
    // Settings without a mod target are taken raw.
    s.distortionTone = p.distortionTone.rawValue();
    s.distortionMix = std::clamp (p.distortionMix.rawValue() + mod.distortionMix, 0.0f, 1.0f);

    s.chorusOn = p.chorusEnable.isOn();
    s.chorusMix = p.chorusMix.rawValue();
    s.chorusRate = p.chorusRate.rawValue();
    s.chorusDepth = std::clamp (p.chorusDepth.rawValue() + mod.chorusDepth, 0.0f, 1.0f);

    s.delayOn = p.delayEnable.isOn();
    s.delayMix = std::clamp (p.delayMix.rawValue() + mod.delayMix, 0.0f, 1.0f);
    s.delayTime = p.delayTime.rawValue();
    s.delayFeedback = p.delayFeedback.rawValue();
    s.delayGlide = glideCoefficient (s.sampleRate, 0.02f);

    s.reverbOn = p.reverbEnable.isOn();
    s.reverbMix = std::clamp (p.reverbMix.rawValue() + mod.reverbMix, 0.0f, 1.0f);
    s.reverbSize = p.reverbSize.rawValue();
    s.reverbDamping = p.reverbDamping.rawValue();
    s.reverbGlide = glideCoefficient (s.sampleRate, 0.03f);

    s.lineNoiseOn = p.lineNoiseEnable.isOn();
    s.lineNoiseVolume = p.lineNoiseVolume.rawValue();
    // Choice index 1 gives 60 Hz, and any other index gives 50 Hz.
    s.lineFrequency = p.lineNoiseFrequency.choiceIndex (2) == 1 ? 60.0f : 50.0f;

    s.speakerOverdriveOn = p.speakerOverdriveEnable.isOn();
    s.speakerOverdriveVolume = p.speakerOverdriveVolume.rawValue();

    s.bitcrusherAmount = std::clamp (p.bitcrusherAmount.rawValue() + mod.bitcrusherAmount, 0.0f, 1.0f);
    // The levels follow the clamped amount, so they match what the crusher stage compares with
    // minimumCrushAmount.
    s.crushLevels = crushLevelsFor (s.bitcrusherAmount);
    return s;
}
