// Every MIDI event takes effect at its own sample offset, and so does every
// arpeggiator step: the audio does not depend on how the host cuts the
// stream into blocks.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

using namespace engine_test;

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

// Settings are applied before `prepare`, so the processor starts playing with them already in
// place.
std::unique_ptr<KorvelleAudioProcessor> makeProcessor (const Settings& settings, double rate, int block)
{
    auto p = std::make_unique<KorvelleAudioProcessor>();
    for (const auto& [id, value] : settings)
        set (*p, id, value);
    prepare (*p, rate, block);
    return p;
}

// Places each message at its given sample offset within a single block of `numSamples`.
juce::AudioBuffer<float> renderAt (KorvelleAudioProcessor& p, std::initializer_list<std::pair<juce::MidiMessage, int>> events,
                                   int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::MidiBuffer midi;
    for (const auto& [message, position] : events)
        midi.addEvent (message, position);
    p.processBlock (buffer, midi);
    return buffer;
}

// Largest absolute sample over all channels in the half-open range [from, to).
float peak (const juce::AudioBuffer<float>& b, int from, int to)
{
    float m = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = from; i < to; ++i)
            m = std::max (m, std::abs (b.getSample (c, i)));
    return m;
}

// The same stream of events, cut into blocks of the given size; channel 0.
std::vector<float> renderStream (const Settings& settings, const std::vector<std::pair<juce::MidiMessage, int>>& stream,
                                 int total, int block)
{
    // Rate and tempo are fixed, so only the block size differs between runs being compared.
    auto p = makeProcessor (settings, 44100.0, block);
    p->projectBpm = 300.0;
    std::vector<float> out;
    // Each block takes the events whose absolute position falls inside it, rebased to the block's
    // start; with 16384 samples this makes 512 blocks of 32 or 4 of 4096.
    for (int start = 0; start < total; start += block)
    {
        juce::MidiBuffer midi;
        for (const auto& [message, position] : stream)
            if (position >= start && position < start + block)
                midi.addEvent (message, position - start);
        juce::AudioBuffer<float> buffer (2, block);
        p->processBlock (buffer, midi);
        // Only channel 0 is kept, concatenated block after block into one stream.
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }
    return out;
}
} // namespace

TEST (EventTiming, ANoteOnSoundsFromItsOwnSampleAndANoteOffChangesNothingBefore)
{
    const Settings settings { { "filter_lp_enable", 0 }, { "osc1_attack", 0.001f } };
    auto p = makeProcessor (settings, 48000.0, 4096);
    const auto on = renderAt (*p, { { juce::MidiMessage::noteOn (1, 60, 1.0f), 3000 } }, 4096);
    // Exactly zero, not merely quiet: any sound before sample 3000 means the note started at the
    // block's start.
    EXPECT_EQ (peak (on, 0, 3000), 0.0f) << "sounds before its note-on";
    EXPECT_GT (peak (on, 3000, 3200), 0.05f) << "silent after its note-on";

    // Two held notes, one released at 3000 in the next block.
    auto held = makeProcessor (settings, 48000.0, 4096), released = makeProcessor (settings, 48000.0, 4096);
    // Both processors get the same note-on in their first block, so they stay identical until the
    // note-off.
    for (auto* q : { held.get(), released.get() })
        renderAt (*q, { { juce::MidiMessage::noteOn (1, 60, 1.0f), 0 } }, 4096);
    const auto a = renderAt (*held, {}, 4096);
    const auto b = renderAt (*released, { { juce::MidiMessage::noteOff (1, 60), 3000 } }, 4096);
    // Sample-for-sample equality up to 3000 shows the note-off in the second block acts at its own
    // offset, not at the block's start.
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << "the note-off acted early, at sample " << i;
    bool differs = false;
    for (int i = 3000; i < 4096 && ! differs; ++i)
        differs = a.getSample (0, i) != b.getSample (0, i);
    EXPECT_TRUE (differs) << "the note-off never acted";
}

TEST (EventTiming, BlocksOf32And4096RenderTheSameStream)
{
    // Events land off block edges (3001 is 25 samples into a 32-sample block), two note-ons share
    // sample 12000, and the controllers cover mod wheel (1), sustain pedal (64) and all notes off
    // (123).
    const std::vector<std::pair<juce::MidiMessage, int>> stream {
        { juce::MidiMessage::noteOn (1, 60, 0.9f), 100 },  { juce::MidiMessage::noteOn (1, 64, 0.7f), 3001 },
        { juce::MidiMessage::pitchWheel (1, 12000), 4500 }, { cc (1, 1, 127), 5003 },
        { juce::MidiMessage::noteOff (1, 60), 7000 },      { cc (1, 64, 127), 8000 },
        { juce::MidiMessage::noteOff (1, 64), 8100 },      { cc (1, 64, 0), 9017 },
        { juce::MidiMessage::noteOn (1, 67, 1.0f), 12000 }, { juce::MidiMessage::noteOn (1, 71, 0.5f), 12000 },
        { cc (1, 123, 0), 15050 },
    };
    const std::pair<const char*, Settings> patches[] = {
        { "chip voices, mod wheel on tune and drive",
          { { "modwheel_osc1_tune_enable", 1 }, { "modwheel_distortion_drive_enable", 1 }, { "distortion_enable", 1 } } },
        { "layered voices, filters, Mono oscillator with glide, effects",
          { { "voice_model", 1 }, { "filter_bp_enable", 1 }, { "osc1_voice_mode", 1 },
            { "master_portamento_enable", 1 }, { "modwheel_filter_cutoff_enable", 1 }, { "delay_enable", 1 },
            { "reverb_enable", 1 } } },
        { "arpeggiator at 300 bpm in 1/32 with swing", { { "arp_enable", 1 }, { "arp_rate", 5 }, { "arp_swing", 0.3f } } },
    };
    for (const auto& [name, settings] : patches)
    {
        SCOPED_TRACE (name);
        // Compared with exact equality, so any block-size dependence, even rounding, fails.
        const auto small = renderStream (settings, stream, 16384, 32);
        const auto large = renderStream (settings, stream, 16384, 4096);
        EXPECT_GT (*std::max_element (large.begin(), large.end()), 0.01f);
        ASSERT_EQ (small.size(), large.size());
        EXPECT_TRUE (small == large) << "first difference at sample "
                                     << std::mismatch (small.begin(), small.end(), large.begin()).first - small.begin();
    }
}

// "1/32" at 300 bpm and 44.1 kHz is 1102.5 samples a step: four steps in a
// block of 4096. Each one's note-on and gate note-off act at their own
// samples, so all four sound (before, the pairs cancelled and only the last
// step sounded).
TEST (EventTiming, ArpeggiatorStepsInsideOneBlockAllSound)
{
    auto p = makeProcessor ({ { "arp_enable", 1 }, { "arp_rate", 5 }, { "filter_lp_enable", 0 } }, 44100.0, 4096);
    p->projectBpm = 300.0;
    const auto out = renderAt (*p, { { juce::MidiMessage::noteOn (1, 60, 1.0f), 0 } }, 4096);
    // One voice per step: a step at 1102.5 × k samples rounded up gives onsets 0, 1103, 2205 and
    // 3308.
    EXPECT_EQ (p->voices.size(), 4u);
    // Checks a window that starts 100 samples after each onset, so each step is judged on its own
    // sound after it has begun.
    for (const int onset : { 0, 1103, 2205, 3308 })
        EXPECT_GT (peak (out, onset + 100, onset + 500), 0.05f) << "the step at " << onset << " is silent";
}
