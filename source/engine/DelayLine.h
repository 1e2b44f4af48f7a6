// Reading and clearing the sample lines that the chorus, delay and reverb
// write into: circular buffers with a write index that always points at the
// oldest sample.
#pragma once

#include <vector>

// Lines shorter than this cannot hold a delayed sample next to the one being
// written; every stage passes its input through on them.
constexpr int minimumUsableLineLength = 3;

inline bool isUsableLine (const std::vector<float>& line) noexcept
{
    return static_cast<int> (line.size()) >= minimumUsableLineLength;
}

// Linear interpolation between the samples floor(D) and floor(D) + 1 behind
// the write index; D below 1 reads one sample back. 0 on an unusable line.
float readDelayInterpolated (const std::vector<float>& line, int writeIndex, float delayInSamples);

// Silences the line in place, keeping its size and storage.
void clearBuffer (std::vector<float>& line);
