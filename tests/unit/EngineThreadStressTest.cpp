// The audio thread and the message thread working on one processor at once:
// blocks with arpeggiated notes, effects and scope writes against page notes,
// drains, snapshots, activity reads and panics; then every native the page
// calls, parameter changes and a host's state calls on a third thread. Meant
// to run clean under ThreadSanitizer (a build with
// -DKORVELLE_SANITIZER=thread; the commands are in the README's "Thread
// sanitizer run"); in a normal build it checks that nothing deadlocks and the
// feeds stay consistent.
#include <gtest/gtest.h>

#include "FakeBankFileChooser.h"
#include "ParameterTestHelpers.h"
#include "editor/NativeFunctions.h"
#include "engine/feeds/EditorFeeds.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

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

namespace
{
using Args = juce::Array<juce::var>;

juce::var patchMetadata (int round)
{
    auto* metadata = new juce::DynamicObject();
    metadata->setProperty ("name", "stress " + juce::String (round));
    metadata->setProperty ("author", "test");
    return metadata;
}

// Ids the page's controls move while notes play: model and character
// switches, arpeggiator settings, oscillator modes and zones, effects.
constexpr const char* parametersMovedWhilePlaying[] = {
    "voice_model", "filter_character", "arp_enable", "arp_mode", "arp_latch", "arp_steps", "arp_hits",
    "sync_enable", "ring_mod", "osc1_voice_mode", "osc2_enable", "osc3_midi_channel", "osc1_low_note",
    "master_portamento_enable", "midi_sustain_pedal_enable", "delay_time", "reverb_size", "chorus_enable",
};
} // namespace

// The page's calls through the native table, one after another from the
// message thread, while the audio thread plays and a host thread saves and
// restores the state: every path the editor takes into the processor while
// blocks render.
TEST (EngineThreadStress, PageNativesParametersAndHostStateWhilePlaying)
{
    KorvelleAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    processor.projectBpm.store (900.0);
    for (const char* id : { "arp_enable", "distortion_enable", "chorus_enable", "delay_enable", "reverb_enable" })
        setPlainValue (processor, id, 1.0f);

    juce::Component editor;
    FakeDialogs fakeDialogs;
    BankFileDialogs dialogs { processor, fakeDialogs.factory() };
    NativeCallContext context { processor, editor, dialogs };

    const auto callNative = [&context] (const char* name, const Args& arguments)
    {
        for (const auto& entry : nativeFunctionTable())
            if (juce::String (entry.name) == name)
            {
                Replies replies;
                entry.body (context, arguments, replies.completion());
                return replies.received.size();
            }
        ADD_FAILURE() << "no native function " << name;
        return size_t { 0 };
    };

    struct Operation
    {
        const char* name;
        std::function<void (int round)> run;
    };
    const auto native = [&callNative] (const char* name, std::function<Args (int)> arguments) {
        return Operation { name, [&callNative, name, arguments] (int round) {
                              EXPECT_EQ (callNative (name, arguments (round)), 1u) << name;
                          } };
    };
    const auto noArguments = [] (int) { return Args {}; };

    const std::vector<Operation> operations {
        native ("playNote", [] (int r) { return Args { 60 + r % 12, 0.7, 1 + r % 2 }; }),
        native ("getVoiceUsage", noArguments),
        native ("getOscillatorActivityStates", noArguments),
        native ("getOscilloscopeSamples", [] (int) { return Args { 512 }; }),
        native ("getPendingMidiNotes", noArguments),
        native ("releaseNote", [] (int r) { return Args { 60 + r % 12, 1 + r % 2 }; }),
        native ("setProjectBpm", [] (int r) { return Args { 200 + r % 700 }; }),
        native ("getTempoSyncInfo", noArguments),
        native ("saveSinglePatchSlot", [] (int r) { return Args { r % 3, r % 8, patchMetadata (r) }; }),
        native ("loadSinglePatchSlot", [] (int r) { return Args { (r + 1) % 3, r % 8 }; }),
        native ("saveMultiPatchSlot", [] (int r) { return Args { r % 8, patchMetadata (r) }; }),
        native ("loadMultiPatchSlot", [] (int r) { return Args { r % 8 }; }),
        native ("getSingleBankMetadata", noArguments),
        native ("getMultiBankMetadata", noArguments),
        { "createNewBank", [&callNative] (int r) {
              // Now and then only, so most loads find the patches stored just before them.
              if (r % 25 == 24)
              {
                  EXPECT_EQ (callNative ("createNewBank", {}), 1u);
              }
          } },
        native ("panicAll", noArguments),
        { "parameter change", [&processor] (int r) {
              const char* id = parametersMovedWhilePlaying[r % std::size (parametersMovedWhilePlaying)];
              auto* parameter = processor.parameters.getParameter (id);
              ASSERT_NE (parameter, nullptr) << id;
              parameter->setValueNotifyingHost (static_cast<float> ((r * 37) % 101) / 100.0f);
          } },
    };

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, stateRounds { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int note = 48; running.load(); note = note == 72 ? 48 : note + 1)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1 + note % 2, note, 0.8f), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, note % 3 == 0 ? 127 : 0), 10);
            midi.addEvent (juce::MidiMessage::noteOff (1 + note % 2, note), 200);
            processor.processBlock (buffer, midi);
            blocks.fetch_add (1);
        }
    });

    // A host saving and restoring the plug-in state on a thread of its own.
    std::thread host ([&] {
        while (running.load())
        {
            juce::MemoryBlock state;
            processor.getStateInformation (state);
            processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            stateRounds.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });

    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (600);
    int round = 0;
    while (std::chrono::steady_clock::now() < until || blocks.load() < 20 || stateRounds.load() < 3)
    {
        for (const auto& operation : operations)
        {
            SCOPED_TRACE (operation.name);
            operation.run (round);
        }
        ++round;
    }
    running.store (false);
    audio.join();
    host.join();

    EXPECT_GT (round, 0);
    EXPECT_LE (processor.voices.size(), static_cast<size_t> (maxVoices));
    EXPECT_LE (processor.noteEvents.size(), static_cast<size_t> (NoteEventQueue::capacity));
}
