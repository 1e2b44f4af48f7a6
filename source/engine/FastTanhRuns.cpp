// fastTanh over a run: the baseline four at a time, or the AVX2 build.
#include "engine/FastTanhRuns.h"

#include "engine/FastTanh.h"
#include "engine/render/VectorPath.h"

void fastTanhRun (const float* in, float* out, int count)
{
    if (activeVectorPath() == VectorPath::avx2)
    {
        fast_tanh_runs_avx2::fastTanhRun (in, out, count);
        return;
    }
    int i = 0;
#if KORVELLE_FAST_TANH_SSE2
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps (out + i, fastTanh4 (_mm_loadu_ps (in + i)));
#endif
    for (; i < count; ++i)
        out[i] = fastTanh (in[i]);
}
