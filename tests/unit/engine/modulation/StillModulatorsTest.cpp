// While the modulators hold still, the chip voices' runs come straight from
// the block's settings: they must be what the step-by-step modulators and
// the gathering into runs give, bit for bit, and leave the same state.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "engine/modulation/Lfo.h"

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

// Everything the chip voices read of the runs' first `count` samples.
void expectSameChipRuns (const ChunkModulation& a, const ChunkModulation& b, int count)
{
    EXPECT_EQ (a.count, b.count);
    EXPECT_TRUE (sameRun (a.pitchFactor, b.pitchFactor, count));
    EXPECT_EQ (a.pitchFactorFixed, b.pitchFactorFixed);
    EXPECT_TRUE (sameRun (a.filterCoefficient[0], b.filterCoefficient[0], count));
    EXPECT_TRUE (sameRun (a.filterDamping[0], b.filterDamping[0], count));
    for (size_t n = 0; n < 3; ++n)
    {
        EXPECT_TRUE (sameRun (a.pulseWidth12[n], b.pulseWidth12[n], count)) << n;
        EXPECT_TRUE (sameRun (a.lfoFactor[n], b.lfoFactor[n], count)) << n;
        EXPECT_TRUE (sameRun (a.panLeft[n], b.panLeft[n], count)) << n;
        EXPECT_TRUE (sameRun (a.panRight[n], b.panRight[n], count)) << n;
        EXPECT_TRUE (sameRun (a.strobePasses[n], b.strobePasses[n], count)) << n;
        EXPECT_EQ (a.lfoFactorFixed[n], b.lfoFactorFixed[n]);
        EXPECT_EQ (a.strobeAlwaysPasses[n], b.strobeAlwaysPasses[n]);
    }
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
            expectSameChipRuns (still, stepped, count);
        }
    }
}

// The runs are kept from chunk to chunk and written again only where the
// values change: whatever came before (a shorter chunk, runs gathered from
// moving modulators, other settings), each chunk must read as if the runs
// had been filled afresh. The vibrato phase wraps within some chunks.
TEST (StillModulators, KeptRunsReadAsFilledAfresh)
{
    KorvelleAudioProcessor p;
    prepare (p);
    const auto base = p.snapshotParameters();
    ASSERT_TRUE (p.modulatorsHoldStill (base));
    const float step = base.vibratoRate * twoPiF / 48000.0f;

    struct Chunk
    {
        const char* what;
        int count;
        void (*change) (BlockSnapshot&);
        bool gatheredBefore = false; // moving modulators wrote the runs since
    };
    const std::vector<Chunk> chunks {
        { "first chunk", renderChunkLength, [] (BlockSnapshot&) {} },
        { "same again", renderChunkLength, [] (BlockSnapshot&) {} },
        { "shorter", 13, [] (BlockSnapshot&) {} },
        { "full length after the short one", renderChunkLength, [] (BlockSnapshot&) {} },
        { "pan of oscillator 2", renderChunkLength, [] (BlockSnapshot& s) { s.oscillators[1].panLeft = 0.25f; } },
        { "pan back", renderChunkLength, [] (BlockSnapshot&) {} },
        { "negative zero pan", renderChunkLength, [] (BlockSnapshot& s) { s.oscillators[2].panRight = -0.0f; } },
        { "pulse width of oscillator 3", 7, [] (BlockSnapshot& s) { s.oscillators[2].fixedPulseWidth12 = 1234; } },
        { "filter cutoff", renderChunkLength, [] (BlockSnapshot& s) { s.filters[0].base.coefficient = 0.3f; } },
        { "filter resonance", renderChunkLength, [] (BlockSnapshot& s) { s.filters[0].base.damping = 0.5f; } },
        { "aftertouch", renderChunkLength, [] (BlockSnapshot& s) { s.aftertouch = 0.6f; } },
        { "aftertouch gone", renderChunkLength, [] (BlockSnapshot&) {} },
        { "after gathered runs", renderChunkLength, [] (BlockSnapshot&) {}, true },
    };

    ChunkModulation kept;
    for (const auto& chunk : chunks)
    {
        SCOPED_TRACE (chunk.what);
        auto s = base;
        chunk.change (s);
        if (chunk.gatheredBefore)
        {
            std::vector<SampleModulation> moving ((size_t) renderChunkLength);
            for (auto& m : moving)
            {
                m.pulseWidth12 = { 1, 2, 3 };
                m.lfoFactor = { 0.5f, 0.5f, 0.5f };
                m.pitchFactor = 0.9f;
                m.panLeft = m.panRight = { 0.1f, 0.2f, 0.3f };
                m.strobePasses = { false, true, false };
                m.filters[0] = { 0.7f, 0.7f };
            }
            gatherChunkModulation (moving.data(), renderChunkLength, kept, false);
        }
        // Every other chunk starts a few steps short of a wrap.
        const auto index = &chunk - chunks.data();
        if (index % 2 == 0)
            p.aftertouchPhase = twoPiF - step * (float) (index + 1);

        const float phaseBefore = p.aftertouchPhase;
        float expectedPhase = phaseBefore;
        for (int i = 0; i < chunk.count; ++i)
            expectedPhase = wrapPhase (step + expectedPhase, twoPiF);

        p.advanceStillModulators (s, kept, chunk.count);
        EXPECT_EQ (p.aftertouchPhase, expectedPhase);
        p.aftertouchPhase = phaseBefore;
        ChunkModulation fresh;
        p.advanceStillModulators (s, fresh, chunk.count);

        expectSameChipRuns (kept, fresh, chunk.count);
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
