// LFO shapes and modulator phase stepping.
#include "engine/modulation/Lfo.h"

#include <cmath>

#include "engine/NoiseRegister.h"

float lfoSample(int shape, float phaseRadians, std::uint32_t& sharedNoiseRegister)
{
    const float p = wrapPhase(phaseRadians, twoPiF);
    switch (shape)
    {
    case LfoShape::square:
        return p < piF ? 1.0f : -1.0f;
    case LfoShape::saw:
        // Saw example: p = pi gives 0, and p just below 2 pi gives nearly -1.
        return 1.0f - (p / twoPiF) * 2.0f;
    case LfoShape::triangle:
    {
        // t runs from 0 to 4 over the cycle: p = 0 gives -1, and p = pi gives 3 - 2 = +1.
        const float t = (p / piF) * 2.0f;
        return p < piF ? t - 1.0f : 3.0f - t;
    }
    case LfoShape::noise:
        return nextNoiseSample(sharedNoiseRegister);
    default:
        return 0.0f;
    }
}

float advanceModulatorPhase(float phaseRadians, float rateHz, float sampleRate)
{
    return wrapPhase(rateHz * twoPiF / sampleRate + phaseRadians, twoPiF);
}
