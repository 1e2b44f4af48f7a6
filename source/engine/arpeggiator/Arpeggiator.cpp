// The processor's arpeggiator: the block's MIDI rewrite, the note-path hooks
// and the resets.
#include "processor/PluginProcessor.h"

#include "engine/arpeggiator/ArpPattern.h"
#include "engine/arpeggiator/ArpSettings.h"
#include "processor/ParameterIds.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
bool isNoteOn (const uint8_t* data, int size)
{
    return size >= 3 && (data[0] & 0xF0) == 0x90 && data[2] > 0;
}

bool isNoteOff (const uint8_t* data, int size)
{
    return size >= 3 && ((data[0] & 0xF0) == 0x80 || ((data[0] & 0xF0) == 0x90 && data[2] == 0));
}

// CC 120 (all sound off) or CC 123 (all notes off).
bool isAllNotesOff (const uint8_t* data, int size)
{
    return size >= 3 && (data[0] & 0xF0) == 0xB0 && (data[1] == 120 || data[1] == 123);
}

uint8_t statusFor (uint8_t kind, int channel)
{
    return static_cast<uint8_t> (kind + std::clamp (channel - 1, 0, 15));
}
} // namespace

void KorvelleAudioProcessor::resetArpeggiator()
{
    // The locks guard against the page's natives, which may still run while
    // the host keeps processBlock out.
    {
        const juce::SpinLock::ScopedLockType lock (arpLock);
        arpHeldCount = 0;
        arpRestartPending = true;
    }
    {
        const juce::SpinLock::ScopedLockType lock (voiceLock);
        resetFilterEnvelopeState();
    }
    arpStepResetRequested.store (false, std::memory_order_relaxed);
    arpStepIndex = 0;
    arpSamplePosition = 0.0;
    arpCountedStepLength = 0.0;
    arpSamplesUntilNoteOff = 0;
    arpCurrentNote = -1;
}

void KorvelleAudioProcessor::resetArpeggiatorAndVoices()
{
    {
        const juce::SpinLock::ScopedLockType lock (arpLock);
        arpHeldCount = 0;
        arpRestartPending = true;
    }
    // The step state belongs to the audio thread, which resets it at its
    // next block.
    arpStepResetRequested.store (true, std::memory_order_release);

    const juce::SpinLock::ScopedLockType lock (voiceLock);
    voices.clear();
    resetFilterEnvelopeState();
}

void KorvelleAudioProcessor::resetFilterEnvelopeState()
{
    filterEnvNote = -1;
    filterEnvLevel = 0.0f;
    filterEnvStage = 0;
    filterEnvChannel = 0;
}

bool KorvelleAudioProcessor::arpNoteOn (int note, float velocity, int channel)
{
    if (getChoiceIndex (parameters, "arp_enable", 2) <= 0)
        return false;

    const bool latch = getChoiceIndex (parameters, "arp_latch", 2) > 0;
    const juce::SpinLock::ScopedLockType lock (arpLock);
    holdArpNote (arpHeldNotes, { arpHeldCount, arpOrderCounter, arpRestartPending }, note, channel, velocity, latch);
    return true;
}

bool KorvelleAudioProcessor::arpNoteOff (int note, int channel)
{
    if (getChoiceIndex (parameters, "arp_enable", 2) <= 0)
        return false;

    const bool latch = getChoiceIndex (parameters, "arp_latch", 2) > 0;
    const juce::SpinLock::ScopedLockType lock (arpLock);
    return releaseArpNote (arpHeldNotes, { arpHeldCount, arpOrderCounter, arpRestartPending }, note, channel, latch);
}

void KorvelleAudioProcessor::processArpeggiator (juce::MidiBuffer& midi, int numSamples)
{
    beginArpeggiatorBlock (midi);
    runArpeggiator (midi, 0, numSamples);
    takeArpeggiatorEventsPastTheEnd (midi);
    finishArpeggiatorBlock (midi);
}

void KorvelleAudioProcessor::beginArpeggiatorBlock (const juce::MidiBuffer& midi)
{
    if (arpStepResetRequested.exchange (false, std::memory_order_acquire))
    {
        arpStepIndex = 0;
        arpSamplePosition = 0.0;
        arpSamplesUntilNoteOff = 0;
        arpCurrentNote = -1;
    }

    arpOutputMidi.clear();
    arpPass.incoming = midi.cbegin();
    startArpeggiatorStretch (midi, 0);
}

void KorvelleAudioProcessor::startArpeggiatorStretch (const juce::MidiBuffer& midi, int from)
{
    auto& pass = arpPass;
    pass.settings = readArpSettings (engineParameters.arp);
    const auto& settings = pass.settings;

    const double bpm = arpTempo (hostBpmDetected.load (std::memory_order_relaxed),
                                 hostBpm.load (std::memory_order_relaxed), projectBpm.load (std::memory_order_relaxed));
    pass.stepSamples = arpStepSamples (bpm, settings.rate, sampleRate);

    // A new tempo, rate or swing: the position keeps its fraction of the step
    // it counts toward. Counted on at the new length, samples gathered
    // toward a long step would start a burst of short ones, one per sample.
    const double countedLength = arpStepLength (pass.stepSamples, settings.swing, arpStepIndex);
    if (arpCountedStepLength > 0.0 && countedLength != arpCountedStepLength)
        arpSamplePosition *= countedLength / arpCountedStepLength;
    pass.hits = arpHitPattern (settings.steps, settings.hits);

    pass.restart = false;
    if (settings.enabled)
    {
        takeArpIncomingEventsUpTo (midi, from);
        takeArpSnapshot();
    }
}

void KorvelleAudioProcessor::addArpCurrentNoteOff (int samplePosition)
{
    const uint8_t off[3] { statusFor (0x80, arpCurrentChannel), static_cast<uint8_t> (arpCurrentNote & 0x7F), 0 };
    arpOutputMidi.addEvent (off, 3, samplePosition);
    arpCurrentNote = -1;
}

// Incoming notes join or leave the held list at their own sample, so a first
// note restarts the pattern where it falls, whatever the host's block size;
// every other event passes at its position. All notes off empties the held
// list of its channel, latched notes too; the message itself goes on to
// release the voices. True when the list changed.
bool KorvelleAudioProcessor::takeArpIncomingEvent (const juce::MidiMessageMetadata& event)
{
    const int channel = (event.data[0] & 0x0F) + 1;
    const bool latch = arpPass.settings.latch;
    const ArpHeldNoteCounters counters { arpHeldCount, arpOrderCounter, arpRestartPending };
    if (arpPass.settings.enabled && isNoteOn (event.data, event.numBytes))
    {
        const juce::SpinLock::ScopedLockType lock (arpLock);
        holdArpNote (arpHeldNotes, counters, event.data[1], channel, event.data[2] * (1.0f / 127.0f), latch);
        return true;
    }
    if (arpPass.settings.enabled && isNoteOff (event.data, event.numBytes))
    {
        const juce::SpinLock::ScopedLockType lock (arpLock);
        // A key pressed before the arpeggiator came on sounds as a voice;
        // its note-off must reach it.
        if (releaseArpNote (arpHeldNotes, counters, event.data[1], channel, latch))
            return true;
    }
    arpOutputMidi.addEvent (event.data, event.numBytes, event.samplePosition);
    if (! isAllNotesOff (event.data, event.numBytes))
        return false;

    const juce::SpinLock::ScopedLockType lock (arpLock);
    dropArpNotesOnChannel (arpHeldNotes, counters, channel);
    return true;
}

bool KorvelleAudioProcessor::takeArpIncomingEventsUpTo (const juce::MidiBuffer& midi, int sample)
{
    bool listChanged = false;
    for (auto& incoming = arpPass.incoming; incoming != midi.cend() && (*incoming).samplePosition <= sample; ++incoming)
        listChanged = takeArpIncomingEvent (*incoming) || listChanged;
    return listChanged;
}

void KorvelleAudioProcessor::takeArpSnapshot()
{
    auto& pass = arpPass;
    {
        const juce::SpinLock::ScopedLockType lock (arpLock);
        pass.count = arpHeldCount;
        pass.snapshot = ArpHeldNoteList {};
        std::copy_n (arpHeldNotes.begin(), pass.count, pass.snapshot.begin());
        pass.restart = pass.restart || arpRestartPending;
        arpRestartPending = false;
    }
    if (pass.restart)
    {
        arpStepIndex = 0;
        arpSamplePosition = 0.0;
    }
    pass.order = arpStepOrder (pass.snapshot, pass.count, pass.settings.mode);
}

void KorvelleAudioProcessor::runArpeggiator (const juce::MidiBuffer& midi, int from, int to)
{
    auto& pass = arpPass;
    const auto& settings = pass.settings;

    if (! settings.enabled)
    {
        // The held list stays as it is and plays again when switched back on,
        // unless all notes off empties it.
        if (arpCurrentNote >= 0)
        {
            addArpCurrentNoteOff (from);
            arpSamplesUntilNoteOff = 0;
        }
        takeArpIncomingEventsUpTo (midi, std::max (to - 1, from)); // an empty block's too
        return;
    }

    for (int i = from; i < to; ++i)
    {
        if (i > from && takeArpIncomingEventsUpTo (midi, i))
            takeArpSnapshot();

        if (arpSamplesUntilNoteOff > 0 && --arpSamplesUntilNoteOff == 0 && arpCurrentNote >= 0)
            addArpCurrentNoteOff (i);

        if (pass.count == 0)
        {
            arpSamplePosition = 0.0;
            continue;
        }

        const float length = arpStepLength (pass.stepSamples, settings.swing, arpStepIndex);
        if (! pass.restart)
        {
            arpSamplePosition += 1.0;
            if (length > arpSamplePosition)
                continue;
            arpSamplePosition -= length;
        }
        pass.restart = false;

        const bool hit = pass.hits[static_cast<size_t> (arpStepIndex % settings.steps)];
        const int note = hit ? std::clamp (chooseArpNote (pass.snapshot, pass.count, pass.order, settings.mode,
                                                          settings.octaves, arpStepIndex, arpRandomState),
                                           0, 127)
                             : -1;

        if (arpCurrentNote >= 0)
        {
            addArpCurrentNoteOff (i);
            arpSamplesUntilNoteOff = 0;
        }

        if (note >= 0)
        {
            const ArpHeldNote& source = nearestArpHeldNote (pass.snapshot, pass.count, note);
            const int velocity = std::clamp (juce::roundToInt (source.velocity * 127.0f), 0, 127);
            const uint8_t on[3] { statusFor (0x90, source.channel), static_cast<uint8_t> (note),
                                  static_cast<uint8_t> (velocity) };
            arpOutputMidi.addEvent (on, 3, i);
            arpCurrentNote = note;
            arpCurrentChannel = source.channel;
            arpSamplesUntilNoteOff = arpGateSamples (settings.gate, length);
        }

        ++arpStepIndex;
    }

    arpCountedStepLength = arpStepLength (pass.stepSamples, settings.swing, arpStepIndex);
}

void KorvelleAudioProcessor::takeArpeggiatorEventsPastTheEnd (const juce::MidiBuffer& midi)
{
    // None from a well-behaved host; they still reach the list, for the next
    // block, or pass.
    takeArpIncomingEventsUpTo (midi, std::numeric_limits<int>::max());
}

void KorvelleAudioProcessor::finishArpeggiatorBlock (juce::MidiBuffer& midi)
{
    midi.swapWith (arpOutputMidi);
}
