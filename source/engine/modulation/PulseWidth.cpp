// Pulse width to 12-bit comparator value.
#include "engine/modulation/PulseWidth.h"

#include <algorithm>
#include <cmath>

int pulseWidthTo12Bit(float width, float pwmSine, float pwmDepth, bool sidModel)
{
    float w = width;
    if (static_cast<double>(std::fabs(pwmDepth)) > 1e-6)
    {
        w = pwmSine * pwmDepth * 0.5f + width;
        const float lo = sidModel ? 0.0f : 0.05f;
        const float hi = sidModel ? 1.0f : 0.95f;
        w = w < lo ? lo : std::min(w, hi);
    }
    // Limiting before the conversion gives the same 0..4095 result and keeps
    // out-of-range or NaN widths away from an undefined float-to-int cast.
    w = std::isnan(w) ? 0.0f : std::clamp(w, 0.0f, 1.0f);
    return static_cast<int>(std::round(w * 4095.0f));
}
