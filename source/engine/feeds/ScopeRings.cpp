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

    // In stretches that end at the rings' end or the run's.
    for (int k = 0; k < count;)
    {
        const int stretch = std::min (count - k, n - scopeWritePos);
        float* osc1 = scopeOsc1.data() + scopeWritePos;
        float* osc2 = scopeOsc2.data() + scopeWritePos;
        float* osc3 = scopeOsc3.data() + scopeWritePos;
        float* combined = scopeCombined.data() + scopeWritePos;
        for (int j = 0; j < stretch; ++j)
        {
            const auto& frame = frames[k + j];
            osc1[j] = clampUnit (frame.osc1);
            osc2[j] = clampUnit (frame.osc2);
            osc3[j] = clampUnit (frame.osc3);
            combined[j] = clampUnit (frame.combined);
        }
        k += stretch;
        scopeWritePos = scopeWritePos + stretch == n ? 0 : scopeWritePos + stretch;
    }
    scopeFilled = std::min (scopeFilled + count, n);
}
