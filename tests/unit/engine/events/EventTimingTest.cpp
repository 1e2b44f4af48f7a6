// Every MIDI event takes effect at its own sample offset, and so does every
// arpeggiator step: the audio does not depend on how the host cuts the
// stream into blocks.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "processor/ParameterIds.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

using namespace engine_test;

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

// The settings are applied before prepare is called, so the processor is prepared with the whole
// patch already in place; each test gets its own processor this way and can hold several side by
// side.
std::unique_ptr<KorvelleAudioProcessor> makeProcessor (const Settings& settings, double rate, int block)
{
    auto p = std::make_unique<KorvelleAudioProcessor>();
    for (const auto& [id, value] : settings)
        set (*p, id, value);
    prepare (*p, rate, block);
    return p;
}

// Renders a single two-channel block of numSamples, with each event placed at its own sample
// offset inside that block, and returns the buffer as processBlock left it.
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

// Largest absolute sample over every channel in the half-open range [from, to); an empty range
// gives 0.
float peak (const juce::AudioBuffer<float>& b, int from, int to)
{
    float m = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = from; i < to; ++i)
            m = std::max (m, std::abs (b.getSample (c, i)));
    return m;
}

// The same stream of events, cut into blocks of the given size; channel 0 of
// the first `total` samples.
std::vector<float> renderStream (const Settings& settings, const std::vector<std::pair<juce::MidiMessage, int>>& stream,
                                 int total, int block)
{
    // Every block of the stream is rendered at 44.1 kHz with the same block size that prepare was
    // given, and with the tempo fixed at 300 bpm so the arpeggiator's step lengths do not depend
    // on the block size.
    auto p = makeProcessor (settings, 44100.0, block);
    p->projectBpm = 300.0;
    std::vector<float> out;
    // Each pass takes the events whose absolute position falls in [start, start + block) and
    // shifts them to offsets within that block; with blocks of 32, the event at 5003 lands in the
    // block starting at 4992, at offset 11.
    for (int start = 0; start < total; start += block)
    {
        juce::MidiBuffer midi;
        for (const auto& [message, position] : stream)
            if (position >= start && position < start + block)
                midi.addEvent (message, position - start);
        juce::AudioBuffer<float> buffer (2, block);
        p->processBlock (buffer, midi);
        // Only channel 0 is kept, so the comparisons between block sizes look at the left channel
        // alone.
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }
    // The last block runs past total when block does not divide it: with blocks of 7, 2341 blocks
    // give 16387 samples and the last 3 are cut.
    out.resize ((size_t) total);
    return out;
}
using Stream = std::vector<std::pair<juce::MidiMessage, int>>;

// An NRPN write of the parameter `id` at `position`: number select (CC 99,
// 98), then data entry (CC 6, 38), all at the same sample.
void addNrpnWrite (Stream& stream, const char* id, int msb, int lsb, int position)
{
    // The NRPN number is the parameter's position in parameterIds; an id that is not found gives
    // the table's size, one past its last entry.
    const auto index = (int) std::distance (parameterIds.begin(), std::find_if (parameterIds.begin(), parameterIds.end(),
                                                                                [id] (const char* p) { return juce::String (p) == id; }));
    // The number goes out as its high seven bits on CC 99 and its low seven bits on CC 98, then
    // the data MSB and LSB; index 248 gives 1 and 120. All four messages share one position, in
    // this order.
    for (const auto& [number, value] : { std::pair { 99, index >> 7 }, { 98, index & 127 }, { 6, msb }, { 38, lsb } })
        stream.push_back ({ cc (1, number, value), position });
}
} // namespace

TEST (EventTiming, ANoteOnSoundsFromItsOwnSampleAndANoteOffChangesNothingBefore)
{
    // The low-pass filter is switched off and osc1's attack is made very short for this test.
    const Settings settings { { "filter_lp_enable", 0 }, { "osc1_attack", 0.001f } };
    auto p = makeProcessor (settings, 48000.0, 4096);
    // One block of 4096 with the note-on at 3000: output must be exactly zero before it and above
    // 0.05 within the next 200 samples.
    const auto on = renderAt (*p, { { juce::MidiMessage::noteOn (1, 60, 1.0f), 3000 } }, 4096);
    EXPECT_EQ (peak (on, 0, 3000), 0.0f) << "sounds before its note-on";
    EXPECT_GT (peak (on, 3000, 3200), 0.05f) << "silent after its note-on";

    // Two held notes, one released at 3000 in the next block.
    auto held = makeProcessor (settings, 48000.0, 4096), released = makeProcessor (settings, 48000.0, 4096);
    // Both processors get the same first block, so they start the second block in identical states
    // and differ only by the note-off at 3000.
    for (auto* q : { held.get(), released.get() })
        renderAt (*q, { { juce::MidiMessage::noteOn (1, 60, 1.0f), 0 } }, 4096);
    const auto a = renderAt (*held, {}, 4096);
    const auto b = renderAt (*released, { { juce::MidiMessage::noteOff (1, 60), 3000 } }, 4096);
    // Before the note-off's sample the two outputs must match bit for bit.
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << "the note-off acted early, at sample " << i;
    bool differs = false;
    // The loop stops at the first sample where the two outputs differ.
    for (int i = 3000; i < 4096 && ! differs; ++i)
        differs = a.getSample (0, i) != b.getSample (0, i);
    EXPECT_TRUE (differs) << "the note-off never acted";
}

TEST (EventTiming, BlocksOf32And4096RenderTheSameStream)
{
    // The events fall at odd positions across several 4096 blocks: two note-ons, a pitch bend, the
    // mod wheel (CC 1), the sustain pedal down and up (CC 64) around a note-off, a two-note chord
    // at the same sample, and all notes off (CC 123).
    const std::vector<std::pair<juce::MidiMessage, int>> stream {
        { juce::MidiMessage::noteOn (1, 60, 0.9f), 100 },  { juce::MidiMessage::noteOn (1, 64, 0.7f), 3001 },
        { juce::MidiMessage::pitchWheel (1, 12000), 4500 }, { cc (1, 1, 127), 5003 },
        { juce::MidiMessage::noteOff (1, 60), 7000 },      { cc (1, 64, 127), 8000 },
        { juce::MidiMessage::noteOff (1, 64), 8100 },      { cc (1, 64, 0), 9017 },
        { juce::MidiMessage::noteOn (1, 67, 1.0f), 12000 }, { juce::MidiMessage::noteOn (1, 71, 0.5f), 12000 },
        { cc (1, 123, 0), 15050 },
    };
    // Each patch switches on a different part of the engine, so a block-size dependence in any one
    // of them shows up under its own trace.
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
        // 16384 samples are 512 blocks of 32 or 4 blocks of 4096, so neither render is trimmed.
        const auto small = renderStream (settings, stream, 16384, 32);
        const auto large = renderStream (settings, stream, 16384, 4096);
        // The render has to make sound, so that two silent outputs cannot pass as equal.
        EXPECT_GT (*std::max_element (large.begin(), large.end()), 0.01f);
        ASSERT_EQ (small.size(), large.size());
        // The outputs are compared with exact float equality, and the message gives the index of
        // the first sample that differs.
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
    // One voice per step: the four steps of the block each started a voice.
    EXPECT_EQ (p->voices.size(), 4u);
    // The onsets are the step times k × 1102.5 rounded up: 0, 1103, 2205 and 3308 (from 3307.5).
    // Each step is checked for sound from 100 to 500 samples after its onset.
    for (const int onset : { 0, 1103, 2205, 3308 })
        EXPECT_GT (peak (out, onset + 100, onset + 500), 0.05f) << "the step at " << onset << " is silent";
}

// NRPN writes (and the MIDI switches they write), the aftertouch vibrato,
// voices that finish inside a block and all notes off under the arpeggiator
// each act at their own sample: every block size renders the stream exactly
// as blocks of one sample do.
TEST (EventTiming, EveryBlockSizeRendersTheSameStream)
{
    // silentFrom stays -1 when a case makes no claim that the output falls silent.
    struct Case
    {
        const char* name;
        Settings settings;
        Stream stream;
        int silentFrom = -1; // the output falls silent from here on
    };
    std::vector<Case> cases;

    // Each NRPN write lands mid-block, with a held note sounding.
    const auto nrpnCase = [&] (const char* name, Settings settings, std::vector<std::tuple<const char*, int, int>> writes,
                               Stream events) {
        Stream s { { juce::MidiMessage::noteOn (1, 60, 0.5f), 100 } };
        for (const auto& [id, msb, position] : writes)
            addNrpnWrite (s, id, msb, 0, position);
        s.insert (s.end(), events.begin(), events.end());
        cases.push_back ({ name, std::move (settings), s });
    };
    nrpnCase ("NRPN write of a tune", {}, { { "osc1_tune", 96, 2000 } }, {});
    nrpnCase ("NRPN write of the velocity switch, then a note", {}, { { "midi_velocity_enable", 0, 5000 } },
              { { juce::MidiMessage::noteOn (1, 64, 0.3f), 5100 } });
    nrpnCase ("NRPN write of the sustain pedal switch while the pedal holds a note", {},
              { { "midi_sustain_pedal_enable", 0, 5000 } },
              { { cc (1, 64, 127), 3000 }, { juce::MidiMessage::noteOff (1, 60), 3500 } });
    // The data increment (CC 96) at 12000 follows the write that selected osc1_volume at 10000, so
    // it steps that parameter, not the delay switch.
    nrpnCase ("NRPN writes of the delay switch and, by data increment, a volume", { { "delay_time", 0.01f } },
              { { "delay_enable", 127, 5000 }, { "delay_enable", 0, 9000 }, { "osc1_volume", 64, 10000 } },
              { { cc (1, 96, 0), 12000 } });
    nrpnCase ("NRPN writes of the arpeggiator's rate, then its switch off",
              { { "arp_enable", 1 }, { "arp_rate", 5 } }, { { "arp_rate", 38, 5000 }, { "arp_enable", 0, 11000 } }, {});
    nrpnCase ("NRPN write of the arpeggiator's switch on, then a chord", {}, { { "arp_enable", 127, 3000 } },
              { { juce::MidiMessage::noteOn (1, 67, 0.8f), 3500 }, { juce::MidiMessage::noteOn (1, 72, 0.8f), 6000 } });
    cases.push_back ({ "aftertouch vibrato, linear curve",
                       { { "midi_aftertouch_enable", 1 }, { "midi_aftertouch_curve", 0 } },
                       { { juce::MidiMessage::noteOn (1, 60, 1.0f), 0 },
                         { juce::MidiMessage::channelPressureChange (1, 100), 1000 },
                         { juce::MidiMessage::channelPressureChange (1, 40), 9000 } } });
    // No pressure message is ever sent, so only the hard curve's value at zero pressure acts.
    cases.push_back ({ "aftertouch vibrato, hard curve without pressure",
                       { { "midi_aftertouch_enable", 1 }, { "midi_aftertouch_curve", 2 } },
                       { { juce::MidiMessage::noteOn (1, 60, 1.0f), 0 },
                         { juce::MidiMessage::noteOn (1, 67, 1.0f), 3000 } } });
    {
        // 20 held notes and 4 short ones that end long before the 25th note:
        // it must find their places free, not steal the oldest held note.
        Stream s;
        // With the 4 short notes these are 24 voices, the voice limit; the releases of 0.002 let
        // the short ones end well before 3000.
        for (int i = 0; i < 20; ++i)
            s.push_back ({ juce::MidiMessage::noteOn (1, 30 + i, 0.8f), 0 });
        for (int i = 0; i < 4; ++i)
        {
            s.push_back ({ juce::MidiMessage::noteOn (1, 70 + i, 0.8f), 100 });
            s.push_back ({ juce::MidiMessage::noteOff (1, 70 + i), 400 });
        }
        s.push_back ({ juce::MidiMessage::noteOn (1, 80, 0.8f), 3000 });
        cases.push_back ({ "voices that finish inside a block",
                           { { "osc1_release", 0.002f }, { "osc2_release", 0.002f }, { "osc3_release", 0.002f } },
                           s });
    }
    // Short releases let the voices fade out quickly once the arpeggiator stops them, which the
    // silence checks rely on.
    const Settings arpeggiator { { "arp_enable", 1 },       { "arp_rate", 5 },          { "osc1_release", 0.01f },
                                 { "osc2_release", 0.01f }, { "osc3_release", 0.01f } };
    auto latched = arpeggiator;
    latched.push_back ({ "arp_latch", 1 });
    // The chord's three notes arrive a few samples apart, so small blocks split them across
    // blocks.
    const Stream chord { { juce::MidiMessage::noteOn (1, 60, 1.0f), 0 },
                         { juce::MidiMessage::noteOn (1, 64, 1.0f), 2 },
                         { juce::MidiMessage::noteOn (1, 67, 1.0f), 5 } };
    auto heldThenAllNotesOff = chord;
    heldThenAllNotesOff.push_back ({ cc (1, 123, 0), 6000 });
    // Silence is required from 9000, 3000 samples after the all-notes-off at 6000.
    cases.push_back ({ "all notes off while the arpeggiator's keys are held", arpeggiator, heldThenAllNotesOff, 9000 });
    auto latchedThenAllSoundOff = chord;
    // The keys are let go at 2000 while latch keeps the arpeggio running, and only the
    // all-sound-off (CC 120) at 6000 stops it.
    for (const int note : { 60, 64, 67 })
        latchedThenAllSoundOff.push_back ({ juce::MidiMessage::noteOff (1, note), 2000 });
    latchedThenAllSoundOff.push_back ({ cc (1, 120, 0), 6000 });
    cases.push_back ({ "all sound off with latched arpeggiator notes", latched, latchedThenAllSoundOff, 9000 });

    constexpr int total = 16384;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto& stream = c.stream;
        // Blocks of one sample put every event in a block of its own, so this render is the
        // reference for every other block size.
        const auto reference = renderStream (c.settings, stream, total, 1);
        EXPECT_GT (*std::max_element (reference.begin(), reference.end()), 0.01f);
        if (c.silentFrom >= 0)
        {
            EXPECT_TRUE (std::all_of (reference.begin() + c.silentFrom, reference.end(),
                                      [] (float x) { return std::abs (x) < 1.0e-6f; })) // the filter's last trace
                << "still sounding after all notes off";
        }

        // Sizes 7 and 511 do not divide 16384, so events land at uneven offsets and the last block
        // is trimmed; 4096 holds many events per block.
        for (const int block : { 7, 64, 511, 4096 })
        {
            const auto rendered = renderStream (c.settings, stream, total, block);
            ASSERT_EQ (rendered.size(), reference.size());
            EXPECT_TRUE (rendered == reference)
                << "block size " << block << ": first difference at sample "
                << std::mismatch (rendered.begin(), rendered.end(), reference.begin()).first - rendered.begin();
        }
    }
}
