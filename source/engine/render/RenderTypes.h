// Small records passed between the stages of one block: the MIDI switches of
// the block, the per-sample mix buses, one sample of the output stages and
// the per-voice constants of a block.
#pragma once

// The five MIDI switches, read at block start and again after an NRPN write.
struct MidiSwitches
{
    bool velocity = true;
    bool aftertouch = false;
    bool pitchBend = true;
    bool modWheel = true;
    bool sustainPedal = true;
};

// One sample of the four oscilloscope rings, before clamping.
struct ScopeFrame
{
    float osc1 = 0.0f, osc2 = 0.0f, osc3 = 0.0f;
    float combined = 0.0f;
};

// Sums of one output sample, zeroed before the voices are rendered.
struct MixBuses
{
    float dryLeft = 0.0f, dryRight = 0.0f;
    float filterLeft = 0.0f, filterRight = 0.0f; // chip model: into the global filter
    float scope[3] {};                           // left contribution of each oscillator, before filters
};

// One sample after the output stages: the crushed dry signal and the noise
// term that is added after the crusher.
struct OutputStageSample
{
    float left = 0.0f, right = 0.0f;
    float noise = 0.0f;
};

// Per-voice values that stay fixed for a block: the note's frequency with
// the pitch bend, and the velocity gain.
struct VoiceBlockConstants
{
    float baseFrequency = 0.0f;
    float velocityGain = 0.0f;
};
