// Free-running noise shift register steps.
#include "NoiseRegister.h"

void stepNoiseLfsr(std::uint32_t& noiseRegister)
{
    const std::uint32_t bit = noiseFeedbackBit(noiseRegister);
    noiseRegister = (noiseRegister << 1) | bit;
}

float nextNoiseSample(std::uint32_t& noiseRegister)
{
    stepNoiseLfsr(noiseRegister);
    // Bit 0 after the step is the feedback bit just shifted in.
    return (noiseRegister & 1u) != 0 ? 1.0f : -1.0f;
}

float lfsrBitSample(std::uint32_t noiseRegister, int bit)
{
    // Masking with 31 keeps the shift in 0..31, so bit 32 reads bit 0.
    return ((noiseRegister >> (bit & 31)) & 1u) != 0 ? 1.0f : -1.0f;
}
