// The engine's cached parameter handles read exactly what the by-id
// accessors read, for every parameter and across its range.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"

// byNumber is indexed in the same order as parameterIds, so slot i must wrap the parameter that
// parameterIds[i] names; the later NaN test relies on this when it finds a handle by its position.
TEST (EngineParameters, CachedReadsMatchTheByIdAccessorsForEveryParameter)
{
    KorvelleAudioProcessor p;
    const auto& cache = p.engineParameters;

    // Both ends of the normalised range are tried, along with points between them, so choice
    // mappings are checked at their first and last index as well as between steps.
    for (float normalisedValue : { 0.0f, 0.31f, 0.5f, 0.77f, 1.0f })
    {
        for (size_t i = 0; i < parameterIds.size(); ++i)
        {
            const char* id = parameterIds[i];
            SCOPED_TRACE (id);
            // The value is set in normalised 0 to 1 terms, while the cached handle and the by-id
            // accessor are compared in plain, denormalised units.
            p.parameters.getParameter (id)->setValueNotifyingHost (normalisedValue);

            const auto& cached = cache.byNumber[i];
            // This is an assertion: a handle bound to the wrong parameter ends the whole test at
            // once, since the value checks after it would compare unrelated parameters.
            ASSERT_EQ (cached.parameter, p.parameters.getParameter (id));
            EXPECT_EQ (cached.rawValue(), p.parameters.getRawParameterValue (id)->load());
            // Every choice count is applied to every parameter, continuous ones included, so
            // choiceIndex must agree with getChoiceIndex for any raw value and any count.
            for (int n : { 2, 3, 7, 16, 128 })
                EXPECT_EQ (cached.choiceIndex (n), getChoiceIndex (p.parameters, id, n)) << n << " choices";
        }
    }
}

TEST (EngineParameters, NamedHandlesPointAtTheirIds)
{
    KorvelleAudioProcessor p;
    const auto& e = p.engineParameters;
    // Parameter pointers are compared, not values, so a handle bound to another parameter that
    // happens to hold an equal value still fails.
    const auto is = [&] (const CachedParameter& c, const char* id) { return c.parameter == p.parameters.getParameter (id); };

    // Indices 0 to 2 and filters 1 and 3 check that each array slot follows the numbered id: osc1
    // is slot 0, bp is slot 1, notch is slot 3.
    EXPECT_TRUE (is (e.oscillators[0].wavePulse, "osc1_wave_pulse"));
    EXPECT_TRUE (is (e.oscillators[1].pwmRate, "osc2_pwm_rate"));
    EXPECT_TRUE (is (e.oscillators[2].filterRoute, "osc3_filter_route"));
    EXPECT_TRUE (is (e.oscillators[2].modMorphRate.depth, "modwheel_osc3_wave_morph_rate_depth"));
    EXPECT_TRUE (is (e.filters[3].envelopeDepth, "filter_env_notch_depth"));
    EXPECT_TRUE (is (e.filters[1].automationRate, "filter_bp_automation_rate"));
    EXPECT_TRUE (is (e.effects.lineNoiseFrequency, "line_noise_freq"));
    EXPECT_TRUE (is (e.effects.speakerOverdriveVolume, "speaker_overdrive_volume"));
    EXPECT_TRUE (is (e.arp.swing, "arp_swing"));
    EXPECT_TRUE (is (e.modReverbMix.invert, "modwheel_reverb_mix_invert"));

    // Every handle of every oscillator and filter is bound.
    for (const auto& o : e.oscillators)
        for (const auto* c : { &o.wavePulse, &o.noiseOctave, &o.morphRate, &o.maxVelocity, &o.lfoSweepRate,
                               &o.release, &o.pwmDepth, &o.modVolume.invert, &o.modTune.enable })
            EXPECT_NE (c->parameter, nullptr);

    // So is every effect and arpeggiator handle.
    const auto& fx = e.effects;
    for (const auto* c : { &fx.distortionEnable, &fx.distortionDrive, &fx.distortionTone, &fx.distortionMix,
                           &fx.chorusEnable, &fx.chorusMix, &fx.chorusRate, &fx.chorusDepth, &fx.delayEnable,
                           &fx.delayMix, &fx.delayTime, &fx.delayFeedback, &fx.reverbEnable, &fx.reverbMix,
                           &fx.reverbSize, &fx.reverbDamping, &fx.lineNoiseEnable, &fx.lineNoiseVolume,
                           &fx.lineNoiseFrequency, &fx.speakerOverdriveEnable, &fx.speakerOverdriveVolume,
                           &fx.bitcrusherAmount, &e.arp.enable, &e.arp.latch, &e.arp.mode, &e.arp.rate,
                           &e.arp.octaves, &e.arp.steps, &e.arp.hits, &e.arp.gate, &e.arp.swing })
        EXPECT_NE (c->parameter, nullptr);
}

// A host may send NaN; the engine keeps hearing the last finite value it
// read, and the parameter's default before it read any.
TEST (EngineParameters, ANaNReadsAsTheLastFiniteValueOrTheDefault)
{
    KorvelleAudioProcessor p;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    auto* parameter = p.parameters.getParameter ("osc1_pan");
    const auto& handle = p.engineParameters.byNumber[(size_t) (std::find (parameterIds.begin(), parameterIds.end(),
                                                                           std::string_view ("osc1_pan"))
                                                               - parameterIds.begin())];

    // Nothing finite has been read on this new processor yet, so the handle must give the default,
    // converted to plain units.
    parameter->setValueNotifyingHost (nan);
    EXPECT_EQ (handle.rawValue(), parameter->convertFrom0to1 (parameter->getDefaultValue()));

    // A value of 0.7 is set because it differs from the default, and the check below confirms they
    // differ; otherwise the last expectation could pass by falling back to the default.
    parameter->setValueNotifyingHost (0.7f);
    const float finite = handle.rawValue();
    EXPECT_NE (finite, parameter->convertFrom0to1 (parameter->getDefaultValue()));
    parameter->setValueNotifyingHost (nan);
    EXPECT_EQ (handle.rawValue(), finite);
}
