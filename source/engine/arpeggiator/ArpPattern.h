// The arpeggiator's held-note list rules and the note order of its steps:
// plain functions over a list of up to 16 held notes.
#pragma once

#include "engine/arpeggiator/ArpHeldNote.h"

#include <array>
#include <cstdint>

using ArpHeldNoteList = std::array<ArpHeldNote, maxArpHeldNotes>;

// The list's bookkeeping next to its entries.
struct ArpHeldNoteCounters
{
    int& count;
    int& orderCounter;
    bool& restartPending;
};

// A key pressed. With latch, a key pressed after every key was released
// starts a new list. A note already held takes the new velocity; a 17th
// note is ignored. The first note into an empty list restarts the pattern.
void holdArpNote (ArpHeldNoteList& notes, ArpHeldNoteCounters counters, int note, int channel, float velocity,
                  bool latch);

// A key released: with latch the note stays (key up), otherwise it leaves
// the list (the last entry moves into its place). Returns false when the
// list does not hold the note.
bool releaseArpNote (ArpHeldNoteList& notes, ArpHeldNoteCounters counters, int note, int channel, bool latch);

// All notes off on a channel: every note of the channel leaves the list,
// held or latched; the others keep their order. Returns whether any left.
bool dropArpNotesOnChannel (ArpHeldNoteList& notes, ArpHeldNoteCounters counters, int channel);

// Which of the bar's steps play: the hits fall at the end of their share of
// the bar (1 in 4 hits step 3 only).
std::array<bool, maxArpHeldNotes> arpHitPattern (int steps, int hits);

// Indexes into the list in playing order: by note for the up and down modes,
// by arrival for "Played" (stable); list order for the others.
std::array<int, maxArpHeldNotes> arpStepOrder (const ArpHeldNoteList& notes, int count, int mode);

// The note of step s (before clamping to 0..127). "Random" steps the
// generator state.
int chooseArpNote (const ArpHeldNoteList& notes, int count, const std::array<int, maxArpHeldNotes>& order,
                   int mode, int octaves, int64_t step, uint32_t& randomState);

// The held entry nearest in pitch to the note (the first on a tie); its
// channel and velocity go with the played note.
const ArpHeldNote& nearestArpHeldNote (const ArpHeldNoteList& notes, int count, int note);
