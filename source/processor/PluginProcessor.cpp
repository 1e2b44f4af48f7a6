// Construction, lifecycle and the small host-facing operations of the processor.
#include "processor/PluginProcessor.h"
#include "editor/PluginEditor.h"

#include <algorithm>

KorvelleAudioProcessor::KorvelleAudioProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Parameters", createParameterLayout())
{
    // Reserved once here so that neither prepareToPlay nor a new note on the
    // audio thread ever has to grow the list.
    voices.reserve (voiceCapacity);
    initialiseSoundEngine();

    initialiseDefaultBanks();
}

KorvelleAudioProcessor::~KorvelleAudioProcessor() = default;

const juce::String KorvelleAudioProcessor::getName() const { return "Korvelle"; }
double KorvelleAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool KorvelleAudioProcessor::acceptsMidi() const { return true; }
bool KorvelleAudioProcessor::producesMidi() const { return false; }
bool KorvelleAudioProcessor::isMidiEffect() const { return false; }
bool KorvelleAudioProcessor::hasEditor() const { return true; }
int KorvelleAudioProcessor::getNumPrograms() { return 1; }
int KorvelleAudioProcessor::getCurrentProgram() { return 0; }
void KorvelleAudioProcessor::setCurrentProgram (int) {}
const juce::String KorvelleAudioProcessor::getProgramName (int) { return {}; }
void KorvelleAudioProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessorEditor* KorvelleAudioProcessor::createEditor()
{
    return new KorvelleAudioProcessorEditor (*this);
}

bool KorvelleAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

namespace
{
std::vector<float> silentLine (double sampleRate, double seconds, int extra)
{
    return std::vector<float> (static_cast<size_t> (extra + static_cast<int64_t> (seconds * sampleRate)), 0.0f);
}
} // namespace

void KorvelleAudioProcessor::prepareToPlay (double newSampleRate, int)
{
    prepared.store (false, std::memory_order_release);

    // A rate the lines cannot be sized for leaves the processor unprepared (silent)
    // instead of throwing into the host.
    if (! std::isfinite (newSampleRate) || newSampleRate <= 0.0 || newSampleRate > 1.0e6)
        return;

    try
    {
        // Everything is allocated before anything is replaced, so a failed
        // allocation leaves the old lines in place.
        auto newDelayL = silentLine (newSampleRate, 2.0, 1), newDelayR = newDelayL;
        auto newChorusL = silentLine (newSampleRate, 0.1, 1), newChorusR = newChorusL;
        std::array<std::vector<float>, 4> newCombsL, newCombsR;
        for (auto& line : newCombsL)
            line = silentLine (newSampleRate, 1.2, 1);
        newCombsR = newCombsL;
        std::array<std::vector<float>, 2> newAllpassL { silentLine (newSampleRate, 0.05, 2),
                                                        silentLine (newSampleRate, 0.028, 2) };
        auto newAllpassR = newAllpassL;
        std::vector<float> newScope1 (scopeRingSize, 0.0f), newScope2 (newScope1), newScope3 (newScope1),
            newScopeCombined (newScope1);
        arpOutputMidi.ensureSize (arpOutputMidiBytes);

        sampleRate = newSampleRate;

        {
            const juce::SpinLock::ScopedLockType lock (voiceLock);
            voices.clear();
        }
        resetArpeggiator();

        delayBufferL.swap (newDelayL);
        delayBufferR.swap (newDelayR);
        delayWriteIndexL = delayWriteIndexR = 0;

        chorusBufferL.swap (newChorusL);
        chorusBufferR.swap (newChorusR);
        chorusWriteIndexL = chorusWriteIndexR = 0;
        chorusPhase = 0.0f;
        delayFeedbackStateL = delayFeedbackStateR = 0.0f;

        reverbCombsL.swap (newCombsL);
        reverbCombsR.swap (newCombsR);
        for (int i = 0; i < 4; ++i)
        {
            combWriteIndexL[i] = combWriteIndexR[i] = 0;
            combDampingStateL[i] = combDampingStateR[i] = 0.0f;
        }

        allpassL.swap (newAllpassL);
        allpassR.swap (newAllpassR);
        allpassWriteIndexL[0] = allpassWriteIndexL[1] = allpassWriteIndexR[0] = allpassWriteIndexR[1] = 0;

        {
            // The editor copies the rings under this lock; swapping keeps the
            // time inside it to a few pointer exchanges.
            const juce::SpinLock::ScopedLockType lock (scopeLock);
            scopeOsc1.swap (newScope1);
            scopeOsc2.swap (newScope2);
            scopeOsc3.swap (newScope3);
            scopeCombined.swap (newScopeCombined);
            scopeWritePos = 0;
            scopeFilled = 0;
        }

        distortionToneStateL = distortionToneStateR = 0.0f;
        glidedDelayTime = engineParameters.effects.delayTime.rawValue();
        glidedReverbSize = engineParameters.effects.reverbSize.rawValue();
        delayWasEnabled = chorusWasEnabled = reverbWasEnabled = false;
        resetModulatorsAndFilterState();

        prepared.store (true, std::memory_order_release);
    }
    catch (const std::exception&)
    {
        // Out of memory: stay unprepared and silent rather than throw into the host.
    }
}

void KorvelleAudioProcessor::resetModulatorsAndFilterState()
{
    const auto clear = [] (auto& values) { std::fill (std::begin (values), std::end (values), 0); };
    clear (lfoPhase);
    clear (pwmPhase);
    clear (panAutomationPhase);
    clear (lfoSweepPhase);
    clear (paraphonyPhase);
    clear (paraphonyIndex);
    clear (morphPosition);
    clear (portamentoFrequency);
    clear (filterAutomationPhase);
    clear (sidFilterState);
    aftertouchPhase = 0.0f;
    strobeInGap = false;
    strobeClock = strobeGapClock = 0.0f;
    strobeIndex = 0;
    lineNoisePhase = 0.0f;
    // The shared noise register runs on for the processor's lifetime: it
    // holds no value a host could spoil.
}

void KorvelleAudioProcessor::releaseResources()
{
    const juce::SpinLock::ScopedLockType lock (voiceLock);
    voices.clear();
}
