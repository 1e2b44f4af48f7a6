// One sounding voice: a note with the envelope, oscillator and filter state
// of its three oscillators.
#pragma once

#include <array>
#include <cstdint>

struct Voice
{
    int note = 0;
    float velocity = 0.0f;                      // 0..1 as received
    std::array<float, 3> envLevel {};           // amplitude envelope level per oscillator, 0..1
    std::array<uint8_t, 3> envStage {};         // 0 idle, 1 attack, 2 decay/sustain, 3 release
    bool gate = false;
    bool released = false;
    bool sustained = false;                     // note-off arrived while the pedal was down
    std::array<bool, 3> oscActive {};
    std::array<uint32_t, 3> phase {};           // 24-bit phase accumulators
    std::array<uint32_t, 3> noiseLfsr {};       // 23-bit noise registers ("SID" model)
    std::array<bool, 3> noiseMixed {};
    uint32_t layerNoiseLfsr = 0;                // shared noise register ("Layer" model)
    std::array<float, 4> voiceFilterState {};   // L low/band, R low/band ("Layer" model)
};

// Room kept in the voice list: 24 voices plus the momentary 25th that a new
// note adds before the oldest is dropped.
constexpr int maxVoices = 24;
constexpr int voiceCapacity = maxVoices + 1;

// Under coupling a held voice sounds on oscillators 1 and 2 whatever its
// note-offs said. Returns whether any oscillator of the voice is active.
inline bool applyCoupling (Voice& voice, bool coupled)
{
    if (coupled && voice.gate)
        voice.oscActive[0] = voice.oscActive[1] = true;
    return voice.oscActive[0] || voice.oscActive[1] || voice.oscActive[2];
}
