// Per-voice state-variable filter.
#include "StateVariableFilter.h"

#include "FastTanh.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float stateLimit = 32.0f;

float clampState(float x)
{
    return x < -stateLimit ? -stateLimit : std::min(x, stateLimit);
}
} // namespace

// Unlike the chip filter, high and the notch output use the states from before this tick's update,
// and notch adds the new low.
float processStateVariableFilter(float x, float coefficient, float damping, float& low, float& band, int mode,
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
        // The leak makes the states decay toward zero once the input is silent.
        low = nextLow * 0.9985f;
        band = nextBand * 0.9985f;
    }
    // Both paths end in the ±32 clamp, which bounds the states whatever the input.
    low = clampState(low);
    band = clampState(band);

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
