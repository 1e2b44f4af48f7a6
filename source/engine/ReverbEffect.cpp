// Reverb channel stage.
#include "engine/ReverbEffect.h"

#include "engine/DelayLine.h"

#include <algorithm>

namespace
{
constexpr float combTimes[4] { 0.029f, 0.037f, 0.043f, 0.051f };
constexpr float combBaseFeedback[4] { 0.72f, 0.68f, 0.64f, 0.60f };
constexpr float allpassGain = 0.74f;

float limitedDelay (float delay, int lineLength)
{
    return delay < 1.0f ? 1.0f : std::min (static_cast<float> (std::max (lineLength - 2, 2)), delay);
}

int lengthOf (const std::vector<float>& line)
{
    return static_cast<int> (line.size());
}

// Reads the all-pass's delayed sample, writes the new one and returns the output.
float processAllpass (float in, std::vector<float>& line, int& writeIndex, float delay)
{
    const float y = readDelayInterpolated (line, writeIndex, limitedDelay (delay, lengthOf (line))) - in * allpassGain;
    line[static_cast<size_t> (writeIndex)] = y * allpassGain + in;
    writeIndex = (writeIndex + 1) % lengthOf (line);
    return y;
}
} // namespace

float reverbSizeFactor (float size)
{
    if (size < 0.1f)
        return 0.18f;
    const float s = std::min (size, 1.0f);
    if (s <= 0.58f)
        return (s - 0.1f) * 0.4f / 0.48f + 0.18f;
    return (s - 0.58f) * 4.92f / 0.42f + 0.58f;
}

ReverbDamping reverbDampingFor (float damping)
{
    return { std::clamp (damping * 0.62f + 0.3f, 0.0f, 0.98f), 0.9f - damping * 0.35f,
             std::clamp (damping * 0.1f + 0.85f, 0.0f, 1.0f) };
}

float processReverbChannel (float x, ReverbChannel lines, float mix, float size, float damping, int channel,
                            float sampleRate)
{
    for (const auto& comb : lines.combs)
        if (! isUsableLine (comb))
            return x;
    for (const auto& allpass : lines.allpasses)
        if (! isUsableLine (allpass))
            return x;

    const float e = reverbSizeFactor (size);
    const ReverbDamping d = reverbDampingFor (damping);

    float sum = 0.0f;
    for (int k = 0; k < 4; ++k)
    {
        auto& comb = lines.combs[static_cast<size_t> (k)];
        int& w = lines.combWriteIndex[k];
        float& state = lines.combDampingState[k];

        const float delay = limitedDelay (sampleRate * combTimes[k] * e, lengthOf (comb));
        const float r = readDelayInterpolated (comb, w, delay);
        state = std::clamp ((1.0f - d.smoothing) * r + d.smoothing * state, -2.0f, 2.0f);

        const float feedback = std::clamp (size * 0.18f + combBaseFeedback[k] - damping * 0.12f, 0.0f, 0.95f);
        comb[static_cast<size_t> (w)] = state * feedback + x;
        w = (w + 1) % lengthOf (comb);

        sum += d.combGain * state;
    }

    const float in = sum * 0.24f;
    const bool right = channel == 1;
    const float y0 = processAllpass (in, lines.allpasses[0], lines.allpassWriteIndex[0],
                                     sampleRate * (right ? 0.007f : 0.006f) * e);
    const float y1 = processAllpass (y0, lines.allpasses[1], lines.allpassWriteIndex[1],
                                     sampleRate * (right ? 0.0032f : 0.0024f) * e);

    return std::clamp (y1, -1.0f, 1.0f) * d.wetGain * mix + (1.0f - mix) * x;
}
