// Filter coefficient curves of the two chip revisions.
#include "engine/FilterCoefficients.h"

#include <algorithm>
#include <cmath>

namespace
{
float clampTo(float x, float lo, float hi)
{
    return x < lo ? lo : std::min(x, hi);
}
} // namespace

CutoffCoefficients makeCutoffCoefficients(float cutoff, float resonance, bool model6581, double sampleRate)
{
    // powf of a negative cutoff would be NaN, and a NaN would stay in the
    // filter states for good; in range this changes nothing.
    const float c = std::isnan(cutoff) ? 0.0f : clampTo(cutoff, 0.0f, 1.0f);
    const float hertz = model6581 ? 17800.0f * std::pow(c, 2.35f) + 180.0f
                                  : 17500.0f * std::pow(c, 1.15f) + 280.0f;
    float x = hertz / static_cast<float>(sampleRate);
    x = x < 0.0f ? 0.0f : std::min(x, 1.0f);

    CutoffCoefficients out;
    out.coefficient = clampTo(2.0f * std::sin(x * 3.1415927f), 0.0f, model6581 ? 0.85f : 1.0f);
    const float q = model6581 ? resonance * 6.5f + 1.5f : resonance * 6.8f + 0.7f;
    out.damping = 1.0f / clampTo(q, 0.05f, 1000.0f);
    return out;
}
