// A host may send NaN for any parameter. For a few blocks of NaN on any one
// of the parameters, in either voice model, with every filter, effect and
// modulator running, the output must stay finite, fall silent after the
// notes are released, and leave no voice behind. Before, some twenty
// parameters per model left the output NaN for good (filter, line and
// effect states, phases, envelope levels), and some left voices that were
// never removed.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace engine_test;

namespace
{
constexpr double rate = 22050.0;
constexpr int blockSize = 256;

// Everything on that keeps a state a NaN could poison. The line noise and
// overdrive run at volume 0: silent, yet a NaN phase would still show.
void useEverything (KorvelleAudioProcessor& p, bool layer)
{
    for (const char* id : parameterIds)
    {
        const std::string name (id);
        if (name.rfind ("modwheel_", 0) == 0 && name.find ("_enable") != std::string::npos)
            set (p, id, 1.0f);
    }
    for (const char* oscillator : { "osc1_", "osc2_", "osc3_" })
        for (const auto& [suffix, value] : std::initializer_list<std::pair<const char*, float>> {
                 { "enable", 1 }, { "lfo_enable", 1 }, { "lfo_sweep_enable", 1 }, { "pan_automation_enable", 1 },
                 { "wave_morph_enable", 1 }, { "pwm_depth", 0.5f }, { "attack", 0.002f }, { "release", 0.02f } })
            set (p, (std::string (oscillator) + suffix).c_str(), value);

    setPlainValues (p, { { "voice_model", layer ? 1.0f : 0.0f }, { "filter_lp_enable", 1 }, { "filter_bp_enable", 1 },
                         { "filter_hp_enable", 1 }, { "filter_notch_enable", 1 },
                         { "filter_lp_automation_enable", 1 }, { "filter_env_lp_depth", 0.5f },
                         { "filter_env_release", 0.02f }, { "distortion_enable", 1 }, { "chorus_enable", 1 },
                         { "delay_enable", 1 }, { "delay_time", 0.05f }, { "delay_feedback", 0.0f },
                         { "reverb_enable", 1 }, { "reverb_size", 0.1f }, { "reverb_damping", 1.0f },
                         { "line_noise_enable", 1 }, { "line_noise_volume", 0.0f },
                         { "speaker_overdrive_enable", 1 }, { "speaker_overdrive_volume", 0.0f },
                         { "master_strobe_enable", 1 }, { "master_strobe_rate", 20.0f },
                         { "master_portamento_enable", 1 }, { "midi_aftertouch_enable", 1 } });
    // The layered model also takes the per-sample paths of "Mono" and
    // "Pseudo"; the chip model keeps its whole-chunk voices.
    if (layer)
        setPlainValues (p, { { "osc1_voice_mode", 1 }, { "osc2_voice_mode", 2 } });
}

struct BlockCheck
{
    bool finite = true;
    float peak = 0.0f;
};

BlockCheck render (KorvelleAudioProcessor& p, std::initializer_list<juce::MidiMessage> events = {})
{
    const auto buffer = renderBlock (p, events, blockSize);
    BlockCheck check;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < blockSize; ++i)
        {
            const float x = buffer.getSample (c, i);
            check.finite = check.finite && std::isfinite (x);
            check.peak = std::max (check.peak, std::abs (x));
        }
    return check;
}

class NonFiniteParameters : public testing::TestWithParam<bool>
{
};
} // namespace

TEST_P (NonFiniteParameters, ATransientNaNOnAnyParameterLeavesNoTrace)
{
    KorvelleAudioProcessor p;
    useEverything (p, GetParam());
    prepare (p, rate, blockSize);
    // With a payload: JUCE turns it into a wild index for a choice parameter.
    const float nan = std::bit_cast<float> (0x7FC00001u);

    for (const char* id : parameterIds)
    {
        SCOPED_TRACE (id);
        auto* parameter = p.parameters.getParameter (id);
        const float before = parameter->getValue();

        ASSERT_TRUE (render (p, { juce::MidiMessage::noteOn (1, 48, 1.0f), juce::MidiMessage::noteOn (1, 55, 0.8f),
                                  juce::MidiMessage::noteOn (1, 64, 0.6f), cc (1, 1, 127),
                                  juce::MidiMessage::channelPressureChange (1, 100),
                                  juce::MidiMessage::pitchWheel (1, 12000) })
                         .finite);

        parameter->setValueNotifyingHost (nan);
        for (int block = 0; block < 4; ++block)
            ASSERT_TRUE (render (p).finite) << "while NaN, block " << block;
        parameter->setValueNotifyingHost (before);
        ASSERT_TRUE (render (p).finite) << "after NaN";

        BlockCheck last = render (p, { juce::MidiMessage::noteOff (1, 48), juce::MidiMessage::noteOff (1, 55),
                                       juce::MidiMessage::noteOff (1, 64) });
        for (int block = 0; block < 25 && last.finite; ++block)
            last = render (p);
        ASSERT_TRUE (last.finite) << "after release";
        EXPECT_LT (last.peak, 1.0e-4f) << "not silent after release";
        ASSERT_TRUE (p.voices.empty()) << p.voices.size() << " voices left";
    }
}

// prepareToPlay leaves nothing of an earlier run behind: a processor that
// has played (and whose states were poisoned) renders, once prepared again,
// exactly what a new one renders.
TEST_P (NonFiniteParameters, PrepareStartsEveryEngineStateAfresh)
{
    const auto play = [] (KorvelleAudioProcessor& p) {
        std::vector<float> out;
        render (p, { juce::MidiMessage::noteOn (1, 48, 1.0f), juce::MidiMessage::noteOn (1, 60, 0.7f) });
        for (int block = 0; block < 20; ++block)
        {
            const auto buffer = renderBlock (p, {}, blockSize);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
        return out;
    };

    KorvelleAudioProcessor fresh, used;
    useEverything (fresh, GetParam());
    useEverything (used, GetParam());
    prepare (fresh, rate, blockSize);
    prepare (used, rate, blockSize);
    play (used);
    used.sidFilterState[0] = used.lfoPhase[1] = std::numeric_limits<float>::quiet_NaN();
    prepare (used, rate, blockSize);

    EXPECT_EQ (play (used), play (fresh));
}

INSTANTIATE_TEST_SUITE_P (VoiceModels, NonFiniteParameters, testing::Values (false, true),
                          [] (const auto& info) { return std::string (info.param ? "Layer" : "Chip"); });
