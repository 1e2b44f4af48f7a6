// While the modulators hold still, the chip voices' runs come straight from
// the block's settings: they must be what the step-by-step modulators and
// the gathering into runs give, bit for bit, and leave the same state.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"

#include <cstring>
#include <utility>
#include <vector>

using namespace engine_test;

namespace
{
template <typename Run>
bool sameRun (const Run& a, const Run& b, int count)
{
    return std::memcmp (a.data(), b.data(), sizeof (a[0]) * (size_t) count) == 0;
}
} // namespace

TEST (StillModulators, GiveWhatTheStepByStepModulatorsGive)
{
    const std::vector<std::pair<const char*, std::vector<std::pair<const char*, float>>>> cases {
        { "default patch", {} },
        { "newer chip, pan and pulse width off centre",
          { { "filter_character", 1 }, { "osc1_pan", -0.7f }, { "osc2_pw", 0.2f } } },
        { "filter envelope depth, resting at its sustain", { { "filter_env_lp_depth", 0.6f } } },
        { "vibrato from aftertouch", { { "midi_aftertouch_enable", 1 } } },
    };
    for (const auto& [name, settings] : cases)
    {
        SCOPED_TRACE (name);
        KorvelleAudioProcessor p;
        for (const auto& [id, value] : settings)
            set (p, id, value);
        prepare (p);
        renderBlock (p, { juce::MidiMessage::noteOn (1, 60, 0.8f), juce::MidiMessage::channelPressureChange (1, 90) });
        for (int b = 0; b < 100; ++b) // the filter envelope comes to rest
            renderBlock (p, {});

        const auto s = p.snapshotParameters();
        ASSERT_TRUE (p.modulatorsHoldStill (s));

        for (const int count : { renderChunkLength, 13 })
        {
            const float phaseBefore = p.aftertouchPhase, envelopeBefore = p.filterEnvLevel;
            ChunkModulation still;
            p.advanceStillModulators (s, still, count);
            const float phaseAfter = p.aftertouchPhase;

            p.aftertouchPhase = phaseBefore;
            std::vector<SampleModulation> modulation ((size_t) count);
            p.advanceModulators (s, modulation.data(), count);
            ChunkModulation stepped;
            gatherChunkModulation (modulation.data(), count, stepped, false);

            EXPECT_EQ (p.aftertouchPhase, phaseAfter);
            EXPECT_EQ (p.filterEnvLevel, envelopeBefore);
            EXPECT_EQ (still.count, stepped.count);
            EXPECT_TRUE (sameRun (still.pitchFactor, stepped.pitchFactor, count));
            EXPECT_EQ (still.pitchFactorFixed, stepped.pitchFactorFixed);
            EXPECT_TRUE (sameRun (still.filterCoefficient[0], stepped.filterCoefficient[0], count));
            EXPECT_TRUE (sameRun (still.filterDamping[0], stepped.filterDamping[0], count));
            for (size_t n = 0; n < 3; ++n)
            {
                EXPECT_TRUE (sameRun (still.pulseWidth12[n], stepped.pulseWidth12[n], count)) << n;
                EXPECT_TRUE (sameRun (still.lfoFactor[n], stepped.lfoFactor[n], count)) << n;
                EXPECT_TRUE (sameRun (still.panLeft[n], stepped.panLeft[n], count)) << n;
                EXPECT_TRUE (sameRun (still.panRight[n], stepped.panRight[n], count)) << n;
                EXPECT_TRUE (sameRun (still.strobePasses[n], stepped.strobePasses[n], count)) << n;
                EXPECT_EQ (still.lfoFactorFixed[n], stepped.lfoFactorFixed[n]);
                EXPECT_EQ (still.strobeAlwaysPasses[n], stepped.strobeAlwaysPasses[n]);
            }
        }
    }
}

// Anything that moves from sample to sample takes the step-by-step path, and
// so does a filter envelope that has not come to rest.
TEST (StillModulators, AnythingThatMovesTakesTheStepByStepPath)
{
    const std::vector<std::pair<const char*, float>> moving {
        { "osc1_lfo_enable", 1 },       { "osc2_pwm_depth", 0.3f },      { "osc3_pan_automation_enable", 1 },
        { "osc1_lfo_sweep_enable", 1 }, { "osc2_wave_morph_enable", 1 }, { "osc3_voice_mode", 1 },
        { "master_strobe_enable", 1 },  { "filter_lp_automation_enable", 1 },
    };
    for (const auto& [id, value] : moving)
    {
        SCOPED_TRACE (id);
        KorvelleAudioProcessor p;
        set (p, id, value);
        prepare (p);
        EXPECT_FALSE (p.modulatorsHoldStill (p.snapshotParameters()));
    }

    KorvelleAudioProcessor p;
    prepare (p);
    EXPECT_TRUE (p.modulatorsHoldStill (p.snapshotParameters())); // idle
    renderBlock (p, { juce::MidiMessage::noteOn (1, 60, 0.8f) });
    EXPECT_FALSE (p.modulatorsHoldStill (p.snapshotParameters())); // in its attack or decay
}
