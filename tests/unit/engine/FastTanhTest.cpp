// The filter paths' tanh against the library's.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/FastTanh.h"

TEST (FastTanh, StaysWithinAMillionthOfTheLibraryAcrossAllFloats)
{
    // Every 997th positive bit pattern, both signs: subnormals to the largest float.
    for (std::uint32_t bits = 0; bits < 0x7F800000u; bits += 997)
    {
        float x;
        std::memcpy (&x, &bits, sizeof x);
        for (const float v : { x, -x })
        {
            SCOPED_TRACE (v);
            const float expected = std::tanh (v);
            ASSERT_NEAR (fastTanh (v), expected, 1.0e-6f);
            if (std::fabs (v) < 0.125f && expected != 0.0f)
            {
                ASSERT_NEAR (fastTanh (v) / expected, 1.0f, 1.0e-6f) << "relative precision near zero";
            }
        }
    }
}

TEST (FastTanh, FourLanesGiveTheSingleValueResultsBitForBit)
{
    const auto sameBits = [] (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; };
    for (std::uint32_t bits = 0; bits < 0x7F800000u; bits += 1009)
    {
        float x;
        std::memcpy (&x, &bits, sizeof x);
        const std::array<float, 4> in { x, -x, x * 0.37f, -x * 5.0f };
        const auto out = fastTanh4 (in);
        for (size_t i = 0; i < 4; ++i)
            ASSERT_TRUE (sameBits (out[i], fastTanh (in[i]))) << in[i];
    }

    const float inf = std::numeric_limits<float>::infinity();
    const auto special = fastTanh4 ({ inf, -inf, std::numeric_limits<float>::quiet_NaN(), -0.0f });
    EXPECT_EQ (special[0], 1.0f);
    EXPECT_EQ (special[1], -1.0f);
    EXPECT_TRUE (std::isnan (special[2]));
    EXPECT_TRUE (std::signbit (special[3]));
}

TEST (FastTanh, SpecialValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ (fastTanh (inf), 1.0f);
    EXPECT_EQ (fastTanh (-inf), -1.0f);
    EXPECT_TRUE (std::isnan (fastTanh (std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE (std::signbit (fastTanh (-0.0f)));
    EXPECT_EQ (fastTanh (9.0f), 1.0f);
    EXPECT_EQ (fastTanh (-9.0f), -1.0f);
}
