// The processor's arpeggiator: the block's MIDI rewrite, the note-path hooks
// and the resets.
#include "processor/PluginProcessor.h"

#include "engine/ArpPattern.h"
#include "engine/ArpSettings.h"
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
    if (arpStepResetRequested.exchange (false, std::memory_order_acquire))
    {
        arpStepIndex = 0;
        arpSamplePosition = 0.0;
        arpSamplesUntilNoteOff = 0;
        arpCurrentNote = -1;
    }

    const ArpSettings settings = readArpSettings (engineParameters.arp);
    arpOutputMidi.clear();

    // All notes off empties the held list of its channel, latched notes
    // too; the message itself goes on to release the voices.
    const auto dropNotesOnAllNotesOff = [this] (const juce::MidiMessageMetadata& event) {
        if (! isAllNotesOff (event.data, event.numBytes))
            return false;
        const juce::SpinLock::ScopedLockType lock (arpLock);
        dropArpNotesOnChannel (arpHeldNotes, { arpHeldCount, arpOrderCounter, arpRestartPending },
                               (event.data[0] & 0x0F) + 1);
        return true;
    };

    const auto addCurrentNoteOff = [this] (int samplePosition) {
        const uint8_t off[3] { statusFor (0x80, arpCurrentChannel), static_cast<uint8_t> (arpCurrentNote & 0x7F), 0 };
        arpOutputMidi.addEvent (off, 3, samplePosition);
        arpCurrentNote = -1;
    };

    if (! settings.enabled)
    {
        // The held list stays as it is and plays again when switched back on,
        // unless all notes off empties it.
        for (const auto event : midi)
            dropNotesOnAllNotesOff (event);
        if (arpCurrentNote < 0)
            return;
        addCurrentNoteOff (0);
        arpSamplesUntilNoteOff = 0;
        arpOutputMidi.addEvents (midi, 0, -1, 0);
        midi.swapWith (arpOutputMidi);
        return;
    }

    // Incoming notes join or leave the held list at their own sample, so a
    // first note restarts the pattern where it falls, whatever the host's
    // block size; every other event passes at its position.
    const auto takeIncomingEvent = [&] (const juce::MidiMessageMetadata& event) {
        const int channel = (event.data[0] & 0x0F) + 1;
        if (isNoteOn (event.data, event.numBytes))
        {
            const juce::SpinLock::ScopedLockType lock (arpLock);
            holdArpNote (arpHeldNotes, { arpHeldCount, arpOrderCounter, arpRestartPending }, event.data[1], channel,
                         event.data[2] * (1.0f / 127.0f), settings.latch);
            return true;
        }
        if (isNoteOff (event.data, event.numBytes))
        {
            const juce::SpinLock::ScopedLockType lock (arpLock);
            // A key pressed before the arpeggiator came on sounds as a voice;
            // its note-off must reach it.
            if (releaseArpNote (arpHeldNotes, { arpHeldCount, arpOrderCounter, arpRestartPending }, event.data[1],
                                channel, settings.latch))
                return true;
        }
        arpOutputMidi.addEvent (event.data, event.numBytes, event.samplePosition);
        return dropNotesOnAllNotesOff (event);
    };

    ArpHeldNoteList snapshot;
    int count = 0;
    bool restart = false;
    std::array<int, maxArpHeldNotes> order {};
    const auto takeSnapshot = [&] {
        {
            const juce::SpinLock::ScopedLockType lock (arpLock);
            count = arpHeldCount;
            snapshot = ArpHeldNoteList {};
            std::copy_n (arpHeldNotes.begin(), count, snapshot.begin());
            restart = restart || arpRestartPending;
            arpRestartPending = false;
        }
        if (restart)
        {
            arpStepIndex = 0;
            arpSamplePosition = 0.0;
        }
        order = arpStepOrder (snapshot, count, settings.mode);
    };

    const double bpm = arpTempo (hostBpmDetected.load (std::memory_order_relaxed),
                                 hostBpm.load (std::memory_order_relaxed), projectBpm.load (std::memory_order_relaxed));
    const float stepSamples = arpStepSamples (bpm, settings.rate, sampleRate);

    // A new tempo, rate or swing: the position keeps its fraction of the step
    // it counts toward. Counted on at the new length, samples gathered
    // toward a long step would start a burst of short ones, one per sample.
    const double countedLength = arpStepLength (stepSamples, settings.swing, arpStepIndex);
    if (arpCountedStepLength > 0.0 && countedLength != arpCountedStepLength)
        arpSamplePosition *= countedLength / arpCountedStepLength;
    const auto hits = arpHitPattern (settings.steps, settings.hits);

    auto incoming = midi.begin();
    const auto takeIncomingEventsUpTo = [&] (int sample) {
        bool listChanged = false;
        for (; incoming != midi.end() && (*incoming).samplePosition <= sample; ++incoming)
            listChanged = takeIncomingEvent (*incoming) || listChanged;
        return listChanged;
    };

    takeIncomingEventsUpTo (0);
    takeSnapshot();
    for (int i = 0; i < numSamples; ++i)
    {
        if (i > 0 && takeIncomingEventsUpTo (i))
            takeSnapshot();

        if (arpSamplesUntilNoteOff > 0 && --arpSamplesUntilNoteOff == 0 && arpCurrentNote >= 0)
            addCurrentNoteOff (i);

        if (count == 0)
        {
            arpSamplePosition = 0.0;
            continue;
        }

        const float length = arpStepLength (stepSamples, settings.swing, arpStepIndex);
        if (! restart)
        {
            arpSamplePosition += 1.0;
            if (length > arpSamplePosition)
                continue;
            arpSamplePosition -= length;
        }
        restart = false;

        const bool hit = hits[static_cast<size_t> (arpStepIndex % settings.steps)];
        const int note = hit ? std::clamp (chooseArpNote (snapshot, count, order, settings.mode, settings.octaves,
                                                          arpStepIndex, arpRandomState),
                                           0, 127)
                             : -1;

        if (arpCurrentNote >= 0)
        {
            addCurrentNoteOff (i);
            arpSamplesUntilNoteOff = 0;
        }

        if (note >= 0)
        {
            const ArpHeldNote& source = nearestArpHeldNote (snapshot, count, note);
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

    // Events past the block's end (none from a well-behaved host) still
    // reach the list, for the next block.
    takeIncomingEventsUpTo (std::numeric_limits<int>::max());

    arpCountedStepLength = arpStepLength (stepSamples, settings.swing, arpStepIndex);
    midi.swapWith (arpOutputMidi);
}
