// The "Layer" voices' filters 8, 16 or 24 voices wide, for processors with AVX2
// (this file is built for it; no fused multiply-add). Lane for lane the same
// bits as the baseline's four lanes.
#include "engine/layer/LayerFilterLanes.h"
#include "engine/layer/StateVariableFilter.h"

#include <immintrin.h>

namespace
{
#include "engine/layer/LayerFilterAvx2Ops.h"
#include "engine/layer/LayerFilterKernel.h"
} // namespace

void filterLayerLanesAvx2 (const LayerFilterJob& job, LayerFilterLanes& lanes)
{
    if (lanes.width == 24)
        LayerFilterKernel<Grouped<Avx2, 3>>::run (job, lanes);
    else if (lanes.width == 16)
        LayerFilterKernel<Grouped<Avx2, 2>>::run (job, lanes);
    else
        LayerFilterKernel<Grouped<Avx2, 1>>::run (job, lanes);
}
