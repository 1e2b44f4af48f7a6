// Free-running 32-bit noise shift register shared by the LFO noise shape,
// the layered voices and the noise-based output effects. Inline: the layered
// voices step it for every oscillator of every voice on every sample.
#pragma once

#include <cstdint>

// The bit the next step would shift in (bit 22 XOR bit 17), without stepping.
inline std::uint32_t noiseFeedbackBit(std::uint32_t noiseRegister)
{
    return ((noiseRegister >> 22) ^ (noiseRegister >> 17)) & 1u;
}

// Advances the register by one step: the feedback bit is bit 22 XOR bit 17,
// shifted in at bit 0. No mask and no zero guard: bits above 22 fall off the
// top and are never read.
inline void stepNoiseLfsr(std::uint32_t& noiseRegister)
{
    const std::uint32_t bit = noiseFeedbackBit(noiseRegister);
    noiseRegister = (noiseRegister << 1) | bit;
}

// The longest run of steps noiseLfsrAfterSteps works out at once: each of
// them shifts in a bit the register already holds.
constexpr int noiseLfsrStepsAtOnce = 18;

// The register after `steps` (1..noiseLfsrStepsAtOnce) steps, bit for bit as
// stepping it that often: step i shifts in bit 23 - i XOR bit 18 - i of the
// register as it was, so the runs of steps from one register are independent.
inline std::uint32_t noiseLfsrAfterSteps(std::uint32_t noiseRegister, int steps)
{
    const std::uint32_t feedback = (noiseRegister ^ (noiseRegister >> 5)) & 0x3FFFFu;
    return (noiseRegister << steps) | (feedback >> (noiseLfsrStepsAtOnce - steps));
}

// Steps the register and returns +1 when the new bit 0 is set, else -1.
inline float nextNoiseSample(std::uint32_t& noiseRegister)
{
    stepNoiseLfsr(noiseRegister);
    return (noiseRegister & 1u) != 0 ? 1.0f : -1.0f;
}

// +1 when the given bit (0..31) of the register is set, else -1.
// Worked out without a branch: noise bits are a coin toss no processor predicts.
inline float lfsrBitSample(std::uint32_t noiseRegister, int bit)
{
    return static_cast<float>(static_cast<int>((noiseRegister >> (bit & 31)) & 1u) * 2 - 1);
}
