// Digital-to-analogue converter models of the two chip revisions: turns a
// 12-bit oscillator value into a float level.
#pragma once

#include <array>
#include <cstdint>

// Converts a 12-bit value (bits above 11 are ignored) to -1..1.
// nonLinear = false ("8580"): a straight line, 0 -> -1, 0xFFF -> +1.
// nonLinear = true ("6581"): bit weights that are slightly off their ideal
// binary values (the low bits heavier, the top four lighter), plus a gentle
// bow; the curve is not monotonic around mid-scale (0x7FF > 0x800).
// The curves are 4096-entry tables, filled at compile time by the
// arithmetic of computeSidDacOutput, so a conversion is one lookup.
extern const std::array<float, 4096> sidDacLinearTable;
extern const std::array<float, 4096> sidDacNonLinearTable;

inline const std::array<float, 4096>& sidDacTable(bool nonLinear)
{
    return nonLinear ? sidDacNonLinearTable : sidDacLinearTable;
}

inline float sidDacOutput(std::uint32_t value12, bool nonLinear)
{
    return sidDacTable(nonLinear)[value12 & 0xFFFu];
}

// The curve computed bit by bit at run time, as the tables were filled.
float computeSidDacOutput(std::uint32_t value12, bool nonLinear);

// Weight of bit k (0..11) in the non-linear converter.
float sidDacBitWeight(int bit);
