// The global stereo multimode filter of the chip voice model: a
// state-variable filter whose low-, band-, high-pass and notch outputs are
// summed as selected, with a saturating input for the older chip.
#pragma once

#include <array>

// Order of the six filter state values.
namespace SidFilterState
{
constexpr int lowLeft = 0;
constexpr int bandLeft = 1;
constexpr int lowRight = 2;
constexpr int bandRight = 3;
constexpr int saturationLeft = 4;
constexpr int saturationRight = 5;
} // namespace SidFilterState

struct StereoSample
{
    float left = 0.0f;
    float right = 0.0f;
};

// Settings of one filter call, shared by both channels.
struct SidFilterSettings
{
    float coefficient = 0.0f; // clamped to 0.0008..0.85
    float damping = 1.0f;     // clamped to 0.04..1.2
    float drive = 0.0f;       // 0..1, from the unclamped damping
    bool model6581 = true;
    bool lowPass = false;
    bool bandPass = false;
    bool highPass = false;
    bool notch = false;
};

// One channel's step. low, band and saturation are that channel's state
// (in/out). With no output selected it returns x, the states still moving.
float sidFilterSample(const SidFilterSettings& settings, float x, float& low, float& band, float& saturation);

// One stereo sample. coefficient and damping come from
// makeCutoffCoefficients; lower damping means more resonance and, below
// 0.72, more drive. state holds the six values in SidFilterState order.
StereoSample processSidFilter(float inLeft, float inRight, float coefficient, float damping, float (&state)[6],
                              bool model6581, bool lowPass, bool bandPass, bool highPass, bool notch);
StereoSample processSidFilter(float inLeft, float inRight, float coefficient, float damping,
                              std::array<float, 6>& state, bool model6581, bool lowPass, bool bandPass,
                              bool highPass, bool notch);

// One run of stereo samples, as processSidFilter on each sample in turn:
// sample i filters inLeft[i] and inRight[i] with coefficient[i] and
// damping[i] into outLeft[i] and outRight[i]. The chip model and the output
// switches are fixed for the run, so they are decided once, and the two
// channels' soft clips of the older chip are worked out together.
void processSidFilterRun(const float* inLeft, const float* inRight, const float* coefficient, const float* damping,
                         float* outLeft, float* outRight, int count, std::array<float, 6>& state, bool model6581,
                         bool lowPass, bool bandPass, bool highPass, bool notch);
