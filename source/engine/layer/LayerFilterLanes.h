// The filters of several "Layer" voices side by side, one voice in each lane
// of the vector unit: plain data shared by the baseline kernel and the AVX2
// kernel, and their entry functions. Sample k of lane v sits at
// k * width + v, so a sample of every lane is one aligned load.
#pragma once

#include "engine/render/RenderChunkLength.h"

#include <cstdint>

namespace LayerFilterLanesLayout
{
constexpr int maxWidth = 24;     // voices side by side: three AVX2 registers
constexpr int maxSamples = renderChunkLength;
} // namespace LayerFilterLanesLayout

// One chunk of the switched-on filter types, in filter order.
struct LayerFilterJob
{
    int count = 0;      // samples
    int typeCount = 0;  // switched-on filter types
    int types[4] {};    // their modes
    const float* coefficient[4] {}; // per sample, of each switched-on type
    const float* damping[4] {};
    float drive[4] {};
    bool saturate = false; // the older chip's soft clip of the states
};

struct LayerFilterLanes
{
    static constexpr int size = LayerFilterLanesLayout::maxWidth * LayerFilterLanesLayout::maxSamples;
    int width = 4; // 4 or 8 (SSE2); 8, 16 or 24 (AVX2)
    alignas (32) float left[size];     // the mixes into the voices' filters
    alignas (32) float right[size];
    alignas (32) float dryLeft[size];  // in: the voices' dry outputs; out: filtered where `filtered`
    alignas (32) float dryRight[size];
    alignas (32) std::uint32_t filtered[size]; // all bits set where the sample runs through the filter
    alignas (32) float lowLeft[LayerFilterLanesLayout::maxWidth]; // the voices' states
    alignas (32) float bandLeft[LayerFilterLanesLayout::maxWidth];
    alignas (32) float lowRight[LayerFilterLanesLayout::maxWidth];
    alignas (32) float bandRight[LayerFilterLanesLayout::maxWidth];
};

// One voice alone (lanes one wide), its channels side by side; any processor.
void filterOneLayerVoice (const LayerFilterJob& job, LayerFilterLanes& lanes);
// One or two registers of four lanes, SSE2; any processor.
void filterLayerLanesSse2 (const LayerFilterJob& job, LayerFilterLanes& lanes);
// One to three registers of eight lanes, AVX2; only where the processor has
// it. The same bits lane for lane.
void filterLayerLanesAvx2 (const LayerFilterJob& job, LayerFilterLanes& lanes);
// 16 or 24 lanes (returns false for other widths, doing nothing), AVX-512F;
// only where processorHasAvx512. The same bits lane for lane.
bool filterLayerLanesAvx512 (const LayerFilterJob& job, LayerFilterLanes& lanes);
