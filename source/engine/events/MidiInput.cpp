// The MIDI front of a block: notes, pitch bend, pressure, controllers and
// NRPN parameter writes, read straight from the raw message bytes.
#include "processor/PluginProcessor.h"

#include "engine/arpeggiator/ArpSettings.h"
#include "engine/events/MidiControllers.h"

#include <algorithm>
#include <cmath>

void KorvelleAudioProcessor::readHostTempo()
{
    bool detected = false;

    // If the play head, the position or the tempo is missing, or the tempo is NaN, hostBpm keeps
    // its last value and only the flag below drops.
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto bpm = position->getBpm(); bpm.hasValue() && ! std::isnan (*bpm))
            {
                hostBpm.store (std::clamp (*bpm, lowestTempo, highestTempo), std::memory_order_relaxed);
                detected = true;
            }

    // This is stored on every call, so the flag falls back to false as soon as the host stops
    // reporting a tempo.
    hostBpmDetected.store (detected, std::memory_order_relaxed);
}

void KorvelleAudioProcessor::handleMidiMessage (const juce::uint8* data, int size, const MidiSwitches& switches)
{
    if (size < 1)
        return;

    const int status = data[0] & 0xF0;
    // MIDI channels are numbered 1..16 here.
    const int channel = (data[0] & 0x0F) + 1;
    // Data bytes are masked to seven bits, and any byte the message lacks reads as 0.
    const int first = size > 1 ? data[1] & 0x7F : 0;
    const int second = size > 2 ? data[2] & 0x7F : 0;

    switch (status)
    {
        case 0x90:
            // A note-on with velocity 0 is a note-off. With the velocity switch off, every note
            // plays at full velocity 1.0.
            if (second > 0)
                noteOn (first, switches.velocity ? static_cast<float> (second) / 127.0f : 1.0f, channel, true);
            else
                noteOff (first, channel, true);
            break;
        case 0x80:
            noteOff (first, channel, true);
            break;
        case 0xE0:
            if (switches.pitchBend)
                pitchBend = static_cast<float> ((first | (second << 7)) - 8192) * (1.0f / 8192.0f);
            break;
        case 0xD0: // channel pressure: one data byte
            if (switches.aftertouch)
                aftertouchLevel = static_cast<float> (first) / 127.0f;
            break;
        case 0xA0: // polyphonic pressure drives the same single value
            if (switches.aftertouch)
                aftertouchLevel = static_cast<float> (second) / 127.0f;
            break;
        case 0xB0:
            handleController (first, second, channel, switches);
            break;
        default:
            break;
    }
}

void KorvelleAudioProcessor::handleController (int number, int value, int channel, const MidiSwitches& switches)
{
    const auto nrpnParameter = [this]() -> juce::RangedAudioParameter*
    {
        // This is evaluated at each use. It is null until a valid index is selected, so the writes
        // below then return false and leave parameterWrittenByMidi unchanged.
        return nrpnIndexValid && isValidNrpnIndex (nrpnIndex) ? engineParameters.byNumber[(size_t) nrpnIndex].parameter
                                                               : nullptr;
    };

    switch (number)
    {
        case 1:
            modWheel = static_cast<float> (value) / 127.0f;
            break;
        case 6:
            // The half is kept even while no parameter is selected. Each of CC 6 and CC 38 writes
            // at once, paired with the most recently received other half.
            nrpnDataMsb = value;
            if (nrpnIndexValid)
                parameterWrittenByMidi |= setNormalisedParameter (nrpnParameter(), nrpnDataValue (value, nrpnDataLsb));
            break;
        case 38:
            nrpnDataLsb = value;
            if (nrpnIndexValid)
                parameterWrittenByMidi |= setNormalisedParameter (nrpnParameter(), nrpnDataValue (nrpnDataMsb, value));
            break;
        case 64:
        {
            const bool down = value >= 64;
            if (! switches.sustainPedal)
            {
                // With the switch off, the stored state is cleared without calling
                // releaseSustainedVoices.
                sustainPedalDown.store (false);
            }
            else if (! down && sustainPedalDown.load())
            {
                // Held voices are released only when the pedal goes from down to up.
                releaseSustainedVoices();
                sustainPedalDown.store (false);
            }
            else
            {
                sustainPedalDown.store (down);
            }
            break;
        }
        case 96:
            // Each increment or decrement moves the normalised value by one step of 1/127.
            parameterWrittenByMidi |= stepNormalisedParameter (nrpnParameter(), 1.0f / 127.0f);
            break;
        case 97:
            parameterWrittenByMidi |= stepNormalisedParameter (nrpnParameter(), -1.0f / 127.0f);
            break;
        case 98:
            nrpnParameterLsb = value;
            // The index is formed only once the other half has arrived; a negative stored half
            // stands for one not yet received.
            if (nrpnParameterMsb >= 0)
            {
                nrpnIndex = combineSevenBitPair (nrpnParameterMsb, value);
                // An index above 272 leaves nrpnIndexValid false, so data entry is ignored until a
                // new index arrives.
                nrpnIndexValid = isValidNrpnIndex (nrpnIndex);
            }
            break;
        case 99:
            nrpnParameterMsb = value;
            if (nrpnParameterLsb >= 0)
            {
                nrpnIndex = combineSevenBitPair (value, nrpnParameterLsb);
                nrpnIndexValid = isValidNrpnIndex (nrpnIndex);
            }
            break;
        // Both all-sound-off (120) and all-notes-off (123) release every voice's note.
        case 120:
        case 123:
            allNotesOff (channel);
            break;
        default:
            break;
    }
}

void KorvelleAudioProcessor::allNotesOff (int channel)
{
    // Copied first: noteOff takes the voice lock itself.
    std::array<int, voiceCapacity> notes {};
    size_t count = 0;
    {
        const juce::SpinLock::ScopedLockType lock (voiceLock);
        // The count check keeps the copy within notes even if voices holds more than voiceCapacity
        // entries.
        for (const auto& v : voices)
            if (count < notes.size())
                notes[count++] = v.note;
    }

    // These release voices of the block's MIDI, past the arpeggiator.
    for (size_t i = 0; i < count; ++i)
        noteOff (notes[i], channel, true);
}
