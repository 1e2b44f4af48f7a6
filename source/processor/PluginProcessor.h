// The instrument's audio processor: owns the parameters, the bank slots and
// every piece of synthesis state the engine, presets and editor work on.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/arpeggiator/ArpBlockPass.h"
#include "engine/arpeggiator/ArpHeldNote.h"
#include "engine/effects/DistortionEffect.h"
#include "engine/effects/EffectSettings.h"
#include "engine/feeds/NoteEvent.h"
#include "engine/feeds/NoteEventQueue.h"
#include "engine/layer/LayerFilterLanes.h"
#include "engine/modulation/Modulators.h"
#include "engine/render/BlockSnapshot.h"
#include "engine/render/RenderChunk.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/Voice.h"
#include "presets/BankSlot.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class KorvelleAudioProcessor : public juce::AudioProcessor
{
public:
    KorvelleAudioProcessor();
    ~KorvelleAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // What setStateInformation does, telling the outcome: an empty text when
    // the block was restored, otherwise why it was refused (nothing changed).
    juce::String restoreState (const void* data, int sizeInBytes);
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // True between a successful prepareToPlay and the next failed one; until then
    // processBlock outputs silence.
    bool isPrepared() const noexcept { return prepared.load (std::memory_order_acquire); }

    static constexpr int scopeRingSize = 8192;

    //==============================================================================
    // Sound engine: notes, voices, MIDI and rendering.

    // Binds the engine's parameter handles and sizes its queues; called once
    // by the constructor, after the parameters exist.
    void initialiseSoundEngine();

    // Notes and voices. noteOn and noteOff run on the audio thread (MIDI) or
    // the message thread (the page's keyboard) and take voiceLock themselves.
    // passedArpeggiator: the note comes from the block's MIDI, which the
    // arpeggiator's pass has already rewritten, so the arpeggiator hooks are
    // skipped; notes from anywhere else (the page) go through the hooks.
    void noteOn (int note, float velocity, int channel, bool passedArpeggiator = false);
    void noteOff (int note, int channel, bool passedArpeggiator = false);
    void releaseSustainedVoices(); // takes voiceLock
    void removeFinishedVoices();   // caller holds voiceLock
    float computeVoiceUsage();     // takes voiceLock
    bool isNoteInKeyZone (int oscillator, int note) const;
    bool isVelocityInZone (int oscillator, int velocity7) const;

    // The shared filter envelope; callers hold voiceLock.
    void triggerFilterEnvelope (int note, int channel);
    void moveFilterEnvelopeOnRelease (int note, int channel);
    void tickFilterEnvelope (bool sidModel, float attack, float decay, float sustain, float release);

    // MIDI front of a block.
    void readHostTempo();
    MidiSwitches readMidiSwitches() const;
    // A sustain pedal switch turned off while the pedal is down lets the
    // sustained voices go.
    void followSustainPedalSwitch (const MidiSwitches& switches);
    void handleMidiMessage (const juce::uint8* data, int size, const MidiSwitches& switches);
    void handleController (int number, int value, int channel, const MidiSwitches& switches);
    void allNotesOff (int channel);

    // Snapshot, modulators and the locked render loop.
    ControllerValues currentControllerValues() const;
    BlockSnapshot snapshotParameters();
    void advanceModulators (const BlockSnapshot& snapshot, SampleModulation& modulation);
    // The same for `count` samples in turn, with what stays fixed for the block
    // decided once.
    void advanceModulators (const BlockSnapshot& snapshot, SampleModulation* run, int count);
    // Whether the modulators hold still for a run (no LFO, pulse-width
    // modulation, pan automation, sweep, morph, strobe, cutoff automation, a
    // "Mono" or "Pseudo" mode, and a filter envelope that rests): then only
    // the vibrato phase moves from sample to sample.
    bool modulatorsHoldStill (const BlockSnapshot& snapshot) const;
    // advanceModulators for `count` samples while they hold still, laid out
    // as runs for chip voices, as advanceModulators and gatherChunkModulation
    // give them, without the per-sample records.
    void advanceStillModulators (const BlockSnapshot& snapshot, ChunkModulation& runs, int count);
    // Samples [from, to) of the block, under voiceLock: the run between two
    // event positions.
    void renderSamples (juce::AudioBuffer<float>& buffer, const BlockSnapshot& snapshot, int from, int to);
    // Under voiceLock after the last run: the distortion state and the
    // removal of finished voices.
    void finishBlock (const BlockSnapshot& snapshot);
    void renderVoice (int index, Voice& voice, const BlockSnapshot& snapshot, const SampleModulation& modulation,
                      MixBuses& buses);
    // The modulators and voices of `count` samples (at most renderChunkLength)
    // into chunkModulationRuns and chunkBusRuns.
    void renderVoicesForChunk (const BlockSnapshot& snapshot, int count);
    // Every chip-model voice over a chunk, one voice after another, summed
    // into the chunk's buses. Only valid while no oscillator is in "Mono" or
    // "Pseudo" mode: then no voice's rendering depends on another's within a
    // sample.
    void renderChipVoicesForChunk (const BlockSnapshot& snapshot, const ChunkModulation& modulation,
                                   ChunkBuses& buses);
    // Every "Layer" voice over a chunk, summed into the chunk's buses, under
    // the same condition. False when this build cannot render them so (no
    // vector unit): then nothing was rendered.
    bool renderLayerVoicesForChunk (const BlockSnapshot& snapshot, const ChunkModulation& modulation,
                                    ChunkBuses& buses);

    // Call points of the output effects and the oscilloscope feed (the
    // arpeggiator's are in its own section below).
    void prepareOutputStages (const BlockSnapshot& snapshot);   // before voiceLock, before the first sample: effect switch transitions
    // The dry buses of `count` samples in turn.
    void processOutputStages (const BlockSnapshot& snapshot, const float* dryLeft, const float* dryRight,
                              OutputStageSample* out, int count);
    void endOutputStages (const BlockSnapshot& snapshot);       // under voiceLock, after the last sample
    // A controller moved within the block: the effect settings follow the
    // new snapshot's mod-wheel amounts (no switch transitions).
    void followControllersInOutputStages (const BlockSnapshot& snapshot);
    void writeScopeFrames (const ScopeFrame* frames, int count); // clamped to -1..1, one lock for the run

    EngineParameters engineParameters;                 // bound by initialiseSoundEngine
    std::array<VoiceIndexList, 3> voiceRenderLists {};  // voiceLock; "Mono"/"Pseudo" candidates per sample
    std::array<VoiceBlockConstants, voiceCapacity> voiceBlockConstants {}; // voiceLock; by voice index

    // The render loop works in chunks: the modulators and voices of a chunk's
    // samples first, then the global filter and the output stages over the chunk.
    std::array<SampleModulation, renderChunkLength> chunkModulation {}; // voiceLock
    std::array<MixBuses, renderChunkLength> chunkBuses {};              // voiceLock
    std::array<ScopeFrame, renderChunkLength> chunkScope {};            // voiceLock
    std::array<OutputStageSample, renderChunkLength> chunkOutput {};    // voiceLock
    ChunkModulation chunkModulationRuns {};                             // voiceLock; the chunk renderers read these
    ChunkBuses chunkBusRuns {};                                         // voiceLock; the chunk renderers sum into these
    LayerFilterLanes layerFilterLanes {};                               // voiceLock; "Layer" voices side by side

    //==============================================================================
    // Sound engine: arpeggiator.

    // A whole block's pass in one stretch (the stretch functions below in
    // turn): takes the note-ons and note-offs out of the block's buffer into
    // the held-note list and puts the notes it plays in their place. A
    // note-off for a note the list does not hold passes through to the
    // voices. With the arpeggiator off the buffer passes unchanged (after the
    // note-off of a sounding step).
    void processArpeggiator (juce::MidiBuffer& midi, int numSamples);

    // The same pass in stretches, which processBlock renders in turn: the
    // settings are read again at the start of each stretch, so an NRPN write
    // at the stretch's last sample counts from the next sample, as it would
    // from the next block. The output builds up in arpOutputMidi;
    // takeArpeggiatorEventsPastTheEnd takes what lies past the block's end and
    // finishArpeggiatorBlock swaps the output into the block's buffer.
    void beginArpeggiatorBlock (const juce::MidiBuffer& midi);
    void startArpeggiatorStretch (const juce::MidiBuffer& midi, int from);
    void runArpeggiator (const juce::MidiBuffer& midi, int from, int to); // samples [from, to)
    void takeArpeggiatorEventsPastTheEnd (const juce::MidiBuffer& midi);
    void finishArpeggiatorBlock (juce::MidiBuffer& midi);

    // Hooks of the note path for notes that did not come through the
    // arpeggiator's pass (the page's keyboard): true when the arpeggiator took
    // the note and the caller must do nothing more. A note-off for a note not
    // in the list is not taken.
    bool arpNoteOn (int note, float velocity, int channel);
    bool arpNoteOff (int note, int channel);

    // Back to the state after construction (held list, steps, filter
    // envelope), without a note-off. Only while processBlock cannot run.
    void resetArpeggiator();

    // Any thread: empties the held list under arpLock and the voices and the
    // filter envelope under voiceLock; the audio-only step state is reset by
    // the audio thread at its next block.
    void resetArpeggiatorAndVoices();

    // The filter envelope back to idle with no owner; the caller holds voiceLock.
    void resetFilterEnvelopeState();

    // The arpeggiator's output for one block; sized by prepareToPlay and
    // swapped with the block's buffer, so no block allocates.
    juce::MidiBuffer arpOutputMidi;
    static constexpr size_t arpOutputMidiBytes = 32768;

    // Set by resetArpeggiatorAndVoices, applied and cleared by the audio thread.
    std::atomic<bool> arpStepResetRequested { false };

    ArpBlockPass arpPass; // audio thread

    // Parts of the pass.
    bool takeArpIncomingEvent (const juce::MidiMessageMetadata& event);
    bool takeArpIncomingEventsUpTo (const juce::MidiBuffer& midi, int sample);
    void takeArpSnapshot();
    void addArpCurrentNoteOff (int samplePosition);

    //==============================================================================
    // Sound engine: effects.

    // Audio thread, after the block snapshot and before voiceLock is taken:
    // an effect found off after having been on has its lines cleared; a
    // switched-off delay time and reverb size follow their parameters.
    void applyEffectSwitchTransitions (const EffectSettings& fx);

    // Under voiceLock, around the block's samples: the distortion's state for
    // the block, and storing its tone state back at the end.
    DistortionState distortionForBlock (const EffectSettings& fx);
    void storeDistortionState (const EffectSettings& fx, const DistortionState& distortion);

    // One sample of the dry bus through soft clip, distortion, chorus, delay,
    // reverb and bitcrusher, with the hum and overdrive noise term beside it.
    OutputStageSample runOutputStages (const EffectSettings& fx, DistortionState& distortion, float left, float right);

    // The same over `count` (at most renderChunkLength) samples, stage after
    // stage: the values of runOutputStages sample by sample.
    void runOutputStagesOverRun (const EffectSettings& fx, DistortionState& distortion, const float* dryLeft,
                                 const float* dryRight, OutputStageSample* out, int count);

    // All of the above over a block, adding the noise term to both channels
    // in place (for callers that have the dry bus as a block).
    void processOutputStagesBlock (const EffectSettings& fx, float* left, float* right, int numSamples);

    // The block's effect settings and distortion state between the call points
    // prepareOutputStages and endOutputStages (audio thread only).
    EffectSettings blockEffects;
    DistortionState blockDistortion;

    //==============================================================================
    // Editor feeds: the scope rings, the note-event queue and the activity
    // lamps are read through the free functions of engine/feeds/EditorFeeds.h
    // and written by the render loop through writeScopeFrames, a chunk at a
    // time; the queue is a bounded ring (NoteEventQueue) so the audio thread
    // never grows it.

    //==============================================================================
    // Patches, banks and plug-in state.
    //
    // The slots are shared between the message thread and a host's state calls
    // on other threads: every slot read and write holds bankLock. The lock is
    // never taken on the audio thread, never inside the parameter tree's lock,
    // and never held while parameters are set.

    void initialiseDefaultBanks();
    void clearBanks();
    void storeSinglePatch (int oscillator, int slot, const juce::String& name, const juce::String& type,
                           const juce::String& description, const juce::String& author);
    void storeMultiPatch (int slot, const juce::String& name, const juce::String& type,
                          const juce::String& description, const juce::String& author);
    juce::var getSingleBankSlotInfo();
    juce::var getMultiBankSlotInfo();

    // A copy of one slot (patch tree deep-copied) taken under the lock, for
    // applying it without holding the lock; the slot number is clamped to 0..63.
    BankSlot copySingleBankSlot (int slot) const;
    BankSlot copyMultiBankSlot (int slot) const;

    juce::ValueTree createBankStateTree();
    void restoreBankState (const juce::ValueTree& bankState);
    juce::var getTempoInfo() const;

    // Both return an empty text on success, otherwise the error to show.
    juce::String saveBankToFile (const juce::File& file);
    juce::String loadBankFromFile (const juce::File& file);

    mutable juce::CriticalSection bankLock;

    // Opens the stream a bank save writes its temporary file through; tests
    // swap in a failing one. Empty means a plain buffered file stream.
    std::function<std::unique_ptr<juce::OutputStream> (const juce::File&)> bankFileStreamOpener;

    //==============================================================================

    // Members in construction order; see the locks for what each one guards.
    juce::AudioProcessorValueTreeState parameters;
    std::array<BankSlot, numBankSlots> singleBankSlots;
    std::array<BankSlot, numBankSlots> multiBankSlots;

    std::vector<Voice> voices;                          // voiceLock
    double sampleRate = 44100.0;
    float lfoPhase[3] {};
    float pwmPhase[3] {};
    float panAutomationPhase[3] {};
    float lfoSweepPhase[3] {};
    float paraphonyPhase[3] {};
    int paraphonyIndex[3] {};
    float morphPosition[3] {};
    double portamentoFrequency[3] {};  // double: a slow glide must still arrive
    bool strobeInGap = false;
    float strobeClock = 0.0f;
    float strobeGapClock = 0.0f;
    int strobeIndex = 0;
    float lineNoisePhase = 0.0f;
    uint32_t sharedNoiseRegister = 0xC0FFEEu;
    juce::SpinLock voiceLock;

    std::atomic<double> hostBpm { 120.0 };
    std::atomic<double> projectBpm { 120.0 };

    std::array<ArpHeldNote, maxArpHeldNotes> arpHeldNotes {}; // arpLock
    int arpHeldCount = 0;                                     // arpLock
    int arpOrderCounter = 1;                                  // arpLock
    int64_t arpStepIndex = 0;          // 64 bits: never wraps into a negative step
    double arpSamplePosition = 0.0;    // double: counts past 2^24 samples at slow tempos
    double arpCountedStepLength = 0.0; // length the position counted toward at the end of the last block
    bool arpRestartPending = true;                            // arpLock
    int arpCurrentNote = -1;
    int arpCurrentChannel = 1;
    int arpSamplesUntilNoteOff = 0;
    uint32_t arpRandomState = 0xA5A5A5A5u;
    juce::SpinLock arpLock;

    float filterEnvLevel = 0.0f;                              // voiceLock
    int filterEnvStage = 0;
    int filterEnvNote = -1;
    int filterEnvChannel = 0;

    std::atomic<bool> hostBpmDetected { false };
    std::atomic<bool> sustainPedalDown { false };
    float pitchBend = 0.0f;
    float modWheel = 0.0f;
    float aftertouchLevel = 0.0f;
    float aftertouchPhase = 0.0f;
    bool parameterWrittenByMidi = false; // an NRPN write since processBlock last looked
    int nrpnParameterMsb = -1;
    int nrpnParameterLsb = -1;
    int nrpnDataMsb = 0;
    int nrpnDataLsb = 0;
    int nrpnIndex = -1;
    bool nrpnIndexValid = false;

    NoteEventQueue noteEvents;                                // noteEventLock
    juce::SpinLock noteEventLock;

    std::vector<float> scopeOsc1, scopeOsc2, scopeOsc3, scopeCombined; // scopeLock
    juce::SpinLock scopeLock;
    int scopeWritePos = 0;                                    // scopeLock
    int scopeFilled = 0;                                      // scopeLock

    float filterAutomationPhase[4] {};
    float sidFilterState[6] {};

    std::vector<float> delayBufferL, delayBufferR;
    int delayWriteIndexL = 0, delayWriteIndexR = 0;
    std::vector<float> chorusBufferL, chorusBufferR;
    int chorusWriteIndexL = 0, chorusWriteIndexR = 0;
    float chorusPhase = 0.0f;
    float delayFeedbackStateL = 0.0f, delayFeedbackStateR = 0.0f;
    float glidedDelayTime = 0.28f;
    float glidedReverbSize = 0.58f;
    float distortionToneStateL = 0.0f, distortionToneStateR = 0.0f;
    bool delayWasEnabled = false, chorusWasEnabled = false, reverbWasEnabled = false;
    std::array<std::vector<float>, 4> reverbCombsL, reverbCombsR;
    int combWriteIndexL[4] {}, combWriteIndexR[4] {};
    float combDampingStateL[4] {}, combDampingStateR[4] {};
    std::array<std::vector<float>, 2> allpassL, allpassR;
    int allpassWriteIndexL[2] {}, allpassWriteIndexR[2] {};

private:
    // Back to their values at construction: the modulators' phases and
    // clocks, the glide and the global filter. Called by
    // prepareToPlay, which leaves no state of an earlier run behind.
    void resetModulatorsAndFilterState();

    std::atomic<bool> prepared { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvelleAudioProcessor)
};
