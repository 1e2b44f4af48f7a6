// The render loop's writes into the oscilloscope rings: a chunk of samples
// at a time, in one short region under scopeLock.
#include "processor/PluginProcessor.h"

#include "engine/feeds/ScopeRuns.h"

#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define KORVELLE_SCOPE_SSE2 1
#endif

namespace
{
float clampUnit (float x)
{
    return std::clamp (x, -1.0f, 1.0f);
}

// std::clamp of each value to -1..1, four at a time where it can: max and
// min take the second operand when either is NaN, so a NaN passes as
// std::clamp passes it.
void clampRun (const float* in, float* out, int count)
{
    int j = 0;
#if KORVELLE_SCOPE_SSE2
    const __m128 low = _mm_set1_ps (-1.0f), high = _mm_set1_ps (1.0f);
    for (; j + 4 <= count; j += 4)
        _mm_storeu_ps (out + j, _mm_min_ps (high, _mm_max_ps (low, _mm_loadu_ps (in + j))));
#endif
    for (; j < count; ++j)
        out[j] = clampUnit (in[j]);
}
} // namespace

void writeScopeRuns (const ScopeRings& scope, const float* const runs[4], int count)
{
    const int n = static_cast<int> (scope.rings[0]->size());
    const bool sameSizes = static_cast<int> (scope.rings[1]->size()) == n
                           && static_cast<int> (scope.rings[2]->size()) == n
                           && static_cast<int> (scope.rings[3]->size()) == n;
    int& writePos = scope.writePos;
    if (count <= 0 || n == 0 || ! sameSizes || writePos < 0 || writePos >= n)
        return;

    // In stretches that end at the rings' end or the run's.
    for (int k = 0; k < count;)
    {
        const int stretch = std::min (count - k, n - writePos);
        for (int r = 0; r < 4; ++r)
            clampRun (runs[r] + k, scope.rings[r]->data() + writePos, stretch);
        k += stretch;
        writePos = writePos + stretch == n ? 0 : writePos + stretch;
    }
    scope.filled = std::min (scope.filled + count, n);
}

void KorvelleAudioProcessor::writeScopeFrames (const ScopeFrame* frames, int count)
{
    const juce::SpinLock::ScopedLockType lock (scopeLock);
    const ScopeRings scope { { &scopeOsc1, &scopeOsc2, &scopeOsc3, &scopeCombined }, scopeWritePos, scopeFilled };
    // The frames laid out as runs, a chunk's worth at a time.
    std::array<ChunkRun<float>, 4> runs;
    const float* const runStarts[4] { runs[0].data(), runs[1].data(), runs[2].data(), runs[3].data() };
    for (int from = 0; from < count; from += renderChunkLength)
    {
        const int n = std::min (renderChunkLength, count - from);
        for (int j = 0; j < n; ++j)
        {
            const auto& frame = frames[from + j];
            const auto i = static_cast<size_t> (j);
            runs[0][i] = frame.osc1;
            runs[1][i] = frame.osc2;
            runs[2][i] = frame.osc3;
            runs[3][i] = frame.combined;
        }
        writeScopeRuns (scope, runStarts, n);
    }
}
