// tanh for the per-sample filter paths, which call it hundreds of times per
// sample with many voices. A short odd polynomial near zero and a polynomial
// exponential elsewhere stay within 1e-6 of std::tanh for every float and
// keep its relative precision for small inputs.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

inline float fastTanh (float x)
{
    const float a = std::fabs (x);

    if (a < 0.125f)
    {
        // x - x^3/3 + 2x^5/15 - 17x^7/315
        const float x2 = x * x;
        return x * (1.0f + x2 * (-1.0f / 3.0f + x2 * (2.0f / 15.0f + x2 * (-17.0f / 315.0f))));
    }

    if (! (a < 9.0f)) // saturated to the last float step, infinite or NaN
        return a >= 9.0f ? std::copysign (1.0f, x) : x;

    // e^(2a) = 2^k e^r with |r| <= ln 2 / 2, ln 2 split for an exact k ln 2.
    const float y = 2.0f * a;
    const int k = static_cast<int> (y * 1.44269504f + 0.5f);
    const float kf = static_cast<float> (k);
    const float r = (y - kf * 0.693145752f) - kf * 1.42860677e-6f;
    float p = 1.0f / 720.0f;
    p = p * r + 1.0f / 120.0f;
    p = p * r + 1.0f / 24.0f;
    p = p * r + 1.0f / 6.0f;
    p = p * r + 0.5f;
    p = p * r + 1.0f;
    p = p * r + 1.0f;

    const std::int32_t exponentBits = (k + 127) << 23;
    float scale;
    std::memcpy (&scale, &exponentBits, sizeof scale);

    return std::copysign (1.0f - 2.0f / (p * scale + 1.0f), x);
}
