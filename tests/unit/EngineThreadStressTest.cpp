// The audio thread and the message thread working on one processor at once:
// blocks with arpeggiated notes, effects and scope writes against page notes,
// drains, snapshots, activity reads and panics. Meant to run clean under
// ThreadSanitizer (a build with -DKORVELLE_SANITIZER=thread); in a normal
// build it checks that nothing deadlocks and the feeds stay consistent.
#include <gtest/gtest.h>

#include "ParameterTestHelpers.h"
#include "engine/EditorFeeds.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

TEST (EngineThreadStress, AudioAndMessageThreadsShareTheProcessorSafely)
{
    KorvelleAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    processor.projectBpm.store (900.0); // no play head: the project tempo counts
    for (const char* id : { "arp_enable", "distortion_enable", "chorus_enable", "delay_enable", "reverb_enable",
                            "line_noise_enable", "speaker_overdrive_enable" })
        setPlainValue (processor, id, 1.0f);
    setPlainValue (processor, "arp_rate", 5.0f);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        int note = 48;
        while (running.load())
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, note), 200);
            note = note == 72 ? 48 : note + 1;
            processor.processBlock (buffer, midi);
            blocks.fetch_add (1);
        }
    });

    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (400);
    int round = 0;
    size_t scopeSizes = 0;
    while (std::chrono::steady_clock::now() < until || blocks.load() < 20)
    {
        processor.noteOn (60 + round % 12, 0.5f, 1);
        const juce::var snapshot = getScopeSnapshot (processor, 512);
        if (const auto* combined = snapshot["combined"].getArray())
            scopeSizes = std::max (scopeSizes, static_cast<size_t> (combined->size()));
        drainNoteEvents (processor);
        getOscillatorActivity (processor);
        processor.noteOff (60 + round % 12, 1);
        if (round % 50 == 0)
            processor.resetArpeggiatorAndVoices();
        if (round % 80 == 40)
            setPlainValue (processor, "arp_enable", static_cast<float> ((round / 80) % 2));
        ++round;
    }
    running.store (false);
    audio.join();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_LE (scopeSizes, 512u);
    EXPECT_LE (processor.noteEvents.size(), static_cast<size_t> (NoteEventQueue::capacity));
}
