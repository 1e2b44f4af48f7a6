// Global multimode filter of the chip voice model.
#include "SidFilter.h"

#include "FastTanh.h"

#include <algorithm>
#include <cmath>

namespace
{
// Clamps to lo..hi; every caller in this file passes lo below hi.
float clampTo(float x, float lo, float hi)
{
    return x < lo ? lo : std::min(x, hi);
}
} // namespace

// One sample of one channel: a two-integrator state-variable filter whose low, band and saturation
// states live in the caller's storage, followed by a mix of the enabled outputs.
float sidFilterSample(const SidFilterSettings& s, float x, float& low, float& band, float& saturation)
{
    const float f = s.coefficient;
    const float q = s.damping;
    float u = 0.0f;
    if (s.model6581)
    {
        const float pre = (s.drive * 0.55f + 1.0f) * x;
        // Asymmetric soft clip: the negative half bends harder and further.
        const float g = pre >= 0.0f ? fastTanh(pre * 1.55f) * 0.64f : fastTanh(pre * 2.35f) * 0.82f;
        // A loud previous sample pulls the cutoff down, by up to 30 % at full drive.
        const float fEff = (1.0f - std::min(std::fabs(saturation), 1.0f) * (s.drive * 0.3f)) * f;
        // Updated only after fEff has read last sample's value; u then adds 7 % of this leaky sum
        // on top of the clipped input.
        saturation = saturation * 0.18f + g;
        u = saturation * 0.07f + g;
        const float high = u - low - band * q;
        band = high * fEff + band;
        low = band * fEff + low;
    }
    else
    {
        // Kept so that a switch to the older model starts from this input.
        saturation = x;
        // The newer model runs the same integrators on the plain input, scaled just under unity.
        u = x * 0.9985f;
        const float high = u - low - band * q;
        band = high * f + band;
        low = band * f + low;
    }

    // High is taken again from the updated states, so the mixed high and notch outputs follow this
    // sample's integrator step.
    const float high = u - low - band * q;
    float sum = 0.0f;
    int count = 0;
    if (s.lowPass)
    {
        sum += low;
        ++count;
    }
    if (s.bandPass)
    {
        sum += band;
        ++count;
    }
    if (s.highPass)
    {
        sum += high;
        ++count;
    }
    if (s.notch)
    {
        sum += low + high;
        ++count;
    }
    // With no output selected, the dry input passes through unfiltered.
    if (count == 0)
        return x;
    const float k = s.model6581 ? 1.35f : 0.4f;
    // Two or more summed outputs are scaled by 1/sqrt(count), e.g. 0.707 for two.
    const float norm = count >= 2 ? 1.0f / std::sqrt(static_cast<float>(count)) : 1.0f;
    // Drive makeup gain: at full drive the older model divides by 2.35 and the newer by 1.4.
    return (1.0f / (k * s.drive + 1.0f)) * sum * norm;
}

namespace
{
StereoSample processSidFilterState(float inLeft, float inRight, float coefficient, float damping, float* state,
                                   bool model6581, bool lowPass, bool bandPass, bool highPass, bool notch)
{
    SidFilterSettings s;
    // Drive comes from the unclamped damping: 0.12 or less gives 1, 0.42 gives 0.5, 0.72 or more
    // gives 0.
    s.drive = clampTo((0.72f - damping) / 0.6f, 0.0f, 1.0f);
    s.coefficient = clampTo(coefficient, 0.0008f, 0.85f);
    s.damping = clampTo(damping, 0.04f, 1.2f);
    s.model6581 = model6581;
    s.lowPass = lowPass;
    s.bandPass = bandPass;
    s.highPass = highPass;
    s.notch = notch;

    using namespace SidFilterState;
    StereoSample out;
    // Both channels share one settings block but keep separate low, band and saturation slots in
    // the six-entry state.
    out.left = sidFilterSample(s, inLeft, state[lowLeft], state[bandLeft], state[saturationLeft]);
    out.right = sidFilterSample(s, inRight, state[lowRight], state[bandRight], state[saturationRight]);
    return out;
}
} // namespace

StereoSample processSidFilter(float inLeft, float inRight, float coefficient, float damping, float (&state)[6],
                              bool model6581, bool lowPass, bool bandPass, bool highPass, bool notch)
{
    return processSidFilterState(inLeft, inRight, coefficient, damping, state, model6581, lowPass, bandPass,
                                 highPass, notch);
}

StereoSample processSidFilter(float inLeft, float inRight, float coefficient, float damping,
                              std::array<float, 6>& state, bool model6581, bool lowPass, bool bandPass,
                              bool highPass, bool notch)
{
    return processSidFilterState(inLeft, inRight, coefficient, damping, state.data(), model6581, lowPass,
                                 bandPass, highPass, notch);
}
