// The render loop's writes into the oscilloscope rings, from runs of the four
// signals (three oscillators and the combined output), clamped to -1..1.
#pragma once

#include <vector>

struct ScopeRings
{
    std::vector<float>* rings[4]; // oscillators 1..3, then the combined output
    int& writePos;
    int& filled;
};

// Writes samples [0, count) of each run into its ring at writePos, wrapping at
// the rings' end. Rings of different sizes, none, or a position outside them
// take nothing. The caller holds the rings' lock.
void writeScopeRuns (const ScopeRings& scope, const float* const runs[4], int count);
