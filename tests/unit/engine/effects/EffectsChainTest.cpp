// The processor's output stages over blocks: the dry path, glides, what
// switching an effect off clears, the distortion's carried state, the noise
// sources on the shared register, and blocks before prepareToPlay.
#include <gtest/gtest.h>

#include "ParameterTestHelpers.h"
#include "engine/effects/EffectSettings.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
// Chosen so that 20 ms is 960 samples and 30 ms is 1440 samples.
constexpr double testRate = 48000.0;

class EffectsChain : public ::testing::Test
{
protected:
    // prepareToPlay allocates the effect lines. The last tests show the lines stay empty without
    // it.
    void SetUp() override { processor.prepareToPlay (testRate, 512); }

    // Settings are read again on every call, so parameter changes apply from the next run. No
    // mod-wheel amounts are added.
    EffectSettings settings() { return readEffectSettings (processor.engineParameters.effects, {}, processor.sampleRate); }

    // Runs a block of a constant or impulse input; returns the left channel.
    std::vector<float> run (int numSamples, float impulse = 0.0f, float constant = 0.0f)
    {
        // Both channels start filled with the constant. The first sample of each also gets the
        // impulse added.
        std::vector<float> left (static_cast<size_t> (numSamples), constant), right (left);
        if (numSamples > 0)
            left[0] = right[0] = impulse + constant;
        processor.processOutputStagesBlock (settings(), left.data(), right.data(), numSamples);
        return left;
    }

    static bool allZero (const std::vector<float>& line)
    {
        return std::all_of (line.begin(), line.end(), [] (float x) { return x == 0.0f; });
    }

    KorvelleAudioProcessor processor;
};
} // namespace

TEST_F (EffectsChain, WithEverythingOffTheOutputIsTanhOfTheDryBus)
{
    // With every effect off, the output is tanh of the input. The values reach ±2 and -3 to test
    // saturation.
    std::vector<float> left { -3.0f, -0.5f, 0.0f, 0.25f, 2.0f }, right { 1.0f, 0.5f, 0.0f, -0.25f, -2.0f };
    const auto inL = left, inR = right;
    processor.processOutputStagesBlock (settings(), left.data(), right.data(), 5);
    for (size_t i = 0; i < left.size(); ++i)
    {
        EXPECT_NEAR (left[i], std::tanh (inL[i]), 1.0e-6f); // a fast tanh, within 1e-6
        EXPECT_NEAR (right[i], std::tanh (inR[i]), 1.0e-6f);
    }
}

TEST_F (EffectsChain, DelayTimeGlidesWithA20msTimeConstantAndJumpsWhileOff)
{
    // While the delay is off, the glided time jumps straight to the parameter.
    setPlainValues (processor, { { "delay_time", 0.3f } });
    run (16);
    EXPECT_FLOAT_EQ (processor.glidedDelayTime, 0.3f); // off: follows the parameter at once

    setPlainValues (processor, { { "delay_enable", 1.0f } });
    run (16);
    EXPECT_NEAR (processor.glidedDelayTime, 0.3f, 1e-6f); // switching on does not glide from an old value

    setPlainValues (processor, { { "delay_time", 0.5f } });
    // 960 samples is one time constant, so the glide covers 1 − e⁻¹ ≈ 63.2% of the step: 0.3 + 0.2
    // × 0.632 ≈ 0.426.
    run (static_cast<int> (0.02 * testRate));
    EXPECT_NEAR (processor.glidedDelayTime, 0.3f + 0.2f * (1.0f - std::exp (-1.0f)), 1e-3f);
}

TEST_F (EffectsChain, ReverbSizeGlidesWithA30msTimeConstant)
{
    setPlainValues (processor, { { "reverb_size", 0.2f } });
    // One sample with the reverb still off makes the glided size jump to 0.2 before enabling.
    run (1);
    setPlainValues (processor, { { "reverb_enable", 1.0f } });
    run (16);
    EXPECT_NEAR (processor.glidedReverbSize, 0.2f, 1e-6f);
    setPlainValues (processor, { { "reverb_size", 1.0f } });
    // 1440 samples is one time constant: 0.2 + 0.8 × 0.632 ≈ 0.706.
    run (static_cast<int> (0.03 * testRate));
    EXPECT_NEAR (processor.glidedReverbSize, 0.2f + 0.8f * (1.0f - std::exp (-1.0f)), 1e-3f);
}

TEST_F (EffectsChain, SwitchingALineEffectOffClearsItsLinesAndItComesBackSilent)
{
    struct Case
    {
        const char* enable;
        std::function<bool (KorvelleAudioProcessor&)> linesClear;
    };
    // Each case pairs an enable parameter with a check of that effect's state. It checks that the
    // buffers are zero and that a sampled write index, phase or filter state is reset.
    const Case cases[] {
        { "delay_enable",
          [] (KorvelleAudioProcessor& p) {
              return allZero (p.delayBufferL) && allZero (p.delayBufferR) && p.delayWriteIndexL == 0
                     && p.delayFeedbackStateL == 0.0f;
          } },
        { "chorus_enable",
          [] (KorvelleAudioProcessor& p) {
              return allZero (p.chorusBufferL) && allZero (p.chorusBufferR) && p.chorusWriteIndexR == 0
                     && p.chorusPhase == 0.0f;
          } },
        { "reverb_enable",
          [] (KorvelleAudioProcessor& p) {
              bool clear = p.combWriteIndexL[0] == 0 && p.allpassWriteIndexR[1] == 0 && p.combDampingStateL[3] == 0.0f;
              for (const auto* lines : { &p.reverbCombsL, &p.reverbCombsR })
                  for (const auto& line : *lines)
                      clear = clear && allZero (line);
              for (const auto* lines : { &p.allpassL, &p.allpassR })
                  for (const auto& line : *lines)
                      clear = clear && allZero (line);
              return clear;
          } },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.enable);
        // Full mixes and a delay of 0.01 s (480 samples) make sure a 2000-sample run after an
        // impulse leaves data in the lines.
        setPlainValues (processor, { { c.enable, 1.0f }, { "chorus_mix", 1.0f }, { "delay_mix", 1.0f },
                                     { "delay_time", 0.01f }, { "reverb_mix", 1.0f } });
        run (2000, 1.0f);
        EXPECT_FALSE (c.linesClear (processor));

        setPlainValue (processor, c.enable, 0.0f);
        // A single sample with the effect off is enough to clear its lines.
        run (1);
        EXPECT_TRUE (c.linesClear (processor));

        setPlainValue (processor, c.enable, 1.0f);
        // When re-enabled on silent input, 4000 samples must be exactly zero, so no stale echo or
        // tail comes back.
        const auto after = run (4000);
        EXPECT_TRUE (std::all_of (after.begin(), after.end(), [] (float x) { return x == 0.0f; }));
        setPlainValue (processor, c.enable, 0.0f);
        // Switching off again lets the next case start with only its own effect on.
        run (1);
    }
}

TEST_F (EffectsChain, DistortionToneStateCarriesOverOnlyWhileOn)
{
    setPlainValues (processor, { { "distortion_enable", 1.0f }, { "distortion_mix", 1.0f } });
    // A constant input of 0.8 for 64 samples drives both tone states above 0.3.
    run (64, 0.0f, 0.8f);
    EXPECT_GT (processor.distortionToneStateL, 0.3f);
    EXPECT_GT (processor.distortionToneStateR, 0.3f);

    setPlainValue (processor, "distortion_enable", 0.0f);
    // One sample with distortion off zeroes both tone states.
    run (1, 0.0f, 0.8f);
    EXPECT_EQ (processor.distortionToneStateL, 0.0f);
    EXPECT_EQ (processor.distortionToneStateR, 0.0f);
}

TEST_F (EffectsChain, NoiseSourcesStepTheSharedRegisterHumFirst)
{
    setPlainValues (processor, { { "speaker_overdrive_enable", 1.0f }, { "speaker_overdrive_volume", 1.0f } });
    // At volume 1 the output is ±0.6. The signs match the stage test seeded with 0xC0FFEE.
    const auto overdriveOnly = run (12);
    const int expectedSigns[] { 1, -1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1 };
    for (size_t i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ (overdriveOnly[i], static_cast<float> (expectedSigns[i]) * 0.6f) << i;

    // With the hum on as well the overdrive takes every second step.
    KorvelleAudioProcessor both;
    // A fresh processor restarts the shared register from the same point.
    both.prepareToPlay (testRate, 512);
    // A hum volume of 0 adds nothing to the output, but the hum still steps the register.
    setPlainValues (both, { { "speaker_overdrive_enable", 1.0f }, { "speaker_overdrive_volume", 1.0f },
                            { "line_noise_enable", 1.0f }, { "line_noise_volume", 0.0f } });
    std::vector<float> left (6, 0.0f), right (6, 0.0f);
    // The hum takes step 2i and the overdrive takes step 2i + 1, so the expected signs are the odd
    // entries.
    both.processOutputStagesBlock (readEffectSettings (both.engineParameters.effects, {}, testRate), left.data(), right.data(), 6);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ (left[i], static_cast<float> (expectedSigns[2 * i + 1]) * 0.6f) << i;
}

TEST_F (EffectsChain, HumHasHalfTheVolumeAsAmplitudeAndSixtyHertzWhenChosen)
{
    setPlainValues (processor, { { "line_noise_enable", 1.0f }, { "line_noise_volume", 1.0f }, { "line_noise_freq", 1.0f } });
    // line_noise_freq at 1.0 selects 60 Hz.
    EXPECT_EQ (settings().lineFrequency, 60.0f);
    // Counting the upward zero crossings over one second gives the hum's cycles, about 60. The
    // peak of 0.5 is half the volume.
    const auto hum = run (static_cast<int> (testRate));
    int upwardCrossings = 0;
    for (size_t i = 1; i < hum.size(); ++i)
        upwardCrossings += hum[i - 1] < 0.0f && hum[i] >= 0.0f;
    EXPECT_NEAR (upwardCrossings, 60, 1);
    EXPECT_NEAR (*std::max_element (hum.begin(), hum.end()), 0.5f, 1e-3f);
}

TEST_F (EffectsChain, BitcrusherAtFullAmountGivesSixteenthSteps)
{
    // Amount 1.0 gives 16 levels, so every output is a multiple of 1/16.
    setPlainValue (processor, "bitcrusher_amount", 1.0f);
    std::vector<float> left { 0.1f, -0.33f, 0.6f }, right (left);
    processor.processOutputStagesBlock (settings(), left.data(), right.data(), 3);
    for (float y : left)
        EXPECT_EQ (y * 16.0f, std::round (y * 16.0f)) << y;
}

TEST (EffectsChainBeforePrepare, EveryEffectOnStaysFiniteAndTouchesNoLine)
{
    // Without prepareToPlay the lines are never allocated, yet every effect and the crusher are
    // switched on.
    KorvelleAudioProcessor processor;
    for (const char* id : { "distortion_enable", "chorus_enable", "delay_enable", "reverb_enable", "line_noise_enable",
                            "speaker_overdrive_enable" })
        setPlainValue (processor, id, 1.0f);
    setPlainValue (processor, "bitcrusher_amount", 0.5f);

    std::vector<float> left (256, 0.5f), right (256, -0.5f);
    processor.processOutputStagesBlock (readEffectSettings (processor.engineParameters.effects, {}, processor.sampleRate), left.data(),
                                        right.data(), 256);
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << i;
    EXPECT_TRUE (processor.delayBufferL.empty() && processor.chorusBufferL.empty() && processor.allpassR[1].empty());
}

TEST (EffectSettingsReading, ModWheelAmountsAreAddedBeforeEachClamp)
{
    KorvelleAudioProcessor processor;
    // Mod amounts are added before clamping. Drive 7.5 + 1 is held at 8. Mix 0.5 − 0.75 is held at
    // 0. Reverb 0.9 + 0.5 is held at 1. Crusher 0.25 + 0.25 = 0.5 gives 256 levels.
    setPlainValues (processor, { { "distortion_drive", 7.5f }, { "distortion_mix", 0.5f }, { "delay_mix", 0.5f },
                                 { "chorus_depth", 0.2f }, { "reverb_mix", 0.9f }, { "bitcrusher_amount", 0.25f } });
    EffectModAmounts mod;
    mod.distortionDrive = 1.0f;
    mod.distortionMix = -0.75f;
    mod.delayMix = 0.25f;
    mod.chorusDepth = 0.5f;
    mod.reverbMix = 0.5f;
    mod.bitcrusherAmount = 0.25f;
    const EffectSettings s = readEffectSettings (processor.engineParameters.effects, mod, 44100.0);
    EXPECT_FLOAT_EQ (s.distortionDrive, 8.0f);
    EXPECT_FLOAT_EQ (s.distortionMix, 0.0f);
    EXPECT_NEAR (s.delayMix, 0.75f, 1e-6f);
    EXPECT_NEAR (s.chorusDepth, 0.7f, 1e-3f);
    EXPECT_FLOAT_EQ (s.reverbMix, 1.0f);
    EXPECT_NEAR (s.bitcrusherAmount, 0.5f, 1e-6f);
    EXPECT_NEAR (s.crushLevels, 256.0f, 1e-2f);
    // The glide coefficients are one-pole per-sample steps for 20 ms and 30 ms time constants at
    // 44100.
    EXPECT_NEAR (s.delayGlide, 1.0f - std::exp (-1.0f / (44100.0f * 0.02f)), 1e-9f);
    EXPECT_NEAR (s.reverbGlide, 1.0f - std::exp (-1.0f / (44100.0f * 0.03f)), 1e-9f);
}
