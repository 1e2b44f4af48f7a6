// Held-note list rules, hit pattern and note order of the arpeggiator.
#include "engine/arpeggiator/ArpPattern.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// Semitone offsets from the lowest held note, cycled one per step: root, fifth, octave, fifth.
constexpr int rootFifthOctaveOffsets[4] { 0, 7, 12, 7 };

// Linear search by note and channel within the first count slots; -1 when absent.
int findHeld (const ArpHeldNoteList& notes, int count, int note, int channel)
{
    for (int i = 0; i < count; ++i)
        if (notes[static_cast<size_t> (i)].note == note && notes[static_cast<size_t> (i)].channel == channel)
            return i;
    return -1;
}

// The octave rises once per completed pass: step 7, period 3, octaves 2 gives (2 % 2) * 12 = 0,
// and step 4 gives 12. period and octaves must be at least 1.
int octaveShift (int64_t step, int64_t period, int octaves)
{
    return static_cast<int> ((step / period) % octaves) * 12;
}

uint32_t nextRandom (uint32_t& state)
{
    uint32_t x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // A zero state would stay zero under xorshift, so it is swapped for a fixed nonzero value.
    if (x == 0)
        x = 0xA5A5A5A5u;
    state = x;
    return x;
}
} // namespace

void holdArpNote (ArpHeldNoteList& notes, ArpHeldNoteCounters counters, int note, int channel, float velocity,
                  bool latch)
{
    // In latch mode, a press after every held key has been released starts a new chord: the list
    // empties and a restart is flagged.
    if (latch)
    {
        bool anyKeyDown = false;
        for (int i = 0; i < counters.count; ++i)
            anyKeyDown = anyKeyDown || notes[static_cast<size_t> (i)].keyDown;
        if (! anyKeyDown)
        {
            counters.count = 0;
            counters.restartPending = true;
        }
    }

    // A repeated note on the same channel only refreshes velocity and key state and keeps its
    // arrival stamp.
    if (const int i = findHeld (notes, counters.count, note, channel); i >= 0)
    {
        notes[static_cast<size_t> (i)].velocity = velocity;
        notes[static_cast<size_t> (i)].keyDown = true;
        return;
    }

    if (counters.count >= maxArpHeldNotes)
        return;

    notes[static_cast<size_t> (counters.count)] = { note, channel, velocity, counters.orderCounter, true };
    ++counters.count;
    ++counters.orderCounter;
    if (counters.count == 1)
        counters.restartPending = true;
}

bool releaseArpNote (ArpHeldNoteList& notes, ArpHeldNoteCounters counters, int note, int channel, bool latch)
{
    const int i = findHeld (notes, counters.count, note, channel);
    if (i < 0)
        return false;

    // Latched notes stay in the list and keep playing; only the key flag drops.
    if (latch)
    {
        notes[static_cast<size_t> (i)].keyDown = false;
        return true;
    }

    // Swap-remove: the last entry fills the gap, so list position is not arrival order, which is
    // why Played sorts by stamp.
    notes[static_cast<size_t> (i)] = notes[static_cast<size_t> (counters.count - 1)];
    --counters.count;
    if (counters.count == 0)
        counters.restartPending = true;
    return true;
}

bool dropArpNotesOnChannel (ArpHeldNoteList& notes, ArpHeldNoteCounters counters, int channel)
{
    const auto end = notes.begin() + std::clamp (counters.count, 0, maxArpHeldNotes);
    // remove_if compacts the kept notes, in their order, within the clamped count; the call
    // returns false when none matched.
    const auto kept = std::remove_if (notes.begin(), end, [channel] (const ArpHeldNote& n) { return n.channel == channel; });
    if (kept == end)
        return false;

    counters.count = static_cast<int> (kept - notes.begin());
    if (counters.count == 0)
        counters.restartPending = true;
    return true;
}

std::array<bool, maxArpHeldNotes> arpHitPattern (int steps, int hits)
{
    std::array<bool, maxArpHeldNotes> pattern {};
    // Spreads hits evenly by adding hits per step and marking each overflow: steps 8, hits 3 marks
    // steps 2, 5 and 7. Steps past 16 are cut.
    int acc = 0;
    for (int i = 0; i < steps && i < maxArpHeldNotes; ++i)
    {
        acc += hits;
        if (acc >= steps)
        {
            acc -= steps;
            pattern[static_cast<size_t> (i)] = true;
        }
    }
    return pattern;
}

std::array<int, maxArpHeldNotes> arpStepOrder (const ArpHeldNoteList& notes, int count, int mode)
{
    std::array<int, maxArpHeldNotes> order {};
    for (int i = 0; i < maxArpHeldNotes; ++i)
        order[static_cast<size_t> (i)] = i;

    // Modes above 3, and any list under two notes, get the identity order.
    if (mode > 3 || count < 2)
        return order;

    const auto key = [&] (int index) {
        const auto& held = notes[static_cast<size_t> (index)];
        // Played (mode 3) sorts by arrival stamp; every other mode up to 3 sorts by pitch, and
        // Down reverses it when reading.
        return mode == 3 ? held.order : held.note;
    };

    // Insertion sort keeps equal keys in list order.
    for (int i = 1; i < count; ++i)
    {
        const int moving = order[static_cast<size_t> (i)];
        int j = i - 1;
        while (j >= 0 && key (moving) < key (order[static_cast<size_t> (j)]))
        {
            order[static_cast<size_t> (j + 1)] = order[static_cast<size_t> (j)];
            --j;
        }
        order[static_cast<size_t> (j + 1)] = moving;
    }
    return order;
}

int chooseArpNote (const ArpHeldNoteList& notes, int count, const std::array<int, maxArpHeldNotes>& order,
                   int mode, int octaves, int64_t step, uint32_t& randomState)
{
    if (count <= 0)
        return -1;

    const int64_t n = count;
    const auto noteAt = [&] (int64_t orderIndex) {
        return notes[static_cast<size_t> (order[static_cast<size_t> (orderIndex)])].note;
    };

    switch (mode)
    {
        case 1: // Down
            return noteAt (n - 1 - step % n) + octaveShift (step, n, octaves);

        case 2: // Up-Down, without repeating the turning notes
        {
            // Up-Down cycles over 2n-2 steps: n of 3 gives period 4 and indices 0, 1, 2, 1; a
            // single note uses period 1.
            const int64_t period = n > 1 ? 2 * n - 2 : 1;
            const int64_t m = step % period;
            return noteAt (m < n ? m : period - m) + octaveShift (step, period, octaves);
        }

        case 4: // Random, over the list in its own order
        {
            const uint32_t x = nextRandom (randomState);
            // Octaves shift once per n steps here too, regardless of which notes were drawn.
            return notes[static_cast<size_t> (x % static_cast<uint32_t> (n))].note + octaveShift (step, n, octaves);
        }

        case 5: // Root, fifth, octave
        {
            int root = notes[0].note;
            for (int i = 1; i < count; ++i)
                root = std::min (root, notes[static_cast<size_t> (i)].note);
            // Root is the lowest held pitch; octaves shift every four steps.
            return root + rootFifthOctaveOffsets[step % 4] + octaveShift (step, 4, octaves);
        }

        default: // Up and Played
            return noteAt (step % n) + octaveShift (step, n, octaves);
    }
}

const ArpHeldNote& nearestArpHeldNote (const ArpHeldNoteList& notes, int count, int note)
{
    int best = 0;
    // The strict comparison keeps the earliest slot on ties; with count under 2, slot 0 is
    // returned without comparing.
    for (int i = 1; i < count; ++i)
        if (std::abs (notes[static_cast<size_t> (i)].note - note)
            < std::abs (notes[static_cast<size_t> (best)].note - note))
            best = i;
    return notes[static_cast<size_t> (best)];
}
