// The filter paths' tanh against the library's.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/FastTanh.h"
#include "engine/FastTanhRuns.h"
#include "FloatSweep.h"
#include "VectorPathTestSupport.h"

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

// A run gives each value what fastTanh gives it, on both vector paths: every
// float from 0.1 to 10 (both branches, the saturation and the roundings of
// the exponent), every 61st below, and the largest and special values; in
// runs whose lengths leave a few values over after the last full register.
TEST (FastTanh, RunsGiveTheSingleValueResultsBitForBitForEveryFloat)
{
    for (const auto path : { VectorPath::sse2, VectorPath::avx2 })
    {
        const ScopedVectorPath scoped (path);
        SCOPED_TRACE (activeVectorPath() == VectorPath::avx2 ? "avx2" : "sse2");
        FloatMismatches mismatches;
        const auto run = [] (const float* in, float* out, int count) {
            fastTanhRun (in, out, 13);
            fastTanhRun (in + 13, out + 13, count - 13);
        };
        compareRunWithLibrary (run, [] (float x) { return fastTanh (x); }, 0x3DCCCCCDu, 0x41200001u, mismatches);
        EXPECT_EQ (mismatches.count.load(), 0u) << "first at " << mismatches.first();

        const float inf = std::numeric_limits<float>::infinity();
        const float max = std::numeric_limits<float>::max();
        const float special[] { std::numeric_limits<float>::quiet_NaN(), -0.0f, inf, -inf, max, -max, 1.0e3f, -37.5f };
        float out[8];
        fastTanhRun (special, out, 8);
        EXPECT_TRUE (std::isnan (out[0]));
        EXPECT_TRUE (std::signbit (out[1]) && out[1] == 0.0f);
        for (int i = 2; i < 8; ++i)
            EXPECT_EQ (out[i], fastTanh (special[i])) << special[i];
    }
}
