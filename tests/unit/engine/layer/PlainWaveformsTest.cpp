// Plain waveforms of the layered voices and harmonic accumulator shifts.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/layer/PlainWaveforms.h"

namespace
{
// Maps a 12-bit waveform index to the expected sample as index / 2048 - 1. For example, 0 gives
// -1.0, 0x800 gives 0.0 and 0xFFF gives 2047/2048 - 1, one step below 1.
float level(std::uint32_t index12)
{
    return static_cast<float>(index12) / 2048.0f - 1.0f;
}
} // namespace

TEST(PlainWaveforms, BasicShapes)
{
    struct Case
    {
        int type;
        std::uint32_t accumulator;
        int pulseWidth;
        float expected;
    };
    // The saw takes the accumulator's top 12 bits: 0x800000 gives index 0x800, which is 0.0. The
    // triangle gives -1/2048 on both sides of 0x800000, the fold point, and returns to -1.0 at
    // 0xFFFFFF. Pulse gives only -0.5 or 0.5. Types 7 and -1 match no shape and give 0.
    const Case cases[] = {
        {WaveformType::pulse, 0x800000, 2048, -0.5f}, // strictly greater than the width
        {WaveformType::pulse, 0x801000, 2048, 0.5f},
        {WaveformType::pulse, 0x000000, 0, -0.5f},
        {WaveformType::saw, 0x000000, 0, -1.0f},
        {WaveformType::saw, 0x800000, 0, 0.0f},
        {WaveformType::saw, 0xFFFFFF, 0, level(0xFFF)},
        {WaveformType::triangle, 0x000000, 0, -1.0f},
        {WaveformType::triangle, 0x7FFFFF, 0, -1.0f / 2048.0f},
        {WaveformType::triangle, 0x800000, 0, -1.0f / 2048.0f},
        {WaveformType::triangle, 0xFFFFFF, 0, -1.0f},
        {WaveformType::triangle, 0x400000, 0, -0.5f},
        {7, 0x400000, 0, 0.0f},
        {-1, 0x400000, 0, 0.0f},
    };
    for (const Case& c : cases)
    {
        // The register starts from a fixed nonzero pattern, so any step taken by a tonal waveform
        // would change it and fail the check below.
        std::uint32_t r = 0x12345678;
        EXPECT_EQ(renderBasicWaveformSample(c.type, c.accumulator, c.pulseWidth, r), c.expected)
            << "type " << c.type << " at " << std::hex << c.accumulator;
        // With a shift of 0, the full form must equal the basic form in every case.
        EXPECT_EQ(renderWaveformSample(c.type, c.accumulator, c.pulseWidth, r, 0), c.expected);
        EXPECT_EQ(r, 0x12345678u) << "tonal waveforms leave the register alone";
    }
    // With both trailing arguments zero, the triangle helper must agree with the table's triangle
    // at 0x400000.
    EXPECT_EQ(renderTriangleSample(0x400000, 0, 0), -0.5f);
}

TEST(PlainWaveforms, NoiseStepsOnlyInTheBasicForm)
{
    // Bit 22 set, bit 17 clear: the next bit is 1.
    std::uint32_t r = 1u << 22;
    // The full form reports the bit about to enter without stepping the register. So after both
    // calls r has moved exactly once: bit 22 is now bit 23, and the new low bit is 1.
    EXPECT_EQ(renderWaveformSample(WaveformType::noise, 0, 0, r, 0), 1.0f);
    EXPECT_EQ(renderBasicWaveformSample(WaveformType::noise, 0, 0, r), 1.0f);
    EXPECT_EQ(r, (1u << 23) | 1u);

    // With bits 22 and 17 both set, the bit shifted in is 0 and the output is -1.0. A shift of 12
    // changes neither the sample nor whether the full form steps.
    r = (1u << 22) | (1u << 17);
    EXPECT_EQ(renderWaveformSample(WaveformType::noise, 0, 0, r, 12), -1.0f);
    EXPECT_EQ(renderBasicWaveformSample(WaveformType::noise, 0, 0, r), -1.0f);
    EXPECT_EQ(r, (1u << 23) | (1u << 18));
}

TEST(PlainWaveforms, ShiftAccumulator)
{
    struct Case
    {
        std::uint32_t accumulator;
        int shift;
        std::uint32_t expected;
    };
    // The shift is in semitones and scales by 2^(shift/12), keeping 24 bits. For example, 0x900000
    // doubled is 0x1200000, and masking leaves 0x200000; a shift of -12 halves 0x800000 to
    // 0x400000.
    const Case cases[] = {
        {0x400000, 12, 0x800000},
        {0x900000, 12, 0x200000}, // wraps
        {0x100000, 24, 0x400000},
        {0x100000, 19, 3142178}, // 2^(19/12) * 0x100000 = 3142178.4
        {0xABCDEF, 0, 0xABCDEF},
        {0x800000, -12, 0x400000},
        {0xFFFFFF, 34, 119574395u & 0xFFFFFF}, // 2^(34/12) * 0xFFFFFF, rounded
    };
    for (const Case& c : cases)
        EXPECT_EQ(shiftAccumulator(c.accumulator, c.shift), c.expected)
            << std::hex << c.accumulator << " shift " << std::dec << c.shift;
}

TEST(PlainWaveforms, TriangleFoldBit)
{
    for (int shift : {0, 12, 19, 24, 28, 31, 34})
        EXPECT_EQ(triangleFoldBit(shift), 23) << shift;

    // A shifted triangle folds where the shifted accumulator's bit 23 is set.
    const std::uint32_t shifted = shiftAccumulator(0x500000, 12); // 0xA00000
    // 0x500000 up an octave is 0xA00000. Its bit 23 is set, so the triangle takes the inverted
    // index ~0xA00 & 0xFFF, which is 0x5FF.
    EXPECT_EQ(renderWaveformSample(WaveformType::triangle, shifted, 0, 0, 12), level(~0xA00u & 0xFFFu));
}
