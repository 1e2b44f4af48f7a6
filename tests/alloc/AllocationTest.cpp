// processBlock must not touch the heap once prepared. This program replaces
// the global allocation functions to count every allocation made on the
// audio thread while a block is processed: many voices, notes beyond the
// voice limit, controllers, NRPN writes and all-notes-off in one block,
// under both voice models, and with the arpeggiator and every effect on and
// being switched off.
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace
{
// Set only on the thread that calls processBlock, and only around that call, so allocations made
// meanwhile by other threads (JUCE's or the test framework's) are not counted.
thread_local bool countingHere = false;
// Atomic because the replaced operator new runs on every thread, though only a thread with
// countingHere set adds to it.
std::atomic<int> allocationsCounted { 0 };

// Every throwing and nothrow form of new comes here. A request for zero bytes still asks malloc
// for one, so that each new returns a distinct non-null pointer. A failure throws bad_alloc, as
// the throwing forms must.
void* allocate (std::size_t size)
{
    if (countingHere)
        allocationsCounted.fetch_add (1);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (countingHere)
        allocationsCounted.fetch_add (1);
    const auto a = static_cast<std::size_t> (alignment);
    // aligned_alloc wants a size that is a whole multiple of the alignment, so the size is rounded
    // up: 10 bytes at alignment 16 give (10 + 15) / 16 * 16 = 16, and 40 bytes give 48.
    if (void* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
} // namespace

// These replace the global forms for the whole program, so allocations made inside JUCE count as
// well as the processor's own.
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// The nothrow forms turn allocate's bad_alloc into nullptr.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// Both malloc and aligned_alloc memory are released with free, so every delete form ends there and
// ignores its size and alignment.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace
{
// Converts the plain value through the parameter's own range, so a choice index such as 2 or a
// switch value of 1 lands on that step of the range.
void set (KorvelleAudioProcessor& p, const char* id, float plainValue)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// A block full of everything the MIDI front handles.
juce::MidiBuffer busyBlock (int round)
{
    juce::MidiBuffer midi;
    int t = 0;
    // 30 note-ons alternate between channels 1 and 2, from note 40 + round % 3 upwards: round 1
    // gives notes 41 to 70. That is more notes than the 24 voices allowed at the end of the test.
    for (int note = 0; note < 30; ++note)
        midi.addEvent (juce::MidiMessage::noteOn (1 + note % 2, 40 + note + round % 3, 0.7f), t++);
    // Each event gets the next sample offset, so they are handled in this order. At most 54 events
    // fit in offsets 0 to 53 of the 512-sample block.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 90), t++);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 12000), t++);
    midi.addEvent (juce::MidiMessage::channelPressureChange (1, 70), t++);
    midi.addEvent (juce::MidiMessage::aftertouchChange (1, 50, 80), t++);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), t++);
    for (int note = 0; note < 10; ++note)
        midi.addEvent (juce::MidiMessage::noteOff (1, 40 + note), t++);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), t++);
    // CC 99 = 1 and CC 98 = 120 select parameter 1 * 128 + 120. CC 6 and CC 38 write its value,
    // which is 20 + round so each block sends a new one. CC 96 and CC 97 step it up and down.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 99, 1), t++);  // NRPN 248
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 98, 120), t++);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 6, 20 + round), t++);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 38, 3), t++);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 96, 0), t++);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 97, 0), t++);
    // On odd rounds, CC 123 (all notes off) on channel 2 ends the notes sent to that channel.
    if (round % 2 == 1)
        midi.addEvent (juce::MidiMessage::controllerEvent (2, 123, 0), t++);
    return midi;
}

// The buffer is made before the loop and each MidiBuffer before counting starts. Only processBlock
// runs while counting is on. The result is the sum over all rounds.
int allocationsWhileProcessing (KorvelleAudioProcessor& p, int rounds)
{
    juce::AudioBuffer<float> buffer (2, 512);
    int total = 0;
    for (int round = 0; round < rounds; ++round)
    {
        auto midi = busyBlock (round);
        // Reset before every block and read after it. Building the next round's MidiBuffer
        // therefore falls outside the count.
        allocationsCounted = 0;
        countingHere = true;
        p.processBlock (buffer, midi);
        countingHere = false;
        total += allocationsCounted.load();
    }
    return total;
}
} // namespace

TEST (Allocation, ProcessBlockAllocatesNothingOncePrepared)
{
    struct Setup
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
    };
    const std::vector<Setup> setups {
        { "chip voices, older chip, every filter", { { "filter_bp_enable", 1 }, { "filter_hp_enable", 1 },
                                                     { "filter_notch_enable", 1 } } },
        { "chip voices, newer chip, modulators and voice modes",
          { { "filter_character", 1 }, { "osc1_voice_mode", 1 }, { "osc2_voice_mode", 2 }, { "osc1_lfo_enable", 1 },
            { "osc2_pwm_depth", 0.5f }, { "master_strobe_enable", 1 }, { "sync_enable", 1 }, { "ring_mod", 1 },
            { "osc3_lfo_shape", 3 }, { "osc3_lfo_enable", 1 }, { "filter_lp_automation_enable", 1 },
            { "filter_env_lp_depth", 0.5f }, { "bitcrusher_amount", 0.5f } } },
        { "layered voices, every filter, morph",
          { { "voice_model", 1 }, { "filter_bp_enable", 1 }, { "filter_hp_enable", 1 }, { "filter_notch_enable", 1 },
            { "osc1_wave_morph_enable", 1 }, { "osc1_wave_saw", 1 }, { "osc2_wave_noise", 1 }, { "ring_mod", 1 },
            { "master_portamento_enable", 1 }, { "osc3_voice_mode", 1 } } },
        { "arpeggiator and every effect",
          { { "arp_enable", 1 }, { "arp_rate", 5 }, { "arp_mode", 4 }, { "arp_octaves", 2 }, { "arp_swing", 0.5f },
            { "arp_latch", 1 }, { "distortion_enable", 1 }, { "chorus_enable", 1 }, { "delay_enable", 1 },
            { "reverb_enable", 1 }, { "line_noise_enable", 1 }, { "speaker_overdrive_enable", 1 },
            { "bitcrusher_amount", 0.3f } } },
        { "arpeggiator switched off with a note sounding, effects switched off",
          { { "arp_enable", 1 }, { "arp_rate", 5 }, { "delay_enable", 1 }, { "reverb_enable", 1 } } },
    };

    for (const auto& setup : setups)
    {
        SCOPED_TRACE (setup.name);
        // Each setup gets a fresh processor, and its settings are applied before prepareToPlay so
        // that preparation already sees them.
        KorvelleAudioProcessor p;
        for (const auto& [id, value] : setup.settings)
            set (p, id, value);
        // No inputs and two outputs of 512 samples, matching the 2 by 512 buffer that
        // allocationsWhileProcessing passes in.
        p.setPlayConfigDetails (0, 2, 48000.0, 512);
        p.prepareToPlay (48000.0, 512);

        // The result is discarded: these first four blocks may allocate.
        allocationsWhileProcessing (p, 4); // warm-up: JUCE's listener lists settle
        EXPECT_EQ (allocationsWhileProcessing (p, 8), 0);
        // Picks out the last setup by its first id together with its count of four settings.
        if (setup.settings.front().first == std::string ("arp_enable") && setup.settings.size() == 4)
        {
            // The switch-off block sends the sounding note's note-off and the
            // effects clear their lines.
            for (const char* id : { "arp_enable", "delay_enable", "reverb_enable" })
                set (p, id, 0);
            EXPECT_EQ (allocationsWhileProcessing (p, 3), 0);
        }
        // The arpeggiator's short gate can leave the voice list empty between steps.
        if (setup.settings.front().first != std::string ("arp_enable"))
        {
            EXPECT_FALSE (p.voices.empty());
        }
        // 30 note-ons per block still leave at most 24 voices.
        EXPECT_LE (p.voices.size(), 24u);
    }
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // The initialiser lives for the whole run and is destroyed only after RUN_ALL_TESTS returns.
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
