// The effects' exp, sin and tanh over runs against the C library, bit for bit.
#include <gtest/gtest.h>

#include "FloatSweep.h"
#include "LibraryFormExpectation.h"
#include "VectorPathTestSupport.h"
#include "engine/effects/LibraryExp.h"
#include "engine/effects/LibrarySin.h"
#include "engine/effects/LibraryTanh.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
constexpr float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();

struct LibraryRunCase
{
    const char* name;
    void (*run) (const float*, float*, int);
    float (*library) (float);
    // Every float of either sign from exhaustiveFrom up to laneLimit in
    // magnitude is compared; below, every 61st.
    std::uint32_t exhaustiveFrom;
    float laneLimit;
    // In groups of four (and eight), each with a value the lanes leave to
    // the library, then a tail.
    std::vector<float> outsideTheLanes;
    // Lanes of another width on each vector path, rather than the library's form.
    bool byVectorPath = false;
};

const LibraryRunCase libraryRunCases[] {
    // The lanes reduce and take the table from 2^-26 on.
    { "exp", libraryExpRun, [] (float x) { return std::exp (x); }, 0x32800000u, 87.0f,
      { 0.5f, 88.5f, -1.0f, 2.0f, -104.0f, -0.0f, 0.0f, 3.0f, nan, -2.5f, 1.0e-3f, -7.0f, inf, -inf, 87.0f, -87.5f,
        -11.9f, 0.25f, -3.0f } },
    // The lanes reduce and take a polynomial from 2^-12 on; below, the
    // library gives x itself.
    { "sin", librarySinRun, [] (float x) { return std::sin (x); }, 0x39800000u, 120.0f,
      { 0.5f, 120.0f, -1.0f, 2.0f, -130.5f, -0.0f, 0.0f, 3.0f, nan, -2.5f, 1.0e-3f, -7.0f, inf, -inf, 7.85f, 1.0e30f,
        1.0e-40f, -1.0e-45f, 0.0f } },
    // The lanes reduce and divide from 2^-26 on; below, they take x or
    // x (1 + x) as the library does.
    { "tanh", libraryTanhRun, [] (float x) { return std::tanh (x); }, 0x32800000u, 7.5f,
      { 0.3f, -2.0f, 7.0f, -0.0f, 0.1f, 9.0f, -0.6f, 1.0f, nan, 2.5f, 3.0f, -3.0f, inf, -inf, 1.0e-30f, -25.0f, 1.0e30f,
        0.75f, -1.25f, 7.5f, -8.0f, -7.4999995f, 7.4999995f, 0.5f, -0.25f, 1.0e-40f, 0.0f, 4.0f, -1.0e-20f },
      true },
};

// The vector paths a case runs on.
std::vector<VectorPath> pathsFor (const LibraryRunCase& c)
{
    if (! c.byVectorPath)
        return { activeVectorPath() };
    return { VectorPath::sse2, VectorPath::avx2 };
}

class LibraryRuns : public testing::TestWithParam<LibraryRunCase>
{
};
} // namespace

TEST_P (LibraryRuns, GiveTheLibraryResultForEveryFloatTheLanesTake)
{
    // The library's two forms differ at some of these values, so a run that
    // took the other form than the library fails here.
    expectTheFormTheTestAsksFor();
    const auto& c = GetParam();
    for (const VectorPath path : pathsFor (c))
    {
        const ScopedVectorPath onPath (path);
        FloatMismatches mismatches;
        compareRunWithLibrary (c.run, c.library, c.exhaustiveFrom, std::bit_cast<std::uint32_t> (c.laneLimit), mismatches);
        EXPECT_EQ (mismatches.count.load(), 0u) << "first at " << mismatches.first() << " on path " << static_cast<int> (path);
    }
}

TEST_P (LibraryRuns, LeaveValuesOutsideTheLanesToTheLibrary)
{
    const auto& c = GetParam();
    for (const VectorPath path : pathsFor (c))
    {
        const ScopedVectorPath onPath (path);
        std::vector<float> out (c.outsideTheLanes.size());
        c.run (c.outsideTheLanes.data(), out.data(), static_cast<int> (out.size()));
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_EQ (std::bit_cast<std::uint32_t> (out[i]), std::bit_cast<std::uint32_t> (c.library (c.outsideTheLanes[i])))
                << c.outsideTheLanes[i] << " on path " << static_cast<int> (path);
    }
}

INSTANTIATE_TEST_SUITE_P (LibraryCalls, LibraryRuns, testing::ValuesIn (libraryRunCases),
                          [] (const auto& info) { return std::string (info.param.name); });
