// Cyclic waveform morph of the layered voices.
#include "engine/layer/WaveformMorph.h"

#include <cmath>

#include "engine/layer/PlainWaveforms.h"
#include "engine/NoiseRegister.h"

// Entries keep the order of the switches, so each type code equals its switch index; for example,
// saw and noise on give types {1, 3} with count 2.
WaveformList makeWaveformList(bool pulseOn, bool sawOn, bool triangleOn, bool noiseOn)
{
    WaveformList list;
    const bool on[4] = {pulseOn, sawOn, triangleOn, noiseOn};
    for (int type = 0; type < 4; ++type)
        if (on[type])
            list.types[static_cast<std::size_t>(list.count++)] = type;
    return list;
}

float renderMorphedWaveform(std::uint32_t accumulator, int pulseWidth12, std::uint32_t& noiseRegister,
                            float position, const WaveformList& list)
{
    const int n = list.count;
    if (n <= 0)
        return 0.0f;
    if (n == 1)
        return renderBasicWaveformSample(list.types[0], accumulator, pulseWidth12, noiseRegister);

    // A position that is not finite would make the index undefined.
    if (!std::isfinite(position))
        position = 0.0f;
    // fmod keeps the sign, so x lies in -n..n. With three entries, position 0.6 gives x = 1.8 and
    // i = 1, blending 0.8 of the way from entry 1 to entry 2; position -0.2 gives x = -0.6, d = -1
    // and i = 2, blending 0.4 toward entry 0.
    const float x = std::fmod(position, 1.0f) * static_cast<float>(n);
    const float d = std::floor(x);
    // Wrapped into 0..n-1 also for negative positions.
    const int i = ((static_cast<int>(d) % n) + n) % n;
    const int first = list.types[static_cast<std::size_t>(i)];
    const int second = list.types[static_cast<std::size_t>((i + 1) % n)];
    const float s1 = renderWaveformSample(first, accumulator, pulseWidth12, noiseRegister, 0);
    const float s2 = renderWaveformSample(second, accumulator, pulseWidth12, noiseRegister, 0);
    // Both reads above see the register as it was before this single step.
    if (first == WaveformType::noise || second == WaveformType::noise)
        stepNoiseLfsr(noiseRegister);
    return (s2 - s1) * (x - d) + s1;
}
