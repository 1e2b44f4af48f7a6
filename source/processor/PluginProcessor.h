// The instrument's audio processor: owns the parameters, the bank slots and
// every piece of synthesis state the engine, presets and editor work on.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/ArpHeldNote.h"
#include "engine/NoteEvent.h"
#include "engine/Voice.h"
#include "presets/BankSlot.h"

#include <array>
#include <atomic>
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
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // True between a successful prepareToPlay and the next failed one; until then
    // processBlock outputs silence.
    bool isPrepared() const noexcept { return prepared.load (std::memory_order_acquire); }

    static constexpr int scopeRingSize = 8192;

    //==============================================================================
    // Sound engine: notes, voices, MIDI and rendering.

    //==============================================================================
    // Sound engine: arpeggiator.

    //==============================================================================
    // Sound engine: effects.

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
    float portamentoFrequency[3] {};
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
    int arpStepIndex = 0;
    float arpSamplePosition = 0.0f;
    bool arpRestartPending = true;                            // arpLock
    int arpCurrentNote = -1;
    int arpCurrentChannel = 1;
    int arpSamplesUntilNoteOff = 0;
    uint32_t arpRandomState = 0xA5A5A5A5u;
    bool arpGeneratingMidi = false;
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
    int nrpnParameterMsb = -1;
    int nrpnParameterLsb = -1;
    int nrpnDataMsb = 0;
    int nrpnDataLsb = 0;
    int nrpnIndex = -1;
    bool nrpnIndexValid = false;

    std::vector<NoteEvent> noteEvents;                        // noteEventLock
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
    std::atomic<bool> prepared { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvelleAudioProcessor)
};
