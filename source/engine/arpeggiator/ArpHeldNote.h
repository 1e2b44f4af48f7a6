// A note held for the arpeggiator.
#pragma once

struct ArpHeldNote
{
    int note = -1;
    int channel = 1;
    float velocity = 1.0f;
    int order = 0;          // arrival stamp
    bool keyDown = true;    // false for a latched note whose key was released
};

constexpr int maxArpHeldNotes = 16;
