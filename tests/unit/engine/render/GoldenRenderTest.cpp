// One note through the whole processor with filters and effects off,
// compared sample by sample with the chip voice's formulas worked out here:
// 24-bit phase steps, the linear pulse of the newer chip, the linear-segment
// envelope, constant-power pan, soft clip and master volume.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"

#include <algorithm>
#include <cmath>

using namespace engine_test;

namespace
{
float raw (KorvelleAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

struct ExpectedVoice
{
    float sr;
    float attack, decay, sustain, release, volume, master;
    uint32_t phase = 0;
    float level = 0.0f;
    int stage = 1;

    float decayStep (float target, float time) const
    {
        const float r = level >= 0.75f ? 1.0f : level >= 0.5f ? 0.5f : level >= 0.25f ? 0.25f : 0.125f;
        const float step = r / (std::max (time, 0.001f) * sr);
        return level > target ? std::max (level - step, target) : std::min (level + step, target);
    }

    std::pair<float, float> next (bool held)
    {
        if (! held)
            stage = 3;
        if (stage == 1)
        {
            level = std::min (1.0f, level + 1.0f / (std::max (attack, 0.0004f) * sr));
            if (level >= 0.999f)
            {
                level = 1.0f;
                stage = 2;
            }
        }
        else if (stage == 2)
            level = decayStep (std::round (sustain * 15.0f) / 15.0f, decay);
        else
            level = decayStep (0.0f, release);

        // A released voice whose level is down at 0.0001 is skipped: silent, phase frozen.
        if (! held && level <= 0.0001f)
            return { std::tanh (0.0f) * master, std::tanh (0.0f) * master };

        const float scale = 16777216.0f / sr;
        phase = (phase + (uint32_t) (int64_t) (440.0f * scale)) & 0xFFFFFFu;
        const int pulseWidth12 = (int) std::round (0.5f * 4095.0f);
        const float s = (int) (phase >> 12) >= pulseWidth12 ? 0.5f : -0.5f;

        const float theta = 0.5f * (3.1415927f / 2.0f);
        const float velocityGain = 1.0f * 0.85f + 1.0f * 0.15f;
        const float left = s * volume * std::cos (theta) * level * velocityGain;
        const float right = s * volume * std::sin (theta) * level * velocityGain;
        return { std::tanh (left) * master, std::tanh (right) * master };
    }
};
} // namespace

TEST (GoldenRender, OneChipVoiceMatchesItsFormulasSampleBySample)
{
    KorvelleAudioProcessor p;
    prepare (p, 48000.0, 512);
    useBareOscillator1 (p);
    set (p, "filter_character", 1); // the newer chip: linear converter, no thinning
    set (p, "osc1_release", 0.05f);

    ExpectedVoice expected { 48000.0f,           raw (p, "osc1_attack"), raw (p, "osc1_decay"),
                             raw (p, "osc1_sustain"), raw (p, "osc1_release"), raw (p, "osc1_volume"),
                             raw (p, "master_volume") };

    float peak = 0.0f;
    for (int block = 0; block < 40; ++block)
    {
        const bool held = block < 20;
        std::initializer_list<juce::MidiMessage> none {};
        auto buffer = block == 0    ? renderBlock (p, { juce::MidiMessage::noteOn (1, 69, 1.0f) })
                      : block == 20 ? renderBlock (p, { juce::MidiMessage::noteOff (1, 69) })
                                    : renderBlock (p, none);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto [left, right] = expected.next (held);
            // The soft clip's tanh is a fast form within 1e-6 of the library's.
            ASSERT_NEAR (buffer.getSample (0, i), left, 1.0e-6f) << "block " << block << " sample " << i;
            ASSERT_NEAR (buffer.getSample (1, i), right, 1.0e-6f) << "block " << block << " sample " << i;
            peak = std::max (peak, std::abs (left));
        }
    }

    EXPECT_GT (peak, 0.25f); // tanh (0.5 × 0.9 × cos (π/4)) × 0.9 at the attack peak
    EXPECT_TRUE (p.voices.empty()) << "the voice finished its release and was removed";
}
