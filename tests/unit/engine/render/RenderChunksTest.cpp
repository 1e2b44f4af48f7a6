// The render loop in chunks of samples. Voices rendered a chunk at a time
// (chip voices one by one, "Layer" voices side by side, on each vector path)
// must give bit for bit what the sample-by-sample voice renderer gives: the same bus sums in
// the same order and the same voice states afterwards, over waveform
// combinations, sync, ring, both chip models, LFOs, pan automation, the
// strobe, morph, the layered filters and envelopes that end inside the run.
// Whole blocks must match blocks of one sample and both vector paths, and a
// "Mono" oscillator must still sound in one voice only.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "VectorPathTestSupport.h"

#include "engine/render/VectorPath.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace engine_test;

namespace
{
// The same bits in every bus run over the first `count` samples.
bool sameChunkBuses (const ChunkBuses& a, const ChunkBuses& b, int count)
{
    const auto same = [count] (const ChunkRun<float>& x, const ChunkRun<float>& y) {
        return std::memcmp (x.data(), y.data(), sizeof (float) * (size_t) count) == 0;
    };
    return same (a.dryLeft, b.dryLeft) && same (a.dryRight, b.dryRight) && same (a.filterLeft, b.filterLeft)
           && same (a.filterRight, b.filterRight) && same (a.scope[0], b.scope[0]) && same (a.scope[1], b.scope[1])
           && same (a.scope[2], b.scope[2]);
}

struct ChipCase
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
};

const std::vector<ChipCase> voiceCases {
    { "default patch, older chip", {} },
    { "newer chip", { { "filter_character", 1 } } },
    { "combined waveforms and noise mixed in",
      { { "osc1_wave_saw", 1 }, { "osc1_wave_triangle", 1 }, { "osc2_wave_triangle", 1 }, { "osc2_wave_pulse", 1 },
        { "osc3_wave_pulse", 1 }, { "osc3_wave_saw", 1 }, { "osc1_pw", 0.3f } } },
    { "combined waveforms with noise, newer chip",
      { { "filter_character", 1 }, { "osc1_wave_noise", 1 }, { "osc2_wave_triangle", 1 }, { "osc3_wave_saw", 1 } } },
    { "sync and ring with triangles",
      { { "sync_enable", 1 }, { "ring_mod", 1 }, { "osc1_wave_triangle", 1 }, { "osc1_wave_pulse", 0 },
        { "osc2_wave_triangle", 1 }, { "osc3_wave_noise", 0 }, { "osc3_wave_triangle", 1 }, { "osc2_tune", 7.0f },
        { "osc3_tune", -5.0f }, { "osc1_release", 0.03f }, { "osc2_release", 0.03f } } },
    { "sync with noise, oscillator 3 off",
      { { "sync_enable", 1 }, { "osc1_wave_noise", 1 }, { "osc2_wave_noise", 1 }, { "osc2_tune", 19.0f },
        { "osc3_enable", 0 }, { "osc3_tune", 31.0f } } },
    { "LFOs of every shape, sweeps, pulse-width modulation, pan automation",
      { { "osc1_lfo_enable", 1 }, { "osc1_lfo_shape", 0 }, { "osc1_lfo_rate", 40.0f }, { "osc2_lfo_enable", 1 },
        { "osc2_lfo_shape", 2 }, { "osc2_lfo_sweep_enable", 1 }, { "osc3_lfo_enable", 1 }, { "osc3_lfo_shape", 3 },
        { "osc1_pwm_depth", 0.4f }, { "osc1_pwm_rate", 20.0f }, { "osc2_pan_automation_enable", 1 },
        { "osc2_pan_automation_rate", 10.0f }, { "osc3_wave_pulse", 1 }, { "midi_aftertouch_enable", 1 } } },
    { "strobe with a gap, unrouted oscillators, a disabled one",
      { { "master_strobe_enable", 1 }, { "master_strobe_rate", 20.0f }, { "master_strobe_gap", 0.01f },
        { "osc1_filter_route", 0 }, { "osc3_filter_route", 0 }, { "osc2_enable", 0 } } },
    { "envelopes that reach their sustain or end within the run, no filter",
      { { "osc1_attack", 0.001f }, { "osc1_decay", 0.01f }, { "osc1_release", 0.01f }, { "osc2_attack", 0.002f },
        { "osc2_sustain", 0.0f }, { "osc2_decay", 0.01f }, { "osc3_release", 0.01f }, { "filter_lp_enable", 0 },
        { "osc1_tune", 24.0f } } },
    { "Layer, all four filters, older chip",
      { { "voice_model", 1 }, { "filter_bp_enable", 1 }, { "filter_hp_enable", 1 }, { "filter_notch_enable", 1 },
        { "osc1_release", 0.005f }, { "osc2_release", 0.005f }, { "osc3_release", 0.005f } } },
    { "Layer, newer chip filters, morph and ring",
      { { "voice_model", 1 }, { "filter_character", 1 }, { "ring_mod", 1 }, { "osc2_wave_morph_enable", 1 },
        { "osc2_wave_saw", 1 }, { "osc2_wave_morph_rate", 7.0f }, { "osc3_wave_morph_enable", 1 },
        { "osc3_wave_pulse", 1 }, { "filter_hp_enable", 1 }, { "filter_lp_enable", 0 } } },
    { "Layer, shifted waveforms and noise colours with sync, no filter",
      { { "voice_model", 1 }, { "sync_enable", 1 }, { "osc1_wave_saw", 1 }, { "osc1_saw_octave", 2 },
        { "osc1_wave_noise", 1 }, { "osc1_noise_octave", 0 }, { "osc1_pulse_volume", 4 }, { "osc2_wave_noise", 1 },
        { "osc2_noise_octave", 1 }, { "osc3_noise_octave", 2 }, { "osc3_wave_triangle", 1 },
        { "osc3_triangle_octave", 4 }, { "filter_lp_enable", 0 } } },
    { "Layer, strobe with a gap, cutoff envelope and automation, pulse-width modulation",
      { { "voice_model", 1 }, { "master_strobe_enable", 1 }, { "master_strobe_rate", 20.0f },
        { "master_strobe_gap", 0.01f }, { "filter_env_lp_depth", 0.5f }, { "filter_bp_enable", 1 },
        { "filter_bp_automation_enable", 1 }, { "filter_bp_automation_rate", 5.0f }, { "osc1_pwm_depth", 0.4f },
        { "osc1_pwm_rate", 20.0f }, { "osc2_lfo_enable", 1 }, { "osc2_lfo_rate", 9.0f } } },
};

bool sameVoice (const Voice& a, const Voice& b)
{
    return a.envLevel == b.envLevel && a.envStage == b.envStage && a.oscActive == b.oscActive && a.phase == b.phase
           && a.noiseLfsr == b.noiseLfsr && a.noiseMixed == b.noiseMixed && a.layerNoiseLfsr == b.layerNoiseLfsr
           && std::memcmp (a.voiceFilterState.data(), b.voiceFilterState.data(), sizeof a.voiceFilterState) == 0;
}


// Plays `notes` (some released again) with the case's settings and renders
// the voices chunk by chunk on every vector path the processor has, against
// the sample-by-sample renderer.
void expectChunksMatchSampleBySample (const ChipCase& c, const std::vector<int>& notes)
{
    constexpr int runLength = 6000; // long enough for 30 ms releases to end

    KorvelleAudioProcessor p;
    for (const auto& [id, value] : c.settings)
        set (p, id, value);
    prepare (p, 44100.0);

    // Held voices across the range, some released.
    const float velocities[] { 1.0f, 0.7f, 0.5f, 0.3f, 0.9f, 0.1f };
    juce::MidiBuffer on, off;
    for (size_t n = 0; n < notes.size(); ++n)
    {
        on.addEvent (juce::MidiMessage::noteOn (1, notes[n], velocities[n % 6]), 0);
        if (n % 3 == 1)
            off.addEvent (juce::MidiMessage::noteOff (1, notes[n]), 0);
    }
    juce::AudioBuffer<float> buffer (2, 512);
    p.processBlock (buffer, on);
    juce::AudioBuffer<float> one (2, 1);
    p.processBlock (one, off);
    ASSERT_EQ (p.voices.size(), notes.size());

    p.aftertouchLevel = 0.6f; // with aftertouch on: vibrato, a pitch factor other than 1
    const auto s = p.snapshotParameters();
    std::vector<SampleModulation> modulation (runLength);
    for (auto& m : modulation)
        p.advanceModulators (s, m);

    auto bySample = p.voices;
    std::vector<MixBuses> bySampleBuses (runLength);
    for (int i = 0; i < runLength; ++i)
        for (size_t j = 0; j < bySample.size(); ++j)
            p.renderVoice ((int) j, bySample[j], s, modulation[(size_t) i], bySampleBuses[(size_t) i]);

    const auto before = p.voices;
    for (auto path : { VectorPath::sse2, VectorPath::avx2 })
    {
        const ScopedVectorPath forced (path);
        if (activeVectorPath() != path)
            continue;
        SCOPED_TRACE (path == VectorPath::avx2 ? "AVX2" : "SSE2");

        // Chunk after chunk, the last one short, on the processor's own voices.
        p.voices = before;
        bool sameBuses = true, sounded = false;
        for (int start = 0; start < runLength; start += renderChunkLength)
        {
            const int count = std::min (renderChunkLength, runLength - start);
            ChunkModulation chunkModulation;
            gatherChunkModulation (modulation.data() + start, count, chunkModulation, ! s.sidModel);
            ChunkBuses chunkBuses;
            clearChunkBuses (chunkBuses, count);
            if (s.sidModel)
                p.renderChipVoicesForChunk (s, chunkModulation, chunkBuses);
            else if (! p.renderLayerVoicesForChunk (s, chunkModulation, chunkBuses))
                GTEST_SKIP() << "this build renders layered voices sample by sample only";
            ChunkBuses bySampleRuns;
            gatherChunkBuses (bySampleBuses.data() + start, count, bySampleRuns);
            sameBuses = sameBuses && sameChunkBuses (bySampleRuns, chunkBuses, count);
            for (int i = 0; i < count; ++i)
                sounded = sounded || chunkBuses.filterLeft[(size_t) i] != 0.0f || chunkBuses.dryLeft[(size_t) i] != 0.0f;
        }

        EXPECT_TRUE (sameBuses);
        for (size_t j = 0; j < p.voices.size(); ++j)
        {
            EXPECT_TRUE (sameVoice (bySample[j], p.voices[j])) << "voice " << j;
            EXPECT_FALSE (sameVoice (before[j], p.voices[j])) << "voice " << j << " did not move";
        }

        EXPECT_TRUE (sounded);
    }
}
} // namespace

TEST (VoiceChunk, MatchesTheSampleBySampleRendererExactly)
{
    for (const auto& c : voiceCases)
    {
        SCOPED_TRACE (c.name);
        expectChunksMatchSampleBySample (c, { 24, 45, 60, 79, 96, 108 });
    }
}

// "Layer" voices go side by side in groups of eight (AVX2) or four, and a
// voice left over alone runs its own filter: every grouping, with both chips'
// filters, must still give the sample-by-sample bits.
TEST (VoiceChunk, LayerVoicesMatchInEveryGrouping)
{
    for (const auto& c : voiceCases)
    {
        const std::string name = c.name;
        if (name.rfind ("Layer", 0) != 0 || name.find ("no filter") != std::string::npos)
            continue;
        for (int voiceCount : { 1, 2, 5, 9, 13, 24 })
        {
            SCOPED_TRACE (std::string (c.name) + ", voices: " + std::to_string (voiceCount));
            std::vector<int> notes;
            for (int n = 0; n < voiceCount; ++n)
                notes.push_back (30 + n * 3);
            expectChunksMatchSampleBySample (c, notes);
        }
    }
}

// The vector paths give the same bits: every patch of the table played
// through whole blocks on the baseline and on AVX2 (where the processor has
// it; elsewhere both runs take the baseline).
TEST (RenderChunks, BothVectorPathsRenderThePatchTableAlike)
{
    constexpr int blocks = 12;
    for (const auto& c : voiceCases)
    {
        SCOPED_TRACE (c.name);
        std::vector<float> rendered[2];
        for (const VectorPath path : { VectorPath::sse2, VectorPath::avx2 })
        {
            const ScopedVectorPath forced (path);
            KorvelleAudioProcessor p;
            for (const auto& [id, value] : c.settings)
                set (p, id, value);
            prepare (p, 44100.0, 480);
            auto& out = rendered[path == VectorPath::avx2 ? 1 : 0];
            for (int b = 0; b < blocks; ++b)
            {
                const auto block = b == 0 ? renderBlock (p, { juce::MidiMessage::noteOn (1, 24, 1.0f),
                                                              juce::MidiMessage::noteOn (1, 60, 0.5f),
                                                              juce::MidiMessage::noteOn (1, 79, 0.3f),
                                                              juce::MidiMessage::noteOn (1, 108, 0.1f) },
                                                         480)
                                   : b == 6 ? renderBlock (p, { juce::MidiMessage::noteOff (1, 60) }, 480)
                                            : renderBlock (p, {}, 480);
                for (int i = 0; i < block.getNumSamples(); ++i)
                {
                    out.push_back (block.getSample (0, i));
                    out.push_back (block.getSample (1, i));
                }
            }
        }
        ASSERT_EQ (rendered[0].size(), rendered[1].size());
        EXPECT_EQ (std::memcmp (rendered[0].data(), rendered[1].data(), rendered[0].size() * sizeof (float)), 0);
        EXPECT_NE (std::count (rendered[0].begin(), rendered[0].end(), 0.0f), (long) rendered[0].size());
    }
}

// The render loop in chunks gives what it gives one sample at a time: the same
// patch played as one long block and as blocks of a single sample must match
// bit for bit, including the shared noise register that a noise LFO and the
// hum and speaker overdrive step in turn.
TEST (RenderChunks, LongBlocksMatchSingleSampleBlocks)
{
    const std::vector<ChipCase> cases {
        { "chip voices", {} },
        { "noise LFO with hum and overdrive",
          { { "osc1_lfo_enable", 1 }, { "osc1_lfo_shape", 3 }, { "line_noise_enable", 1 },
            { "speaker_overdrive_enable", 1 } } },
        { "noise LFO without the noise effects", { { "osc2_lfo_enable", 1 }, { "osc2_lfo_shape", 3 } } },
        { "a Mono oscillator with portamento",
          { { "osc1_voice_mode", 1 }, { "master_portamento_enable", 1 }, { "master_portamento_rate", 20.0f } } },
        { "Layer voices with morph and filters",
          { { "voice_model", 1 }, { "osc1_wave_morph_enable", 1 }, { "osc1_wave_saw", 1 },
            { "filter_bp_enable", 1 } } },
        // No effect on: the soft clip takes two samples at a time, crushed after it.
        { "bitcrusher alone", { { "bitcrusher_amount", 0.6f } } },
    };
    constexpr int length = 1024;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<float> rendered[2];
        for (int blockLength : { length, 1 })
        {
            KorvelleAudioProcessor p;
            for (const auto& [id, value] : c.settings)
                set (p, id, value);
            prepare (p, 48000.0, blockLength);

            auto& out = rendered[blockLength == 1 ? 1 : 0];
            for (int start = 0; start < length; start += blockLength)
            {
                std::initializer_list<juce::MidiMessage> notes { juce::MidiMessage::noteOn (1, 48, 0.9f),
                                                                 juce::MidiMessage::noteOn (1, 55, 0.6f),
                                                                 juce::MidiMessage::noteOn (1, 64, 0.4f) };
                const auto block = renderBlock (p, start == 0 ? notes : std::initializer_list<juce::MidiMessage> {},
                                                blockLength);
                for (int i = 0; i < blockLength; ++i)
                {
                    out.push_back (block.getSample (0, i));
                    out.push_back (block.getSample (1, i));
                }
            }
        }
        ASSERT_EQ (rendered[0].size(), rendered[1].size());
        EXPECT_EQ (std::memcmp (rendered[0].data(), rendered[1].data(), rendered[0].size() * sizeof (float)), 0);
        EXPECT_NE (std::count (rendered[0].begin(), rendered[0].end(), 0.0f), (long) rendered[0].size());
    }
}

// Under "Mono" the oscillator sounds in the newest voice only, whatever else
// is held: three held notes sound exactly like the newest alone.
TEST (RenderChunks, AMonoOscillatorSoundsOnlyInTheNewestVoice)
{
    std::vector<float> rendered[2];
    for (int held : { 3, 1 })
    {
        KorvelleAudioProcessor p;
        useBareOscillator1 (p);
        set (p, "osc1_voice_mode", 1);
        prepare (p);

        const auto first = held == 3 ? renderBlock (p, { juce::MidiMessage::noteOn (1, 48, 0.9f),
                                                         juce::MidiMessage::noteOn (1, 55, 0.6f),
                                                         juce::MidiMessage::noteOn (1, 64, 0.4f) })
                                     : renderBlock (p, { juce::MidiMessage::noteOn (1, 64, 0.4f) });
        const auto second = renderBlock (p, {});
        auto& out = rendered[held == 3 ? 0 : 1];
        for (const auto* block : { &first, &second })
            out.insert (out.end(), block->getReadPointer (0), block->getReadPointer (0) + block->getNumSamples());
    }
    EXPECT_EQ (std::memcmp (rendered[0].data(), rendered[1].data(), rendered[0].size() * sizeof (float)), 0);
    EXPECT_NE (std::count (rendered[0].begin(), rendered[0].end(), 0.0f), (long) rendered[0].size());
}
