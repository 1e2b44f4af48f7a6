// The distortion's tanh four at a time against std::tanh, bit for bit.
#include <gtest/gtest.h>

#include "FloatSweep.h"
#include "engine/effects/LibraryTanh.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#if KORVELLE_LIBRARY_TANH_SSE2
TEST (LibraryTanh, LanesGiveTheLibraryResultForEveryFloatTheyTake)
{
    // Every float of either sign from 2^-26 up to the lanes' limit, where
    // the lanes reduce and divide, in four threads; below, where they take x
    // or x (1 + x) as the library does, every 61st.
    const std::uint32_t limitBits = std::bit_cast<std::uint32_t> (libraryTanhLaneLimit);
    constexpr std::uint32_t exhaustiveFrom = 0x32800000u; // 2^-26
    FloatMismatches mismatches;
    const auto check = [&] (std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t bits = from; bits < to; bits += bits < exhaustiveFrom ? 61 : 2)
        {
            alignas (16) float in[4], out[4];
            for (std::uint32_t i = 0; i < 4; ++i)
                in[i] = std::bit_cast<float> (std::min (bits + i / 2, limitBits - 1) | (i % 2 == 1 ? 0x80000000u : 0u));
            _mm_store_ps (out, libraryTanh4 (_mm_load_ps (in)));
            for (int i = 0; i < 4; ++i)
                mismatches.compare (in[i], out[i], std::tanh (in[i]));
        }
    };
    sweepFloatBitsInThreads (check, exhaustiveFrom, limitBits);
    EXPECT_EQ (mismatches.count.load(), 0u) << "first at " << mismatches.first();

    EXPECT_TRUE (libraryTanhLanesInRange (_mm_setr_ps (-7.4999995f, 7.4999995f, 0.0f, -0.0f)));
    for (const float outside : { libraryTanhLaneLimit, -8.0f, std::numeric_limits<float>::quiet_NaN() })
        EXPECT_FALSE (libraryTanhLanesInRange (_mm_setr_ps (0.5f, outside, 0.25f, 1.0f))) << outside;
}
#endif

TEST (LibraryTanh, RunGivesTheLibraryResultInsideAndOutsideTheLanesRange)
{
    // Groups of four with a value outside the lanes' range, and a tail.
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> in { 0.3f,  -2.0f, 7.0f, -0.0f, 0.1f, 9.0f,  -0.6f, 1.0f,  std::numeric_limits<float>::quiet_NaN(),
                                  2.5f,  3.0f,  -3.0f, inf,  -inf, 1.0e-30f, -25.0f, 1.0e30f, 0.75f, -1.25f };
    std::vector<float> out (in.size());
    libraryTanhRun (in.data(), out.data(), static_cast<int> (in.size()));
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_EQ (std::bit_cast<std::uint32_t> (out[i]), std::bit_cast<std::uint32_t> (std::tanh (in[i]))) << in[i];
}
