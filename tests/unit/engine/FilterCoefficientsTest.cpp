// Cutoff and resonance to filter coefficients for both chip models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/FilterCoefficients.h"

namespace
{
const double kPi = 3.14159265358979;

double referenceCoefficient(double cutoff, bool model6581, double sampleRate)
{
    // Worked: the 8580 at cutoff 1 gives 17500 + 280 = 17780 Hz, and the 6581 at 0 gives its floor
    // of 180 Hz.
    const double hz = model6581 ? 17800 * std::pow(cutoff, 2.35) + 180 : 17500 * std::pow(cutoff, 1.15) + 280;
    const double x = std::min(std::max(hz / sampleRate, 0.0), 1.0);
    // Once x passes 0.5, sin(πx) falls again, so very high cutoffs fold back towards zero rather
    // than growing.
    return std::clamp(2 * std::sin(x * kPi), 0.0, model6581 ? 0.85 : 1.0);
}
} // namespace

TEST(FilterCoefficients, CutoffCurves)
{
    struct Case
    {
        float cutoff;
        bool model6581;
        double sampleRate;
    };
    const Case cases[] = {
        {0.0f, true, 48000}, {0.25f, true, 44100}, {0.5f, true, 44100},  {1.0f, true, 44100},
        {0.0f, false, 48000}, {0.25f, false, 44100}, {0.5f, false, 96000}, {1.0f, false, 44100},
        {1.0f, false, 22050}, {1.0f, false, 8000},  {0.7f, true, 96000},
    };
    // Tolerance 2e-6 because the code under test computes in float and the reference in double.
    for (const Case& c : cases)
        EXPECT_NEAR(makeCutoffCoefficients(c.cutoff, 1.0f, c.model6581, c.sampleRate).coefficient,
                    referenceCoefficient(c.cutoff, c.model6581, c.sampleRate), 2e-6)
            << c.cutoff << (c.model6581 ? " 6581 " : " 8580 ") << c.sampleRate;
}

TEST(FilterCoefficients, LimitsAndFoldBack)
{
    // 6581 at full cutoff: 17980 Hz, 2 sin(0.41 pi) = 1.92, limited to 0.85.
    EXPECT_EQ(makeCutoffCoefficients(1.0f, 1.0f, true, 44100).coefficient, 0.85f);
    // 8580 limits at 1.
    EXPECT_EQ(makeCutoffCoefficients(1.0f, 1.0f, false, 44100).coefficient, 1.0f);
    // At 22050 Hz: x = 17780 / 22050 ≈ 0.806, 2 sin(0.806π) ≈ 1.14, limited to 1.
    EXPECT_EQ(makeCutoffCoefficients(1.0f, 1.0f, false, 22050).coefficient, 1.0f);
    // At 8000 Hz the cutoff passes the sample rate: x = 1, sin(pi) = 0.
    EXPECT_EQ(makeCutoffCoefficients(1.0f, 1.0f, false, 8000).coefficient, 0.0f);
    // Out-of-range cutoffs are clamped rather than turned into NaN.
    EXPECT_EQ(makeCutoffCoefficients(-0.5f, 1.0f, true, 44100).coefficient,
              makeCutoffCoefficients(0.0f, 1.0f, true, 44100).coefficient);
    // Only the absence of NaN is required here, not any particular value.
    EXPECT_FALSE(std::isnan(makeCutoffCoefficients(std::nanf(""), 1.0f, false, 44100).coefficient));
}

TEST(FilterCoefficients, ResonanceToDamping)
{
    struct Case
    {
        float resonance;
        bool model6581;
        double damping;
    };
    // Each row gives damping as one over a value: resonance 0.1 gives 1/2.15 on the 6581 and
    // 1/1.38 on the 8580, 0 gives 1/0.7, −1 still gives a finite 1/0.05, and 1000 on the 6581
    // gives 1/1000.
    const Case cases[] = {
        {0.1f, true, 1 / 2.15}, {0.1f, false, 1 / 1.38}, {2.0f, true, 1 / 14.5},
        {2.0f, false, 1 / 14.3}, {0.0f, false, 1 / 0.7}, {-1.0f, false, 1 / 0.05}, {1000.0f, true, 1 / 1000.0},
    };
    // Cutoff and rate are held at 0.5 and 44100, so only resonance and model vary.
    for (const Case& c : cases)
        EXPECT_NEAR(makeCutoffCoefficients(0.5f, c.resonance, c.model6581, 44100).damping, c.damping, 1e-6)
            << c.resonance << (c.model6581 ? " 6581" : " 8580");
}
