// Starting, releasing, sustaining and removing voices, with the key, velocity
// and channel tests that decide which oscillators a note reaches.
#include "processor/PluginProcessor.h"

#include "engine/modulation/FilterEnvelope.h"

#include <algorithm>
#include <cmath>

namespace
{
// The page's keyboard may send anything; a voice only ever sees 0..1.
float sanitiseVelocity (float velocity)
{
    // A non-finite velocity goes to an end of the range instead of through the clamp: +infinity
    // gives 1, while -infinity and NaN give 0, since NaN > 0 is false.
    if (! std::isfinite (velocity))
        return velocity > 0.0f ? 1.0f : 0.0f;

    return juce::jlimit (0.0f, 1.0f, velocity);
}

bool isWithinBounds (int value, int bound1, int bound2)
{
    // The bounds may come in either order and both ends count: with bounds 60 and 48, notes 48
    // through 60 pass.
    return std::min (bound1, bound2) <= value && value <= std::max (bound1, bound2);
}

// Only the oscillators that passed get envelope stage 1 and the active flag; the others start
// inactive at stage 0. The noise registers are seeded from the note number, so the same note
// always starts from the same seeds.
Voice makeVoice (int note, float velocity, const std::array<bool, 3>& passing)
{
    const auto n = static_cast<uint32_t> (note);
    Voice v;
    v.note = note;
    v.velocity = velocity;
    v.envLevel = { 0.0f, 0.0f, 0.0f };
    for (size_t k = 0; k < 3; ++k)
    {
        v.envStage[k] = passing[k] ? 1 : 0;
        v.oscActive[k] = passing[k];
    }
    v.gate = true;
    v.released = false;
    v.sustained = false;
    v.phase = { 0, 0, 0 };
    v.noiseLfsr = { (n * 17u) ^ 0x7FFFFFu, (n * 29u) ^ 0x5A5A5Au, (n * 41u) ^ 0x3C3C3Cu };
    v.noiseMixed = { false, false, false };
    v.layerNoiseLfsr = n + 0x12345678u;
    v.voiceFilterState = { 0.0f, 0.0f, 0.0f, 0.0f };
    return v;
}

// Clearing sustained keeps releaseSustainedVoices from releasing this voice a second time.
// removeFinishedVoices drops the voice once all three envelope levels have fallen to 0.0001 or
// below.
void releaseVoice (Voice& v)
{
    v.released = true;
    v.sustained = false;
    v.envStage = { 3, 3, 3 };
}
} // namespace

void KorvelleAudioProcessor::initialiseSoundEngine()
{
    engineParameters.bind (parameters);
}

// The low and high key choices are read as indices among 128 choices and compared directly with
// the note number.
bool KorvelleAudioProcessor::isNoteInKeyZone (int oscillator, int note) const
{
    const auto& p = engineParameters.oscillators[(size_t) oscillator];
    return isWithinBounds (note, p.lowNote.choiceIndex (128), p.highNote.choiceIndex (128));
}

// velocity7 is the 0..127 form that noteOn computes, tested against the minimum and maximum
// velocity choices in the same way.
bool KorvelleAudioProcessor::isVelocityInZone (int oscillator, int velocity7) const
{
    const auto& p = engineParameters.oscillators[(size_t) oscillator];
    return isWithinBounds (velocity7, p.minVelocity.choiceIndex (128), p.maxVelocity.choiceIndex (128));
}

// Starts at most one voice, and only if at least one oscillator accepts the note. Starting it
// retriggers the shared filter envelope. A note-on event for the page is queued whenever the
// arpeggiator does not take the note, even if no oscillator accepts it.
void KorvelleAudioProcessor::noteOn (int note, float velocity, int channel, bool passedArpeggiator)
{
    velocity = sanitiseVelocity (velocity);

    // When arpNoteOn reports that it took the note, no voice starts and no event is queued here.
    if (! passedArpeggiator && arpNoteOn (note, velocity, channel))
        return;

    const juce::SpinLock::ScopedLockType lock (voiceLock);

    const auto& oscs = engineParameters.oscillators;
    // Sync or ring modulation couples oscillators 1 and 2 (k < 2). While coupled, they count as
    // enabled with their own switch off and they skip the channel test, but they still have to
    // pass the key and velocity zones.
    const bool coupled = engineParameters.syncEnable.isOn() || engineParameters.ringMod.isOn();
    // Example: velocity 0.5 gives round (63.5) = 64.
    const int velocity7 = juce::jlimit (0, 127, static_cast<int> (std::round (velocity * 127.0f)));

    std::array<bool, 3> passing {};
    for (int k = 0; k < 3; ++k)
    {
        const auto& p = oscs[(size_t) k];
        const bool ownSwitch = p.enable.isOn();
        const bool couplable = k < 2 && coupled;
        const bool enabled = ownSwitch || couplable;
        // choiceIndex (16) + 1 turns the channel choice into MIDI channels 1..16.
        const bool channelMatches = couplable || p.midiChannel.choiceIndex (16) + 1 == channel;
        passing[(size_t) k] = enabled && channelMatches && isNoteInKeyZone (k, note) && isVelocityInZone (k, velocity7);
    }

    if (passing[0] || passing[1] || passing[2])
    {
        // Never grow past the reserve, even if someone shrank it.
        if (voices.size() == voices.capacity() && ! voices.empty())
            voices.erase (voices.begin());

        voices.push_back (makeVoice (note, velocity, passing));
        // Every started voice retriggers the one shared filter envelope with its note and channel.
        triggerFilterEnvelope (note, channel);

        // The list keeps room for one voice past the limit; the oldest goes at once.
        if ((int) voices.size() > maxVoices)
            voices.erase (voices.begin());
    }

    // This lock is taken while voiceLock is still held.
    const juce::SpinLock::ScopedLockType eventLock (noteEventLock);
    noteEvents.push_back ({ true, note, channel }); // full: the oldest event goes
}

// Only the oscillators of this note's voices that listen on this channel are released. A voice
// whose other oscillators still sound keeps its gate open.
void KorvelleAudioProcessor::noteOff (int note, int channel, bool passedArpeggiator)
{
    if (! passedArpeggiator && arpNoteOff (note, channel))
        return;

    const juce::SpinLock::ScopedLockType lock (voiceLock);

    const auto& oscs = engineParameters.oscillators;
    const bool coupled = engineParameters.syncEnable.isOn() || engineParameters.ringMod.isOn();
    const bool pedalHolds = engineParameters.midiSustainPedalEnable.isOn() && sustainPedalDown.load();
    std::array<bool, 3> onChannel {};
    // Same channel rule as noteOn, so while coupled, oscillators 1 and 2 answer a note-off on any
    // channel.
    for (size_t k = 0; k < 3; ++k)
        onChannel[k] = (k < 2 && coupled) || oscs[k].midiChannel.choiceIndex (16) + 1 == channel;

    for (auto& v : voices)
    {
        if (v.note != note)
            continue;

        // Example: a voice with osc1 on channel 1 and osc3 on channel 2. A note-off on channel 1
        // clears only osc1, and the voice keeps sounding through osc3.
        std::array<bool, 3> addressed {};
        for (size_t k = 0; k < 3; ++k)
            addressed[k] = v.oscActive[k] && onChannel[k];

        const bool anyAddressed = addressed[0] || addressed[1] || addressed[2];
        // With the pedal held, an addressed voice is only marked sustained. Its oscillators stay
        // active, and releaseSustainedVoices later releases all of them at once.
        if (pedalHolds && anyAddressed)
        {
            v.sustained = true;
            continue;
        }

        for (size_t k = 0; k < 3; ++k)
            if (addressed[k])
                v.oscActive[k] = false;

        if (v.oscActive[0] || v.oscActive[1] || v.oscActive[2])
            continue;

        v.gate = false;
        moveFilterEnvelopeOnRelease (note, channel);
        releaseVoice (v);
    }

    const juce::SpinLock::ScopedLockType eventLock (noteEventLock);
    noteEvents.push_back ({ false, note, channel }); // full: the oldest event goes
}

// Releases every sustained voice with all of its oscillators, whatever their channel. The filter
// envelope moves only when its current note belongs to one of these voices, and it does so on the
// channel it was triggered with.
void KorvelleAudioProcessor::releaseSustainedVoices()
{
    // The page's keyboard may start or release notes on the message thread at
    // the same time, so the walk holds the voice lock like they do.
    const juce::SpinLock::ScopedLockType lock (voiceLock);

    for (auto& v : voices)
    {
        if (! v.sustained)
            continue;

        v.oscActive = { false, false, false };
        v.gate = false;
        if (filterEnvNote == v.note)
            moveFilterEnvelopeOnRelease (v.note, filterEnvChannel);
        releaseVoice (v);
    }
}

// The lock is not taken here. remove_if keeps the order of the remaining voices, and noteOn relies
// on that order when it evicts the oldest voice from the front. A voice that is still gated is
// never removed, however quiet it is.
void KorvelleAudioProcessor::removeFinishedVoices()
{
    voices.erase (std::remove_if (voices.begin(), voices.end(),
                                  [] (const Voice& v)
                                  {
                                      return v.released && v.envLevel[0] <= 0.0001f && v.envLevel[1] <= 0.0001f
                                             && v.envLevel[2] <= 0.0001f;
                                  }),
                  voices.end());
}

float KorvelleAudioProcessor::computeVoiceUsage()
{
    const juce::SpinLock::ScopedLockType lock (voiceLock);
    // Example: 6 voices give 0.25.
    return voices.empty() ? 0.0f : static_cast<float> (voices.size()) / 24.0f;
}

//==============================================================================
// The filter envelope lives in four plain members (the arpeggiator's reset
// and prepareToPlay set them); the shared envelope functions work on a record.

namespace
{
// Each wrapper below loads these four members, runs the shared function, and then stores all four
// back; without the store, the function's changes would be lost.
FilterEnvelopeState loadFilterEnvelope (const KorvelleAudioProcessor& p)
{
    FilterEnvelopeState e;
    e.level = p.filterEnvLevel;
    e.stage = p.filterEnvStage;
    e.note = p.filterEnvNote;
    e.channel = p.filterEnvChannel;
    return e;
}

void storeFilterEnvelope (KorvelleAudioProcessor& p, const FilterEnvelopeState& e)
{
    p.filterEnvLevel = e.level;
    p.filterEnvStage = e.stage;
    p.filterEnvNote = e.note;
    p.filterEnvChannel = e.channel;
}
} // namespace

// The :: prefix calls the free function of the same name rather than this member again.
void KorvelleAudioProcessor::triggerFilterEnvelope (int note, int channel)
{
    auto e = loadFilterEnvelope (*this);
    ::triggerFilterEnvelope (e, note, channel);
    storeFilterEnvelope (*this, e);
}

void KorvelleAudioProcessor::moveFilterEnvelopeOnRelease (int note, int channel)
{
    auto e = loadFilterEnvelope (*this);
    ::moveFilterEnvelopeOnRelease (e, voices, note, channel);
    storeFilterEnvelope (*this, e);
}

void KorvelleAudioProcessor::tickFilterEnvelope (bool sidModel, float attack, float decay, float sustain,
                                                 float release)
{
    auto e = loadFilterEnvelope (*this);
    ::tickFilterEnvelope (e, sidModel, attack, decay, sustain, release, sampleRate);
    storeFilterEnvelope (*this, e);
}
