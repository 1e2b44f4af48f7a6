// The audio thread and the message thread working on one processor at once:
// blocks with arpeggiated notes, effects and scope writes against page notes,
// drains, snapshots, activity reads and panics. Meant to run clean under
// ThreadSanitizer (a build with -DKORVELLE_SANITIZER=thread); in a normal
// build it checks that nothing deadlocks and the feeds stay consistent.
#include <gtest/gtest.h>

#include "ParameterTestHelpers.h"
#include "engine/EditorFeeds.h"
#include "engine/ScopeRings.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// Stands in for the render loop until the whole block runs through
// processBlock: the arpeggiator's notes become voices and note events, the
// dry bus runs through the output stages and into the scope rings.
void renderBlock (KorvelleAudioProcessor& processor, juce::MidiBuffer& midi, std::vector<float>& left,
                  std::vector<float>& right)
{
    const int numSamples = static_cast<int> (left.size());
    processor.processArpeggiator (midi, numSamples);
    for (const auto event : midi)
    {
        const auto message = event.getMessage();
        if (! message.isNoteOnOrOff())
            continue;
        const juce::SpinLock::ScopedLockType voiceLock (processor.voiceLock);
        if (message.isNoteOn() && processor.voices.size() < static_cast<size_t> (maxVoices))
        {
            Voice voice;
            voice.note = message.getNoteNumber();
            voice.oscActive = { true, true, false };
            processor.voices.push_back (voice);
        }
        const juce::SpinLock::ScopedLockType eventLock (processor.noteEventLock);
        processor.noteEvents.push_back ({ message.isNoteOn(), message.getNoteNumber(), message.getChannel() });
    }

    const EffectSettings fx = readEffectSettings (processor.parameters, {}, processor.sampleRate);
    for (int i = 0; i < numSamples; ++i)
        left[static_cast<size_t> (i)] = right[static_cast<size_t> (i)] = std::sin (static_cast<float> (i) * 0.05f);
    processor.processOutputStagesBlock (fx, left.data(), right.data(), numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const int index = storeOscillatorScopeSamples (processor, left[static_cast<size_t> (i)], 0.0f, 0.0f);
        storeCombinedScopeSample (processor, index, left[static_cast<size_t> (i)], right[static_cast<size_t> (i)]);
    }

    const juce::SpinLock::ScopedLockType voiceLock (processor.voiceLock);
    if (processor.voices.size() > 8)
        processor.voices.erase (processor.voices.begin());
}
} // namespace

TEST (EngineThreadStress, AudioAndMessageThreadsShareTheProcessorSafely)
{
    KorvelleAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    processor.hostBpmDetected.store (true);
    processor.hostBpm.store (900.0);
    for (const char* id : { "arp_enable", "distortion_enable", "chorus_enable", "delay_enable", "reverb_enable",
                            "line_noise_enable", "speaker_overdrive_enable" })
        setPlainValue (processor, id, 1.0f);
    setPlainValue (processor, "arp_rate", 5.0f);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        std::vector<float> left (256), right (256);
        int note = 48;
        while (running.load())
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, note), 200);
            note = note == 72 ? 48 : note + 1;
            renderBlock (processor, midi, left, right);
            blocks.fetch_add (1);
        }
    });

    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (400);
    int round = 0;
    size_t scopeSizes = 0;
    while (std::chrono::steady_clock::now() < until || blocks.load() < 20)
    {
        processor.arpNoteOn (60 + round % 12, 0.5f, 2);
        const juce::var snapshot = getScopeSnapshot (processor, 512);
        if (const auto* combined = snapshot["combined"].getArray())
            scopeSizes = std::max (scopeSizes, static_cast<size_t> (combined->size()));
        drainNoteEvents (processor);
        getOscillatorActivity (processor);
        processor.arpNoteOff (60 + round % 12, 2);
        if (round % 50 == 0)
            processor.resetArpeggiatorAndVoices();
        if (round % 80 == 40)
            setPlainValue (processor, "arp_latch", static_cast<float> ((round / 80) % 2));
        ++round;
    }
    running.store (false);
    audio.join();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_LE (scopeSizes, 512u);
    EXPECT_LE (processor.noteEvents.size(), static_cast<size_t> (NoteEventQueue::capacity));
}
