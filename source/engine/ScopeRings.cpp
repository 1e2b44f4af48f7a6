// The render loop's writes into the oscilloscope rings, each sample in two
// short regions under scopeLock: the oscillators first, the mixed output at
// the same index once it is known.
#include "processor/PluginProcessor.h"

#include <algorithm>

namespace
{
float clampUnit (float x)
{
    return std::clamp (x, -1.0f, 1.0f);
}
} // namespace

int KorvelleAudioProcessor::writeOscillatorScope (float osc1, float osc2, float osc3)
{
    const juce::SpinLock::ScopedLockType lock (scopeLock);
    const int n = static_cast<int> (scopeOsc1.size());
    if (n == 0 || scopeWritePos < 0 || scopeWritePos >= n)
        return -1;

    const auto i = static_cast<size_t> (scopeWritePos);
    scopeOsc1[i] = clampUnit (osc1);
    scopeOsc2[i] = clampUnit (osc2);
    scopeOsc3[i] = clampUnit (osc3);
    return scopeWritePos;
}

void KorvelleAudioProcessor::writeCombinedScope (int index, float combined)
{
    if (index < 0)
        return;

    const juce::SpinLock::ScopedLockType lock (scopeLock);
    const int n = static_cast<int> (scopeCombined.size());
    // The rings may have been replaced by prepareToPlay between the two writes.
    if (index >= n)
        return;

    scopeCombined[static_cast<size_t> (index)] = clampUnit (combined);
    scopeWritePos = (index + 1) % n;
    scopeFilled = std::min (scopeFilled + 1, n);
}
