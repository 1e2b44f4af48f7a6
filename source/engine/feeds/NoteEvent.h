// A note event queued for the page's keyboard.
#pragma once

struct NoteEvent
{
    bool on = false;
    int note = 0;
    int channel = 0;
};
