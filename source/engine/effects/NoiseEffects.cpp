// Mains hum, speaker-overdrive noise and bitcrusher.
#include "engine/effects/NoiseEffects.h"

#include "engine/effects/EffectMath.h"
#include "engine/effects/LibrarySin.h"
#include "engine/NoiseRegister.h"
#include "engine/render/RenderChunkLength.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

namespace
{
float humPhaseStep (float jitter, float lineFrequency, float sampleRate)
{
    return (jitter * 0.0035f + 1.0f) * lineFrequency * phaseTurn / sampleRate;
}
} // namespace

float mainsHumSample (float& phase, std::uint32_t& noiseRegister, float lineFrequency, float volume,
                      float sampleRate)
{
    const float jitter = nextNoiseSample (noiseRegister);
    phase = wrapPhase (humPhaseStep (jitter, lineFrequency, sampleRate) + phase);
    return std::sin (phase) * volume * 0.5f;
}

float speakerOverdriveSample (std::uint32_t& noiseRegister, float volume)
{
    return nextNoiseSample (noiseRegister) * volume * 0.6f;
}

float crushLevelsFor (float amount)
{
    return std::pow (2.0f, 12.0f - amount * 8.0f);
}


void addedNoiseRun (float* noise, int count, const AddedNoiseSettings& settings, float& humPhase,
                    std::uint32_t& noiseRegister)
{
    // The jitter is ±1, so the hum's phase takes one of two steps.
    const float fasterStep = humPhaseStep (1.0f, settings.lineFrequency, settings.sampleRate);
    const float slowerStep = humPhaseStep (-1.0f, settings.lineFrequency, settings.sampleRate);
    // A sample steps the register once for each source that is on, the hum
    // first: the new bits of up to noiseLfsrStepsAtOnce steps come at once.
    const int stepsPerSample = (settings.humOn ? 1 : 0) + (settings.overdriveOn ? 1 : 0);
    const int samplesAtOnce = noiseLfsrStepsAtOnce / std::max (stepsPerSample, 1);
    const float overdriveUp = 1.0f * settings.overdriveVolume * 0.6f, overdriveDown = -1.0f * settings.overdriveVolume * 0.6f;
    constexpr int piece = renderChunkLength;
    float phases[piece], sines[piece], overdrive[piece];
    // The hum's steps and the overdrive's levels come from the bits by index,
    // not by a branch the random bits would mislead; then only the phase runs from sample to sample, in
    // a register.
    const float humSteps[2] { slowerStep, fasterStep }, overdriveLevels[2] { overdriveDown, overdriveUp };
    const bool humOn = settings.humOn, overdriveOn = settings.overdriveOn;
    float phase = humPhase;
    for (int start = 0; start < count; start += piece)
    {
        const int n = std::min (piece, count - start);
        if (stepsPerSample > 0)
            for (int first = 0; first < n; first += samplesAtOnce)
            {
                const int samples = std::min (samplesAtOnce, n - first);
                const int steps = samples * stepsPerSample;
                // Bit steps - i of the register after them is the bit step i shifted in.
                const std::uint32_t after = noiseLfsrAfterSteps (noiseRegister, steps);
                for (int k = 0; k < samples; ++k)
                {
                    const int t = first + k;
                    const int step = k * stepsPerSample + 1;
                    if (humOn)
                        phases[t] = humSteps[(after >> (steps - step)) & 1u];
                    if (overdriveOn)
                        overdrive[t] = overdriveLevels[(after >> (steps - (step + stepsPerSample - 1))) & 1u];
                }
                noiseRegister = after;
            }
        if (humOn)
            for (int t = 0; t < n; ++t)
                phases[t] = phase = wrapPhase (phases[t] + phase);
        if (! overdriveOn)
            std::fill_n (overdrive, n, 0.0f);
        // The sines in a loop of their own.
        float* out = noise + start;
        if (humOn)
        {
            librarySinRun (phases, sines, n);
            for (int t = 0; t < n; ++t)
                out[t] = sines[t] * settings.humVolume * 0.5f + overdrive[t];
        }
        else
            for (int t = 0; t < n; ++t)
                out[t] = 0.0f + overdrive[t];
    }
    humPhase = phase;
}

namespace
{
// crushSample over one channel, four samples at a time where the processor
// has SSE2: the same steps as roundHalfAwayFromZero lane by lane.
void crushChannel (float* samples, int count, float levels)
{
    int t = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128 levels4 = _mm_set1_ps (levels), sign = _mm_set1_ps (-0.0f), whole23 = _mm_set1_ps (8388608.0f);
    const __m128 half = _mm_set1_ps (0.5f), one = _mm_set1_ps (1.0f);
    for (; t + 4 <= count; t += 4)
    {
        const __m128 v = _mm_mul_ps (levels4, _mm_loadu_ps (samples + t));
        const __m128 a = _mm_andnot_ps (sign, v);
        // Out of range (only where a is 2^23 or more, or NaN) the lanes are not used.
        const __m128 whole = _mm_cvtepi32_ps (_mm_cvttps_epi32 (a));
        const __m128 up = _mm_and_ps (_mm_cmpge_ps (_mm_sub_ps (a, whole), half), one);
        const __m128 rounded = _mm_or_ps (_mm_add_ps (whole, up), _mm_and_ps (v, sign));
        const __m128 inRange = _mm_cmplt_ps (a, whole23);
        const __m128 result = _mm_or_ps (_mm_and_ps (inRange, rounded), _mm_andnot_ps (inRange, v));
        _mm_storeu_ps (samples + t, _mm_div_ps (result, levels4));
    }
#endif
    for (; t < count; ++t)
        samples[t] = crushSample (samples[t], levels);
}
} // namespace

void crushRun (float* left, float* right, int count, float levels)
{
    crushChannel (left, count, levels);
    crushChannel (right, count, levels);
}
