// Waveform morph of the layered voices: a cyclic crossfade around the list
// of an oscillator's enabled waveforms.
#pragma once

#include <array>
#include <cstdint>

// The enabled waveform type codes of one oscillator, in the order pulse,
// saw, triangle, noise; fixed size, so building it never allocates.
struct WaveformList
{
    std::array<int, 4> types{};
    int count = 0;
};

// Builds the list from the four waveform switches.
WaveformList makeWaveformList(bool pulseOn, bool sawOn, bool triangleOn, bool noiseOn);

// One morphed sample, -1..1. position 0..<1 travels the ring of the list:
// at k / count it plays entry k alone, in between it crossfades linearly to
// the next entry, wrapping from the last back to the first. An empty list
// gives 0; one entry plays alone (noise then steps the register). With two
// or more entries noise contributes the bit the register is about to shift
// in, and the register steps once when either neighbour is noise.
float renderMorphedWaveform(std::uint32_t accumulator, int pulseWidth12, std::uint32_t& noiseRegister,
                            float position, const WaveformList& list);
