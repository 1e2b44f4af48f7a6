// Converter curves of both chip models and their lookup tables.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/ChipConverter.h"

namespace
{
// Bit factors of the older chip's converter, written out.
const double kFactors[12] = {1.42, 1.35, 1.28, 1.21, 1.14, 1.07, 1.0, 1.0, 0.97, 0.97, 0.97, 0.97};

// Each bit k weighs 2^k times its factor; the output is the weighted share of set bits, bent by
// 0.035 × x × (1 − x) and mapped to −1..1, so v = 0 gives −1 and v = 0xFFF gives 1.
double referenceNonLinear(std::uint32_t v)
{
    double set = 0.0, all = 0.0;
    for (int k = 0; k < 12; ++k)
    {
        const double w = static_cast<double>(1 << k) * kFactors[k];
        all += w;
        if ((v >> k) & 1)
            set += w;
    }
    const double x = set / all;
    // The bend term is zero at both ends, so only values in between move.
    return (x + (x * 0.035) * (1.0 - x)) * 2.0 - 1.0;
}
} // namespace

TEST(ChipConverter, LinearModelIsAStraightLine)
{
    // Worked: 0x800 on the linear model gives 2048 / 4095 × 2 − 1 ≈ 0.000244.
    for (std::uint32_t v : {0u, 1u, 0x7FFu, 0x800u, 0xABCu, 0xFFFu})
        EXPECT_NEAR(sidDacOutput(v, false), v / 4095.0 * 2.0 - 1.0, 1e-6) << v;
    EXPECT_EQ(sidDacOutput(0, false), -1.0f);
    EXPECT_EQ(sidDacOutput(0xFFF, false), 1.0f);
}

TEST(ChipConverter, NonLinearWeights)
{
    double sum = 0.0;
    for (int k = 0; k < 12; ++k)
    {
        EXPECT_NEAR(sidDacBitWeight(k), (1 << k) * kFactors[k], 1e-4) << "bit " << k;
        sum += sidDacBitWeight(k);
    }
    // The sum is the denominator every output is divided by: bits 0 to 10 weigh 2001.64 together
    // and bit 11 weighs 1986.56.
    EXPECT_NEAR(sum, 3988.2002, 1e-3);
}

TEST(ChipConverter, NonLinearCurve)
{
    for (std::uint32_t v : {0u, 1u, 0x3Fu, 0x155u, 0x7FEu, 0x7FFu, 0x800u, 0x801u, 0xAAAu, 0xFF0u, 0xFFFu})
        EXPECT_NEAR(sidDacOutput(v, true), referenceNonLinear(v), 1e-6) << std::hex << v;

    EXPECT_EQ(sidDacOutput(0, true), -1.0f);
    EXPECT_NEAR(sidDacOutput(0xFFF, true), 1.0f, 1e-6);
    // Because the lower bits carry factors above 1, 0x7FF (bits 0 to 10, share 2001.64 / 3988.2 ≈
    // 0.502) lands above 0x800 (bit 11 alone, ≈ 0.498), so the curve dips at mid-scale.
    EXPECT_NEAR(sidDacOutput(0x7FF, true), 0.0212809, 1e-6);
    EXPECT_NEAR(sidDacOutput(0x800, true), 0.0137, 1e-4);
    EXPECT_GT(sidDacOutput(0x7FF, true), sidDacOutput(0x800, true)) << "not monotonic at mid-scale";
}

TEST(ChipConverter, CompileTimeTablesMatchRunTimeArithmeticExactly)
{
    for (bool nonLinear : {false, true})
    {
        // The lookup table for the chosen model, compared against the run-time arithmetic for
        // every 12-bit input.
        const auto& table = sidDacTable(nonLinear);
        for (std::uint32_t v = 0; v < 4096; ++v)
        {
            // Exact equality, not a tolerance; ASSERT stops at the first of the 4096 values that
            // differs.
            ASSERT_EQ(table[v], computeSidDacOutput(v, nonLinear)) << v << (nonLinear ? " 6581" : " 8580");
            ASSERT_EQ(sidDacOutput(v, nonLinear), table[v]) << v;
        }
    }
}

TEST(ChipConverter, BitsAbove11AreIgnored)
{
    // Only the low 12 bits count: 0x1ABC reads as 0xABC, and 0xF000 reads as 0.
    EXPECT_EQ(sidDacOutput(0x1ABC, true), sidDacOutput(0xABC, true));
    EXPECT_EQ(sidDacOutput(0xF000, false), sidDacOutput(0, false));
}
