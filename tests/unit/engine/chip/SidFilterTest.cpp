// Global multimode filter of the chip voice model.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "engine/chip/SidFilter.h"
#include "VectorPathTestSupport.h"

namespace
{
// Which of the four filter outputs are summed into a channel's result. With none set, the
// reference returns the dry input.
struct Outputs
{
    bool lp, bp, hp, notch;
};

// A straight transcription of the filter's rule for one channel, in double.
struct ReferenceChannel
{
    // low and band are the filter's two integrators. On the 6581 path, sat carries saturation from
    // sample to sample. On the other path it only holds the last input.
    double low = 0, band = 0, sat = 0;

    // Advances one channel by one sample and returns its output. The integrators move even when no
    // output is selected.
    double step(double x, double coefficient, double damping, bool model6581, Outputs o)
    {
        // Drive comes from the unclamped damping. Damping at or above 0.72 gives 0, damping 0.42
        // gives 0.5, and damping at or below 0.12 gives 1.
        const double drive = std::clamp((0.72 - damping) / 0.6, 0.0, 1.0);
        const double f = std::clamp(coefficient, 0.0008, 0.85);
        const double q = std::clamp(damping, 0.04, 1.2);
        double u;
        if (model6581)
        {
            // Drive raises the gain before the clip by up to 1.55 times. The clip is asymmetric:
            // positive input is limited to 0.64 and negative input to 0.82. For x = 1 at drive 0,
            // g = tanh(1.55) * 0.64 ≈ 0.585.
            const double pre = (drive * 0.55 + 1) * x;
            const double g = pre >= 0 ? std::tanh(pre * 1.55) * 0.64 : std::tanh(pre * 2.35) * 0.82;
            // Uses the sat left by the previous sample, so it must come before the update below.
            // The cutoff drops by up to 30% when |sat| is 1 or more at full drive.
            const double fEff = (1 - std::min(std::fabs(sat), 1.0) * drive * 0.3) * f;
            // From zero state, sat becomes g and u becomes 1.07 g. That is why the one-sample
            // tests expect 1.07 g f.
            sat = sat * 0.18 + g;
            u = sat * 0.07 + g;
            // Band is updated before low, so low integrates the new band. From zero state with
            // input u: band = u f and low = u f^2.
            const double high = u - low - band * q;
            band += high * fEff;
            low += band * fEff;
        }
        else
        {
            // The 8580 path has no clip. It only scales the input by 0.9985 and uses the
            // unmodified coefficient.
            sat = x;
            u = x * 0.9985;
            const double high = u - low - band * q;
            band += high * f;
            low += band * f;
        }
        // High-pass is recomputed from the updated integrators, so the high output is not the
        // value used inside the update.
        const double high = u - low - band * q;
        double sum = 0;
        int n = 0;
        if (o.lp) { sum += low; ++n; }
        if (o.bp) { sum += band; ++n; }
        if (o.hp) { sum += high; ++n; }
        // Notch is taken as low plus high.
        if (o.notch) { sum += low + high; ++n; }
        if (n == 0)
            return x;
        // The output is divided by k * drive + 1 and, for two or more outputs, by the square root
        // of their count. At full drive that is 1.4 on the 8580 and 2.35 on the 6581. Two outputs
        // at drive 0 are divided by about 1.414.
        const double k = model6581 ? 1.35 : 0.4;
        return sum / (k * drive + 1) / (n >= 2 ? std::sqrt(static_cast<double>(n)) : 1.0);
    }
};

// Unpacks the outputs for processSidFilter. One state array carries both channels across calls.
StereoSample run(std::array<float, 6>& state, float l, float r, float coefficient, float damping, bool model6581,
                 Outputs o)
{
    return processSidFilter(l, r, coefficient, damping, state, model6581, o.lp, o.bp, o.hp, o.notch);
}
} // namespace

// Each case runs 500 samples through processSidFilter and through two separate references, one per
// channel, and allows 2e-4 because the filter runs in float while the reference runs in double.
// The cases include a coefficient of 0 and a damping of 1.5, which are both clamped. They also
// include a damping of 0.02, which is under the damping clamp but still gives full drive.
TEST(SidFilter, FollowsTheReferenceOverASignal)
{
    struct Case
    {
        float coefficient, damping;
        bool model6581;
        Outputs outputs;
    };
    const Case cases[] = {
        {0.3f, 0.5f, true, {true, false, false, false}},  {0.3f, 0.5f, false, {true, false, false, false}},
        {0.1f, 0.1f, true, {false, true, false, false}},  {0.6f, 0.9f, false, {false, false, true, false}},
        {0.2f, 0.3f, true, {false, false, false, true}},  {0.05f, 0.02f, true, {true, true, true, true}},
        {0.0f, 1.5f, false, {true, false, true, false}},  {0.95f, 0.72f, true, {true, true, false, false}},
    };
    for (const Case& c : cases)
    {
        // A zeroed state matches the references' zero-initialised members.
        std::array<float, 6> state{};
        ReferenceChannel refL, refR;
        for (int n = 0; n < 500; ++n)
        {
            // Left is a sine with a pulse every 37 samples. Right is a square wave with a period
            // of 50.
            const float l = 0.9f * std::sin(static_cast<float>(n) * 0.05f) + ((n % 37 < 5) ? 0.6f : -0.2f);
            const float r = (n % 50 < 25) ? 0.8f : -0.8f;
            const StereoSample out = run(state, l, r, c.coefficient, c.damping, c.model6581, c.outputs);
            ASSERT_NEAR(out.left, refL.step(l, c.coefficient, c.damping, c.model6581, c.outputs), 2e-4)
                << "sample " << n << " f " << c.coefficient << " d " << c.damping;
            ASSERT_NEAR(out.right, refR.step(r, c.coefficient, c.damping, c.model6581, c.outputs), 2e-4)
                << "sample " << n;
        }
    }
}

// The dry input must come back exactly. The left low and right band states must still move off
// zero after one sample.
TEST(SidFilter, NoOutputPassesTheInputWhileStatesMove)
{
    for (bool model6581 : {false, true})
    {
        std::array<float, 6> state{};
        const StereoSample out = run(state, 0.4f, -0.3f, 0.5f, 0.5f, model6581, {false, false, false, false});
        EXPECT_EQ(out.left, 0.4f);
        EXPECT_EQ(out.right, -0.3f);
        EXPECT_NE(state[SidFilterState::lowLeft], 0.0f);
        EXPECT_NE(state[SidFilterState::bandRight], 0.0f);
    }
}

// Each pair has an out-of-range setting and the setting it should clamp to. Both must give
// identical bits for 20 samples on both chip models.
TEST(SidFilter, CoefficientAndDampingAreClamped)
{
    const Outputs lp{true, false, false, false};
    struct Pair
    {
        float coefficient, damping, sameCoefficient, sameDamping;
    };
    // Damping 1.2 and 1.5 both give drive 0, so only the clamp differs.
    const Pair pairs[] = {{0.0f, 0.8f, 0.0008f, 0.8f}, {0.9f, 0.8f, 0.85f, 0.8f}, {0.3f, 1.5f, 0.3f, 1.2f}};
    for (const Pair& p : pairs)
        for (bool model6581 : {false, true})
        {
            std::array<float, 6> a{}, b{};
            for (int n = 0; n < 20; ++n)
            {
                const StereoSample x = run(a, 0.5f, -0.5f, p.coefficient, p.damping, model6581, lp);
                const StereoSample y = run(b, 0.5f, -0.5f, p.sameCoefficient, p.sameDamping, model6581, lp);
                ASSERT_EQ(x.left, y.left);
                ASSERT_EQ(x.right, y.right);
            }
        }
}

// Shows the gain stage alone. After one sample from zero state, q does not enter low, so only
// drive changes the result. Damping 0.01 clamps to drive 1, the same as 0.12.
TEST(SidFilter, OutputGainFollowsDrive)
{
    // Zero state, input 1, 8580: low = 0.9985 f^2 after one sample.
    const float f = 0.5f;
    struct Case
    {
        float damping;
        double gain;
    };
    const Case cases[] = {{0.72f, 1.0}, {0.42f, 1.0 / 1.2}, {0.12f, 1.0 / 1.4}, {0.01f, 1.0 / 1.4}};
    for (const Case& c : cases)
    {
        std::array<float, 6> state{};
        const StereoSample out = run(state, 1.0f, 1.0f, f, c.damping, false, {true, false, false, false});
        EXPECT_NEAR(out.left, 0.9985 * f * f * c.gain, 1e-6) << "damping " << c.damping;
    }

    // 6581 at full drive: band-pass of one sample is 1.07 g f / 2.35.
    std::array<float, 6> state{};
    // At damping 0.12 drive is 1, so the input is scaled by 1.55 before the clip. The divisor is
    // 1.35 * 1 + 1 = 2.35. The right channel is silent and not checked.
    const StereoSample out = run(state, 1.0f, 0.0f, f, 0.12f, true, {false, true, false, false});
    const double g = std::tanh(1.55 * 1.55) * 0.64;
    EXPECT_NEAR(out.left, 1.07 * g * f / 2.35, 1e-6);
}

TEST(SidFilter, AsymmetricInputClip)
{
    // Drive 0, band-pass, zero state: one sample gives 1.07 g f.
    const float f = 0.5f;
    struct Case
    {
        float input;
        double g;
    };
    const Case cases[] = {{1.0f, std::tanh(1.55) * 0.64}, {-1.0f, std::tanh(-2.35) * 0.82}};
    for (const Case& c : cases)
    {
        std::array<float, 6> state{};
        // At damping 0.72 the drive is 0, so the band-pass output is 1.07 g f with no output
        // division.
        const StereoSample out = run(state, c.input, c.input, f, 0.72f, true, {false, true, false, false});
        EXPECT_NEAR(out.left, 1.07 * c.g * f, 1e-6) << c.input;
        // The saturation state was zero, so after one sample it equals g.
        EXPECT_NEAR(state[SidFilterState::saturationLeft], c.g, 1e-6);
    }
    // Pins the two clip levels as numbers, so a change to either constant shows here.
    EXPECT_NEAR(std::tanh(1.55) * 0.64, 0.585, 1e-3);
    EXPECT_NEAR(std::tanh(-2.35) * 0.82, -0.805, 1e-3);
}

// The outputs do not feed back into the state, so all three states evolve alike. The two-output
// render must equal the sum of the single ones divided by the square root of 2. Damping 0.8 gives
// drive 0, which keeps the drive divisor out of the comparison.
TEST(SidFilter, TwoOutputsAreScaledByRootTwo)
{
    std::array<float, 6> both{}, lowOnly{}, highOnly{};
    for (int n = 0; n < 10; ++n)
    {
        const float x = n % 3 == 0 ? 0.7f : -0.1f;
        const float sum = run(both, x, x, 0.4f, 0.8f, false, {true, false, true, false}).left;
        const float low = run(lowOnly, x, x, 0.4f, 0.8f, false, {true, false, false, false}).left;
        const float high = run(highOnly, x, x, 0.4f, 0.8f, false, {false, false, true, false}).left;
        EXPECT_NEAR(sum, (low + high) / std::sqrt(2.0), 1e-6);
    }
}

// processSidFilter takes its state as a std::array or as a plain float[6]. Both forms must give
// the same outputs and final states.
TEST(SidFilter, PlainArrayStateMatchesStdArray)
{
    std::array<float, 6> a{};
    float b[6] = {};
    for (int n = 0; n < 5; ++n)
    {
        const StereoSample x = processSidFilter(0.5f, -0.2f, 0.3f, 0.4f, a, true, true, false, true, false);
        const StereoSample y = processSidFilter(0.5f, -0.2f, 0.3f, 0.4f, b, true, true, false, true, false);
        ASSERT_EQ(x.left, y.left);
        ASSERT_EQ(x.right, y.right);
    }
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(a[i], b[i]);
}

// With a silent left input and a loud right one, every left state must stay exactly zero on the
// 6581 path.
TEST(SidFilter, ChannelsShareNoState)
{
    std::array<float, 6> state{};
    for (int n = 0; n < 10; ++n)
        run(state, 0.0f, 0.9f, 0.4f, 0.5f, true, {true, false, false, false});
    EXPECT_EQ(state[SidFilterState::lowLeft], 0.0f);
    EXPECT_EQ(state[SidFilterState::bandLeft], 0.0f);
    EXPECT_EQ(state[SidFilterState::saturationLeft], 0.0f);
    EXPECT_NE(state[SidFilterState::lowRight], 0.0f);
}

// A run gives bit for bit what processSidFilter gives sample by sample, for
// both chip models and every set of outputs, with the settings moving from
// sample to sample (clamped ones among them), each held for a few samples on
// its own schedule so that a run also meets one setting moving while the
// other stays, and inputs loud enough to clip; over a long run, an odd
// one and short ones (within and at the edge of the blocks a run is taken
// in). Settings that hold throughout the run (as the chip voices' resting
// modulators give them) take a path of their own, so they are run too; on
// both vector paths.
TEST(SidFilter, RunMatchesSampleBySampleExactly)
{
    // The inputs reach about ±3, well beyond ±1, so the 6581 clip is exercised.
    constexpr int length = 300;
    std::array<float, length> inLeft{}, inRight{}, movingCoefficient{}, movingDamping{};
    for (int i = 0; i < length; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        inLeft[k] = 3.0f * std::sin(0.05f * static_cast<float>(i)) + (i % 7 == 0 ? -2.5f : 0.0f);
        inRight[k] = 2.0f * std::cos(0.031f * static_cast<float>(i));
        movingCoefficient[k] = 0.9f * static_cast<float>((i / 4) % 50) / 50.0f; // 0 .. 0.88, clamped at both ends
        movingDamping[k] = 0.02f + 1.3f * static_cast<float>((i / 3) % 37) / 37.0f; // 0.02 .. 1.3, drive from 1 to 0
    }
    std::array<float, length> heldCoefficient{}, heldDamping{};
    // Constant settings over the whole run take the run's held-settings path.
    heldCoefficient.fill(0.3f);
    heldDamping.fill(0.25f); // driven

    // Held but for one sample: the run must notice it early on and at its end.
    auto heldButOneDamping = heldDamping;
    // Only sample 6 differs, so a run of 5 or fewer samples sees held settings throughout.
    heldButOneDamping[6] = 0.5f;

    // heldButLast changes only the run's last coefficient. For a count of 1 that is its only
    // sample.
    enum Settings { moving, held, heldButOne, heldButLast };
    for (const auto path : {VectorPath::sse2, VectorPath::avx2})
    for (const Settings settings : {moving, held, heldButOne, heldButLast})
    for (const int count : {length, 77, 16, 5, 1})
    for (bool model6581 : {true, false})
        for (int outputs = 0; outputs < 16; ++outputs)
        {
            // The bits of outputs 0 to 15 select low, band, high and notch, so every combination
            // is run.
            const Outputs o{(outputs & 1) != 0, (outputs & 2) != 0, (outputs & 4) != 0, (outputs & 8) != 0};
            auto heldButLastCoefficient = heldCoefficient;
            // Set at count - 1 on a fresh copy for each iteration, so the change lands on the last
            // sample of each run length.
            heldButLastCoefficient[static_cast<std::size_t>(count - 1)] = 0.31f;
            const auto& coefficient = settings == moving       ? movingCoefficient
                                      : settings == heldButLast ? heldButLastCoefficient
                                                            : heldCoefficient;
            const auto& damping = settings == moving ? movingDamping : settings == heldButOne ? heldButOneDamping : heldDamping;
            // A nonzero starting state makes the run start from existing state rather than zero.
            std::array<float, 6> bySampleState{0.1f, -0.2f, 0.3f, 0.05f, 0.7f, -0.4f};
            std::array<float, 6> byRunState = bySampleState;
            std::array<float, length> expectedLeft{}, expectedRight{}, left{}, right{};
            for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k)
            {
                const auto out = run(bySampleState, inLeft[k], inRight[k], coefficient[k], damping[k], model6581, o);
                expectedLeft[k] = out.left;
                expectedRight[k] = out.right;
            }
            {
                // The vector path is chosen only for the run call. The sample-by-sample renders
                // above are made outside this scope.
                const ScopedVectorPath scoped(path);
                processSidFilterRun(inLeft.data(), inRight.data(), coefficient.data(), damping.data(), left.data(),
                                    right.data(), count, byRunState, model6581, o.lp, o.bp, o.hp, o.notch);
            }

            // Compares whole arrays, including the unused tail past count, which both sides leave
            // at zero.
            EXPECT_EQ(std::memcmp(left.data(), expectedLeft.data(), sizeof left), 0)
                << static_cast<int>(path) << " " << settings << " " << count << " " << model6581 << " " << outputs;
            EXPECT_EQ(std::memcmp(right.data(), expectedRight.data(), sizeof right), 0)
                << static_cast<int>(path) << " " << settings << " " << count << " " << model6581 << " " << outputs;
            EXPECT_EQ(std::memcmp(byRunState.data(), bySampleState.data(), sizeof byRunState), 0)
                << static_cast<int>(path) << " " << settings << " " << count << " " << model6581 << " " << outputs;
        }
}
