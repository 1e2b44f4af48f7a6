// Rendering speed of the sound engine: 512-sample blocks at 48 kHz with 1 or
// 24 held voices, chip voices under both chip models and layered voices with
// all four filter types, also with every output effect on, and the output
// effects alone with no note held. Reports the real-time factor (seconds of
// audio rendered per second of CPU).
#include <benchmark/benchmark.h>

#include "processor/PluginProcessor.h"

#include <utility>
#include <vector>

namespace
{
// One block at these settings is 512 / 48000 ≈ 0.0107 seconds of audio. That is the per-iteration
// amount the realtime_x counter divides by CPU time.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

using Settings = std::vector<std::pair<const char*, float>>;

// The plain value, such as 1 for a switch or 0.3 for the bitcrusher amount, is mapped into the
// parameter's 0..1 range before it is set, so each id's own range decides the normalised value.
void set (KorvelleAudioProcessor& p, const char* id, float plainValue)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// Settings are applied before prepareToPlay, so the processor is prepared with them in place. The
// note-ons go through one untimed block, so the timed loop measures only sustained rendering with
// an empty MIDI buffer.
void renderVoices (benchmark::State& state, int voiceCount, const Settings& settings)
{
    KorvelleAudioProcessor p;
    for (const auto& [id, value] : settings)
        set (p, id, value);
    // No inputs and two outputs, matching the two-channel buffer rendered below.
    p.setPlayConfigDetails (0, 2, sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer notes;
    // Notes are two semitones apart from note 36, so with 24 voices they run 36 to 36 + 23 × 2 =
    // 82, each distinct. A count of 0 adds none, leaving only the effects to run.
    for (int i = 0; i < voiceCount; ++i)
        notes.addEvent (juce::MidiMessage::noteOn (1, 36 + i * 2, 0.8f), 0);
    // This block starts the held voices and is not part of the timing.
    p.processBlock (buffer, notes);

    juce::MidiBuffer none;
    for (auto _ : state)
    {
        // DoNotOptimize on the output keeps the rendering from being discarded as unused work.
        p.processBlock (buffer, none);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // After timing, the processor's voice list must still hold one entry per note sent. Otherwise
    // the figures would not be for the stated voice count.
    if (static_cast<int> (p.voices.size()) != voiceCount)
        state.SkipWithError ("voices were lost");

    // Iteration time is CPU time per block: audio seconds over CPU seconds.
    state.counters["realtime_x"] = benchmark::Counter (static_cast<double> (blockSize) / sampleRate,
                                                       benchmark::Counter::kIsIterationInvariantRate);
}

// The two filter_character values select the two chip models the benchmark names refer to.
const Settings chip6581 { { "filter_character", 0 } };
const Settings chip8580 { { "filter_character", 1 } };
// Two and three waveforms on one oscillator: the older chip thins them.
const Settings chip6581CombinedWaveforms {
    { "filter_character", 0 }, { "osc1_wave_saw", 1 },      { "osc2_wave_triangle", 1 },
    { "osc3_wave_noise", 0 },  { "osc3_wave_pulse", 1 },    { "osc3_wave_saw", 1 },
    { "osc3_wave_triangle", 1 },
};
// voice_model 1 selects layered voices, here with all four filter types enabled together.
const Settings layerAllFilters { { "voice_model", 1 },      { "filter_lp_enable", 1 }, { "filter_bp_enable", 1 },
                                 { "filter_hp_enable", 1 }, { "filter_notch_enable", 1 } };
const Settings layerAllFiltersAllEffects {
    { "voice_model", 1 },        { "filter_character", 0 },     { "filter_lp_enable", 1 },
    { "filter_bp_enable", 1 },   { "filter_hp_enable", 1 },     { "filter_notch_enable", 1 },
    { "distortion_enable", 1 },  { "chorus_enable", 1 },        { "delay_enable", 1 },
    { "reverb_enable", 1 },      { "line_noise_enable", 1 },    { "speaker_overdrive_enable", 1 },
    { "bitcrusher_amount", 0.3f },
};
// These settings are run with no notes, so only the output effects are measured.
const Settings allEffects {
    { "distortion_enable", 1 }, { "chorus_enable", 1 },     { "delay_enable", 1 },
    { "reverb_enable", 1 },     { "line_noise_enable", 1 }, { "speaker_overdrive_enable", 1 },
    { "bitcrusher_amount", 0.3f },
};
const Settings chip6581AllEffects {
    { "filter_character", 0 },  { "distortion_enable", 1 },        { "chorus_enable", 1 },
    { "delay_enable", 1 },      { "reverb_enable", 1 },            { "line_noise_enable", 1 },
    { "speaker_overdrive_enable", 1 }, { "bitcrusher_amount", 0.3f },
};
} // namespace

// Each case is registered as renderVoices/<name>, passing the voice count and settings through to
// renderVoices.
BENCHMARK_CAPTURE (renderVoices, sid_6581_1_voice, 1, chip6581);
BENCHMARK_CAPTURE (renderVoices, sid_6581_24_voices, 24, chip6581);
BENCHMARK_CAPTURE (renderVoices, sid_6581_24_voices_all_effects, 24, chip6581AllEffects);
BENCHMARK_CAPTURE (renderVoices, sid_6581_combined_waveforms_24_voices, 24, chip6581CombinedWaveforms);
BENCHMARK_CAPTURE (renderVoices, sid_8580_1_voice, 1, chip8580);
BENCHMARK_CAPTURE (renderVoices, sid_8580_24_voices, 24, chip8580);
BENCHMARK_CAPTURE (renderVoices, layer_all_filters_1_voice, 1, layerAllFilters);
BENCHMARK_CAPTURE (renderVoices, layer_all_filters_24_voices, 24, layerAllFilters);
BENCHMARK_CAPTURE (renderVoices, layer_6581_all_filters_all_effects_24_voices, 24, layerAllFiltersAllEffects);
BENCHMARK_CAPTURE (renderVoices, effects_all_on_no_voices, 0, allEffects);

// The JUCE initialiser stays alive for the whole run, so processors can be built inside the
// benchmarks. Unrecognised command-line flags end the program with status 1 before any benchmark
// runs.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
