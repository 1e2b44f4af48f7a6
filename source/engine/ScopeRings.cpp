// The render loop's writes into the oscilloscope rings: a chunk of samples
// at a time, in one short region under scopeLock.
#include "processor/PluginProcessor.h"

#include <algorithm>

namespace
{
float clampUnit (float x)
{
    return std::clamp (x, -1.0f, 1.0f);
}
} // namespace

void KorvelleAudioProcessor::writeScopeFrames (const ScopeFrame* frames, int count)
{
    const juce::SpinLock::ScopedLockType lock (scopeLock);
    const int n = static_cast<int> (scopeOsc1.size());
    const bool sameSizes = static_cast<int> (scopeOsc2.size()) == n && static_cast<int> (scopeOsc3.size()) == n
                           && static_cast<int> (scopeCombined.size()) == n;
    if (count <= 0 || n == 0 || ! sameSizes || scopeWritePos < 0 || scopeWritePos >= n)
        return;

    for (int k = 0; k < count; ++k)
    {
        const auto& frame = frames[k];
        const auto i = static_cast<size_t> (scopeWritePos);
        scopeOsc1[i] = clampUnit (frame.osc1);
        scopeOsc2[i] = clampUnit (frame.osc2);
        scopeOsc3[i] = clampUnit (frame.osc3);
        scopeCombined[i] = clampUnit (frame.combined);
        scopeWritePos = (scopeWritePos + 1) % n;
    }
    scopeFilled = std::min (scopeFilled + count, n);
}
