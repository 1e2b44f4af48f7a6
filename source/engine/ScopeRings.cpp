// Oscilloscope ring writes.
#include "engine/ScopeRings.h"

#include "processor/PluginProcessor.h"

#include <algorithm>

namespace
{
float clampUnit (float x)
{
    return std::clamp (x, -1.0f, 1.0f);
}
} // namespace

int storeOscillatorScopeSamples (KorvelleAudioProcessor& processor, float osc1, float osc2, float osc3)
{
    const juce::SpinLock::ScopedLockType lock (processor.scopeLock);
    const int n = static_cast<int> (processor.scopeOsc1.size());
    if (n == 0 || processor.scopeWritePos < 0 || processor.scopeWritePos >= n)
        return -1;

    const auto i = static_cast<size_t> (processor.scopeWritePos);
    processor.scopeOsc1[i] = clampUnit (osc1);
    processor.scopeOsc2[i] = clampUnit (osc2);
    processor.scopeOsc3[i] = clampUnit (osc3);
    return processor.scopeWritePos;
}

void storeCombinedScopeSample (KorvelleAudioProcessor& processor, int index, float outLeft, float outRight)
{
    if (index < 0)
        return;

    const juce::SpinLock::ScopedLockType lock (processor.scopeLock);
    const int n = static_cast<int> (processor.scopeCombined.size());
    // The rings may have been replaced by prepareToPlay between the two writes.
    if (index >= n)
        return;

    processor.scopeCombined[static_cast<size_t> (index)] = clampUnit ((outLeft + outRight) * 0.5f);
    processor.scopeWritePos = (index + 1) % n;
    processor.scopeFilled = std::min (processor.scopeFilled + 1, n);
}
