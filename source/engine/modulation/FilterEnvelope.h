// The instrument's single filter envelope: owned by the newest triggering
// note, handed to another held note when its owner is released, and only
// released when no other gated voice remains.
//
// These free functions work on a FilterEnvelopeState passed by reference.
// Inside a class that has members of the same names, call them qualified
// (::tickFilterEnvelope(...)), since a member name hides them.
#pragma once

struct FilterEnvelopeState
{
    static constexpr int idle = 0;
    static constexpr int attack = 1;
    static constexpr int decaySustain = 2;
    static constexpr int release = 3;

    float level = 0.0f; // 0..1
    int stage = idle;
    int note = -1;   // owning note, -1 none
    int channel = 0; // MIDI channel of the last trigger
};

// Restarts the attack for this note from the current level (no reset).
void triggerFilterEnvelope(FilterEnvelopeState& envelope, int note, int channel);

// Hands the envelope to heirNote (a still-gated voice's note): it holds at
// sustain (attack and release jump to stage 2; the channel is kept). With
// heirNote < 0 (no such voice) it enters its release.
void handOverFilterEnvelope(FilterEnvelopeState& envelope, int heirNote);

// The note of the newest voice (walking from the back) whose gate is set
// and whose note differs from releasedNote; -1 when there is none.
// Voices: any indexable list whose elements have `note` and `gate`.
template <typename Voices>
int findFilterEnvelopeHeir(const Voices& voices, int releasedNote)
{
    for (int i = static_cast<int>(voices.size()) - 1; i >= 0; --i)
    {
        const auto& voice = voices[static_cast<decltype(voices.size())>(i)];
        if (voice.gate && voice.note != releasedNote)
            return voice.note;
    }
    return -1;
}

// Called when the voice of (note, channel) is released, after its gate has
// been cleared. Does nothing unless that note and channel own the envelope.
template <typename Voices>
void moveFilterEnvelopeOnRelease(FilterEnvelopeState& envelope, const Voices& voices, int note, int channel)
{
    if (envelope.note != note || envelope.channel != channel)
        return;
    handOverFilterEnvelope(envelope, findFilterEnvelopeHeir(voices, note));
}

// One sample. Times in seconds, sustain 0..1. The chip model uses linear
// segments with a 16-level sustain; the layered model one-pole curves. The
// attack ends at 0.999 (level set to 1), going straight to release when the
// sustain is 0; the release ends at 0.0001 with level exactly 0 and idle.
// Returns the new level.
float tickFilterEnvelope(FilterEnvelopeState& envelope, bool sidModel, float attack, float decay, float sustain,
                         float release, double sampleRate);
