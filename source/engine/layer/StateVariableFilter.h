// Per-voice state-variable filter of the layered voice model: one tick in
// one mode.
#pragma once

#include "engine/FastTanh.h"

#include <algorithm>
#include <array>
#include <cstddef>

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
// Mode output of a tick from its high-pass value and the new states, for a
// value type with the given addition.
template <typename Value, typename Add>
inline Value selectFilterOutput(int mode, Value high, Value low, Value band, Add add)
{
    switch (mode)
    {
    case FilterMode::bandPass:
        return band;
    case FilterMode::highPass:
        return high;
    case FilterMode::notch:
        return add(high, low);
    default:
        return low;
    }
}

inline float stateVariableFilterOutput(int mode, float high, float low, float band)
{
    return selectFilterOutput(mode, high, low, band, [](float a, float b) { return a + b; });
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
    using namespace StateVariableFilterDetail;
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
    low = clampState(low);
    band = clampState(band);
    return stateVariableFilterOutput(mode, high, low, band);
}

struct StereoSampleOut
{
    float left = 0.0f, right = 0.0f;
};

// Both channels of one tick, state = {left low, left band, right low, right
// band}: the results of processStateVariableFilter on each channel, with the
// four saturations worked out together.
inline StereoSampleOut processStateVariableFilterStereo(float left, float right, float coefficient, float damping,
                                                        std::array<float, 4>& state, int mode, bool saturate)
{
    using namespace StateVariableFilterDetail;
    if (!saturate)
        return {processStateVariableFilter(left, coefficient, damping, state[0], state[1], mode, false),
                processStateVariableFilter(right, coefficient, damping, state[2], state[3], mode, false)};

    const float highLeft = (left - state[0]) - state[1] * damping;
    const float nextBandLeft = highLeft * coefficient + state[1];
    const float nextLowLeft = nextBandLeft * coefficient + state[0];
    const float highRight = (right - state[2]) - state[3] * damping;
    const float nextBandRight = highRight * coefficient + state[3];
    const float nextLowRight = nextBandRight * coefficient + state[2];

    const auto t = fastTanh4({nextLowLeft * 1.01f, nextBandLeft * 1.01f, nextLowRight * 1.01f, nextBandRight * 1.01f});
    for (std::size_t i = 0; i < 4; ++i)
        state[i] = clampState(t[i] * 0.99f);

    return {stateVariableFilterOutput(mode, highLeft, state[0], state[1]),
            stateVariableFilterOutput(mode, highRight, state[2], state[3])};
}
