// Mains hum, speaker-overdrive noise and bitcrusher.
#include "engine/NoiseEffects.h"

#include "engine/NoiseRegister.h"

#include <cmath>

namespace
{
constexpr float twoPi = 6.2831855f;
}

float mainsHumSample (float& phase, std::uint32_t& noiseRegister, float lineFrequency, float volume,
                      float sampleRate)
{
    const float jitter = nextNoiseSample (noiseRegister);
    // fmod keeps the phase below 2π. At 50 Hz and 48000 Hz the step is about 0.00654 rad, scaled
    // by 1 ± 0.0035.
    phase = std::fmod ((jitter * 0.0035f + 1.0f) * lineFrequency * twoPi / sampleRate + phase, twoPi);
    return std::sin (phase) * volume * 0.5f;
}

float speakerOverdriveSample (std::uint32_t& noiseRegister, float volume)
{
    return nextNoiseSample (noiseRegister) * volume * 0.6f;
}

float crushLevelsFor (float amount)
{
    // Amount 0 gives 4096 levels, 0.5 gives 256, and 1 gives 16.
    return std::pow (2.0f, 12.0f - amount * 8.0f);
}

float crushSample (float x, float levels)
{
    // With 16 levels, 0.3 becomes round(4.8) / 16 = 0.3125.
    return std::round (levels * x) / levels;
}
