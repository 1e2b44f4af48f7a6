// The distortion's exp over runs against std::exp, bit for bit.
#include <gtest/gtest.h>

#include "FloatSweep.h"
#include "engine/effects/LibraryExp.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <vector>

TEST (LibraryExp, RunGivesTheLibraryResultForEveryFloatTheLanesTake)
{
    // Every float of either sign from 2^-26 to 87 in magnitude, where the
    // lanes reduce and take the table, in four threads; below, every 61st.
    // The library's two forms differ at a few of these values, so a run that
    // took the other form than the library fails here. The test runs once as
    // the library picks its form on this processor and once with its fused
    // form switched off (KORVELLE_EXPECTED_EXP_FORM names the form expected).
    if (const char* expected = std::getenv ("KORVELLE_EXPECTED_EXP_FORM"))
    {
        ASSERT_EQ (libraryExpTakesFusedForm(), std::string_view (expected) == "fused");
    }
    constexpr std::uint32_t exhaustiveFrom = 0x32800000u; // 2^-26
    const std::uint32_t limitBits = std::bit_cast<std::uint32_t> (87.0f);
    FloatMismatches mismatches;
    const auto check = [&] (std::uint32_t from, std::uint32_t to) {
        constexpr int group = 256;
        float in[group], out[group];
        for (std::uint32_t bits = from; bits < to;)
        {
            for (int i = 0; i < group; i += 2)
            {
                const std::uint32_t b = std::min (bits, limitBits - 1);
                in[i] = std::bit_cast<float> (b);
                in[i + 1] = -in[i];
                bits += bits < exhaustiveFrom ? 61 : 1;
            }
            libraryExpRun (in, out, group);
            for (int i = 0; i < group; ++i)
                mismatches.compare (in[i], out[i], std::exp (in[i]));
        }
    };
    sweepFloatBitsInThreads (check, exhaustiveFrom, limitBits);
    EXPECT_EQ (mismatches.count.load(), 0u) << "first at " << mismatches.first();
}

TEST (LibraryExp, ValuesOutsideTheLanesGoToTheLibrary)
{
    // Each group of four holds one value the lanes leave to the library; then a tail.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> in { 0.5f, 88.5f, -1.0f, 2.0f,  -104.0f, -0.0f, 0.0f, 3.0f, nan,  -2.5f, 1.0e-3f,
                                  -7.0f, inf,  -inf, 87.0f, -87.5f, -11.9f, 0.25f, -3.0f };
    std::vector<float> out (in.size());
    libraryExpRun (in.data(), out.data(), static_cast<int> (in.size()));
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_EQ (std::bit_cast<std::uint32_t> (out[i]), std::bit_cast<std::uint32_t> (std::exp (in[i]))) << in[i];
}
