// The "Mono" glide: it follows the one-pole curve and arrives exactly on
// its target at every rate and sample rate, also where a float glide froze
// short of it or never moved.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "engine/modulation/Portamento.h"

#include <cmath>

using namespace engine_test;

namespace
{
const float note60 = 261.62558f, note72 = 523.25116f;
} // namespace

TEST (Portamento, GlideFollowsTheCurveAndLandsExactlyOnTheTarget)
{
    const std::pair<float, double> cases[] = { { 8.0f, 48000.0 },  { 60.0f, 44100.0 }, { 0.5f, 44100.0 },
                                               { 0.5f, 192000.0 }, { 8.0f, 192000.0 } };
    for (const auto& [rate, sampleRate] : cases)
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz at " << sampleRate);
        const double k = portamentoCoefficient (rate, sampleRate);
        double f = note60;

        // One time constant in: e^-1 of the way left, as the curve says.
        const long timeConstant = std::lround (1.0 / k);
        for (long n = 0; n < timeConstant; ++n)
            glideToward (f, note72, k);
        EXPECT_NEAR ((note72 - f) / (note72 - note60), std::pow (1.0 - k, (double) timeConstant), 1e-9);

        long n = timeConstant;
        for (; n < 40 * timeConstant && f != note72; ++n)
            glideToward (f, note72, k);
        EXPECT_EQ (f, (double) note72) << "still " << 1200.0 * std::log2 (note72 / f) << " cents short after " << n;
    }

    // The slowest rate at the highest sample rate still moves: about a
    // thousandth of the way in the first second.
    const double k = portamentoCoefficient (0.0001f, 192000.0);
    EXPECT_GT (k, 0.0);
    double f = note60;
    for (int n = 0; n < 192000; ++n)
        glideToward (f, note72, k);
    EXPECT_NEAR ((f - note60) / (note72 - note60), 1.0 - std::exp (-0.001), 1e-6);
}

// Through the processor: oscillator 1 in "Mono" glides from note 60 to the
// held note 72 and ends on exactly the frequency the unglided note has.
TEST (Portamento, MonoOscillatorArrivesOnTheNewNotesFrequency)
{
    const std::pair<float, double> cases[] = { { 8.0f, 44100.0 }, { 60.0f, 192000.0 } };
    for (const auto& [rate, sampleRate] : cases)
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz at " << sampleRate);
        const auto play = [&, rate = rate, sampleRate = sampleRate] (bool glide, int seconds) {
            auto p = std::make_unique<KorvelleAudioProcessor>();
            useBareOscillator1 (*p);
            setPlainValues (*p, { { "osc1_voice_mode", 1 }, { "osc1_lfo_enable", 0 },
                                  { "master_portamento_enable", glide ? 1.0f : 0.0f },
                                  { "master_portamento_rate", rate } });
            prepare (*p, sampleRate, 4096);
            renderBlock (*p, { juce::MidiMessage::noteOn (1, glide ? 60 : 72, 1.0f) }, 4096);
            if (glide)
                renderBlock (*p, { juce::MidiMessage::noteOn (1, 72, 1.0f) }, 4096);
            for (int n = 0; n < seconds * (int) sampleRate / 4096; ++n)
                renderBlock (*p, {}, 4096);
            return p->portamentoFrequency[0];
        };
        const double target = play (false, 0);
        EXPECT_NEAR (target, note72, 0.01);
        EXPECT_EQ (play (true, 4), target);
    }
}
