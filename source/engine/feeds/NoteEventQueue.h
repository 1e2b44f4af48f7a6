// The bounded queue of note events waiting for the page's keyboard: a ring
// of fixed capacity that never allocates once constructed.
#pragma once

#include "engine/feeds/NoteEvent.h"

#include <array>
#include <cstddef>

class NoteEventQueue
{
public:
    // About ten seconds of dense playing between two polls of the page.
    static constexpr int capacity = 1024;

    // Appends an event. When full the oldest event is dropped: dropping the
    // newest instead could lose a note-off and leave its key lit.
    void push_back (const NoteEvent& event) noexcept
    {
        if (count == capacity)
        {
            head = (head + 1) % capacity;
            --count;
        }
        events[static_cast<size_t> ((head + count) % capacity)] = event;
        ++count;
    }

    size_t size() const noexcept { return static_cast<size_t> (count); }
    bool empty() const noexcept { return count == 0; }

    // Index 0 is the oldest event.
    const NoteEvent& operator[] (size_t index) const noexcept
    {
        return events[(static_cast<size_t> (head) + index) % static_cast<size_t> (capacity)];
    }

    const NoteEvent& back() const noexcept { return (*this)[size() - 1]; }

    void clear() noexcept
    {
        head = 0;
        count = 0;
    }

private:
    std::array<NoteEvent, capacity> events {};
    int head = 0;
    int count = 0;
};
