// Per-voice state-variable filter of the layered voice model: one tick in
// one mode.
#pragma once

#include "engine/FastTanh.h"

#include <algorithm>

// Filter modes; any other value plays as lowPass.
namespace FilterMode
{
constexpr int lowPass = 0;
constexpr int bandPass = 1;
constexpr int highPass = 2;
constexpr int notch = 3;
} // namespace FilterMode

namespace StateVariableFilterDetail
{
inline constexpr float stateLimit = 32.0f;

inline float clampState(float x)
{
    return x < -stateLimit ? -stateLimit : std::min(x, stateLimit);
}
} // namespace StateVariableFilterDetail

// One tick. coefficient and damping come from makeCutoffCoefficients; low and
// band are one channel's state (in/out), kept within -32..32. With saturate
// (the older chip) the states pass a soft clip, otherwise they leak by
// 0.15 % per tick. Returns the selected output.
// Inline: it runs for every filter type of every voice on every sample.
inline float processStateVariableFilter(float x, float coefficient, float damping, float& low, float& band, int mode,
                                        bool saturate)
{
    const float high = (x - low) - band * damping;
    const float nextBand = high * coefficient + band;
    const float nextLow = nextBand * coefficient + low;
    if (saturate)
    {
        low = fastTanh(nextLow * 1.01f) * 0.99f;
        band = fastTanh(nextBand * 1.01f) * 0.99f;
    }
    else
    {
        low = nextLow * 0.9985f;
        band = nextBand * 0.9985f;
    }
    low = StateVariableFilterDetail::clampState(low);
    band = StateVariableFilterDetail::clampState(band);

    switch (mode)
    {
    case FilterMode::bandPass:
        return band;
    case FilterMode::highPass:
        return high;
    case FilterMode::notch:
        return high + low;
    default:
        return low;
    }
}

