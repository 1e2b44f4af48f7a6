// Chip oscillator: phase accumulators, hard sync, noise clocking and output,
// thinning and waveform combination.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/SidOscillator.h"

namespace
{
// Reference noise clock written straight from the register's rule.
std::uint32_t referenceChipClock(std::uint32_t r, int times)
{
    // A register whose low 23 bits are all zero is reseeded to all ones before clocking, and again
    // after any step that lands on zero.
    if ((r & 0x7FFFFF) == 0)
        r = 0x7FFFFF;
    for (int i = 0; i < times; ++i)
    {
        const std::uint32_t bit = ((r >> 22) & 1) ^ ((r >> 17) & 1);
        // Shifts left, feeds in bit 22 XOR bit 17 and keeps 23 bits: 0x7FFFFF has both bits set,
        // so a 0 goes in, giving 0x7FFFFE.
        r = ((r << 1) | bit) & 0x7FFFFF;
        if (r == 0)
            r = 0x7FFFFF;
    }
    return r;
}

// Rising edges of bit 19 in (from, from + distance], counted arithmetically.
int risingEdgesOfBit19(std::int64_t from, std::int64_t distance)
{
    // Counts on an unwrapped line, where bit 19 rises at 0x80000 and every 0x100000 after; from
    // 0x7FFFF with distance 1, edgesUpTo gives 1 − 0 = 1 edge.
    auto edgesUpTo = [](std::int64_t v) {
        // Number of edge positions 0x80000 + k * 0x100000 that are <= v.
        const std::int64_t shifted = v - 0x80000;
        return shifted < 0 ? 0 : shifted / 0x100000 + 1;
    };
    // from + distance may go past 0xFFFFFF, and the count stays right: from 0xF00000 with distance
    // 0x200000 gives 17 − 15 = 2.
    return static_cast<int>(edgesUpTo(from + distance) - edgesUpTo(from));
}

// Plain 12-bit linear mapping, 0 to −1 and 0xFFF to 1.
float linearDac(std::uint32_t v)
{
    return static_cast<float>(v) / 4095.0f * 2.0f - 1.0f;
}

// A second copy of the older chip's weighted curve, used to build expected waveform values.
double nonLinearDac(std::uint32_t v)
{
    const double factors[12] = {1.42, 1.35, 1.28, 1.21, 1.14, 1.07, 1, 1, 0.97, 0.97, 0.97, 0.97};
    double set = 0.0, all = 0.0;
    for (int k = 0; k < 12; ++k)
    {
        const double w = (1 << k) * factors[k];
        all += w;
        if ((v >> k) & 1)
            set += w;
    }
    const double x = set / all;
    return (x + x * 0.035 * (1.0 - x)) * 2.0 - 1.0;
}
} // namespace

TEST(SidOscillator, PhaseIncrementPerSampleRate)
{
    struct Case
    {
        double sampleRate;
        float frequency;
        std::int64_t increment;
    };
    // Increments are 2^24 / rate × Hz, truncated: 16777216 / 44100 × 440 ≈ 167391.7 gives 167391,
    // and 1000 Hz at 48000 gives 349525.33, so 349525.
    const Case cases[] = {
        {44100.0, 440.0f, 167391}, {48000.0, 440.0f, 153791}, {96000.0, 440.0f, 76895},
        {44100.0, 1000.0f, 380435}, {48000.0, 1000.0f, 349525}, {96000.0, 1000.0f, 174762},
        {44100.0, 0.0f, 0},
    };
    for (const Case& c : cases)
    {
        const float scale = accumulatorScale(c.sampleRate);
        // The scale is a float, hence the 1e-4 tolerance.
        EXPECT_NEAR(scale, 16777216.0 / c.sampleRate, 1e-4) << c.sampleRate;
        EXPECT_EQ(phaseIncrement(scale, c.frequency), c.increment) << c.sampleRate << " Hz " << c.frequency;
    }
}

TEST(SidOscillator, AccumulatorWrapsAt24Bits)
{
    // 0 + 0xFFFFFF stays inside 24 bits, while 0xFFFFF0 + 0x20 = 0x1000010 keeps 0x10 and reports
    // a wrap.
    const AccumulatorStep inside = advanceAccumulator(0x000000, 0xFFFFFF);
    EXPECT_EQ(inside.next, 0xFFFFFFu);
    EXPECT_FALSE(inside.wrapped);

    const AccumulatorStep wrap = advanceAccumulator(0xFFFFF0, 0x20);
    EXPECT_EQ(wrap.next, 0x10u);
    EXPECT_TRUE(wrap.wrapped);

    // Landing exactly on 2^24 counts as a wrap and leaves 0.
    const AccumulatorStep exact = advanceAccumulator(0xFFFFFF, 1);
    EXPECT_EQ(exact.next, 0u);
    EXPECT_TRUE(exact.wrapped);
}

TEST(SidOscillator, HardSyncRestartsTheNextOscillatorInTheRing)
{
    struct Case
    {
        std::array<bool, 3> wrapped;
        std::array<bool, 3> restarted;
    };
    // Each wrapping oscillator restarts the next one in the ring, the third restarting the first;
    // all three wrapping restarts all three.
    const Case cases[] = {
        {{true, false, false}, {false, true, false}},
        {{false, true, false}, {false, false, true}},
        {{false, false, true}, {true, false, false}},
        {{true, true, true}, {true, true, true}},
        {{false, false, false}, {false, false, false}},
    };
    for (const Case& c : cases)
    {
        // Nonzero phases, so a restart to 0 can be told apart from no change.
        std::array<std::uint32_t, 3> phases = {0x111111, 0x222222, 0x333333};
        const std::array<std::uint32_t, 3> before = phases;
        applyHardSync(phases, c.wrapped);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(phases[i], c.restarted[i] ? 0u : before[i]) << "oscillator " << i + 1;
    }

    // Each oscillator's ring source is the one before it in the ring, so the first takes from the
    // third.
    EXPECT_EQ(ringSourceOscillator(0), 2);
    EXPECT_EQ(ringSourceOscillator(1), 0);
    EXPECT_EQ(ringSourceOscillator(2), 1);
}

TEST(SidOscillator, SyncedOscillatorRestartsWheneverItsSourceWraps)
{
    // Oscillator 1 at 1000 Hz drives oscillator 2 at 300 Hz.
    const float scale = accumulatorScale(44100.0);
    // 1000 Hz gives 380435 per sample and 300 Hz gives 114130, a period of about 147 samples for
    // oscillator 2, while oscillator 1 restarts it about every 44 samples.
    const std::array<std::int64_t, 3> inc = {phaseIncrement(scale, 1000.0f), phaseIncrement(scale, 300.0f),
                                             phaseIncrement(scale, 10.0f)};
    std::array<std::uint32_t, 3> phases = {0, 0, 0};
    int wraps = 0;
    for (int n = 0; n < 4410; ++n)
    {
        std::array<bool, 3> wrapped{};
        for (std::size_t i = 0; i < 3; ++i)
        {
            const AccumulatorStep step = advanceAccumulator(phases[i], inc[i]);
            phases[i] = step.next;
            wrapped[i] = step.wrapped;
        }
        applyHardSync(phases, wrapped);
        if (wrapped[0])
        {
            ++wraps;
            ASSERT_EQ(phases[1], 0u) << "sample " << n;
        }
        // Oscillator 2 never gets far enough to wrap on its own.
        ASSERT_FALSE(wrapped[1]);
    }
    // 380435 × 4410 = 1677718350, and shifting right by 24 gives 99.
    EXPECT_EQ(wraps, static_cast<int>((inc[0] * 4410) >> 24)); // truncated increments: 99, not 100
}

TEST(SidOscillator, NoiseClockCountsRisingEdgesOfBit19)
{
    struct Case
    {
        std::uint32_t from;
        std::uint32_t to;
        int clocks;
    };
    const Case cases[] = {
        {0x07FFFF, 0x080000, 1},  // an edge exactly on the new value counts
        {0x080000, 0x080001, 0},  // one on the old value does not
        {0x000000, 0xFFFFFF, 16}, // the longest distance
        {0x07FFFF, 0x07FFFF, 0},  // no movement
        {0xF00000, 0x100000, 2},  // across the 24-bit wrap
        {0xF80001, 0x080000, 1},  // across the wrap, ending on an edge
        {0x17FFFF, 0x280000, 2},
    };
    for (const Case& c : cases)
    {
        // The distance is taken modulo 2^24, so a move past the wrap counts as a short forward
        // step.
        const std::uint32_t distance = (c.to - c.from) & 0xFFFFFF;
        const int expectedClocks = risingEdgesOfBit19(c.from, distance);
        // The arithmetic count is first checked against the row, and then the register is checked
        // against the reference stepped that many times.
        ASSERT_EQ(expectedClocks, c.clocks) << std::hex << c.from;
        std::uint32_t r = 0x5A5A5A;
        // clockNoiseLfsr both updates the register in place and returns it.
        const std::uint32_t result = clockNoiseLfsr(r, c.from, c.to);
        EXPECT_EQ(result, r);
        EXPECT_EQ(r, referenceChipClock(0x5A5A5A, expectedClocks)) << std::hex << c.from << " -> " << c.to;
    }

    // A sweep of pseudo-random steps against the arithmetic edge count.
    std::uint32_t seed = 12345;
    for (int i = 0; i < 2000; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const std::uint32_t from = seed & 0xFFFFFF;
        seed = seed * 1664525u + 1013904223u;
        // Odd iterations keep the distance under 20 bits, so steps with no edge or one edge come
        // up often, while even iterations reach the full 24-bit range.
        const std::uint32_t distance = (seed >> 8) & ((i % 2) ? 0xFFFFF : 0xFFFFFF);
        std::uint32_t r = 0x123456;
        clockNoiseLfsr(r, from, (from + distance) & 0xFFFFFF);
        ASSERT_EQ(r, referenceChipClock(0x123456, risingEdgesOfBit19(from, distance)))
            << std::hex << from << " + " << distance;
    }
}

TEST(SidOscillator, NoiseClockRegisterRules)
{
    std::uint32_t zero = 0;
    // No edge lies between 0x80000 and 0x80001, yet the zero register is still reseeded to all
    // ones.
    clockNoiseLfsr(zero, 0x080000, 0x080001);
    EXPECT_EQ(zero, 0x7FFFFFu) << "a zero register is reseeded even without a clock";

    std::uint32_t full = 0x7FFFFF;
    clockNoiseLfsr(full, 0x07FFFF, 0x080000);
    EXPECT_EQ(full, 0x7FFFFEu) << "bit 22 XOR bit 17 = 0 shifted in";
}

TEST(SidOscillator, NoiseOutputTapsEightRegisterBits)
{
    struct Case
    {
        std::uint32_t reg;
        std::uint32_t out;
    };
    // Output bits 11 to 4 come from register bits 22, 20, 16, 13, 11, 7, 4 and 2, and the low four
    // bits stay zero; clearing just those eight bits with 0x512894 gives 0 although every other
    // bit is set.
    const Case cases[] = {
        {0x7FFFFF, 0xFF0}, {1u << 22, 0x800}, {1u << 20, 0x400}, {1u << 16, 0x200}, {1u << 13, 0x100},
        {1u << 11, 0x080}, {1u << 7, 0x040},  {1u << 4, 0x020},  {1u << 2, 0x010},  {0x7FFFFF ^ 0x512894, 0x000},
        {0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(noiseOutput12(c.reg), c.out) << std::hex << c.reg;
}

TEST(SidOscillator, CombinedWaveformThinning)
{
    struct Case
    {
        std::uint32_t v;
        int count;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {0x003, 2, 0x000}, // 2 bits < 3: only bits 11 and 10 survive
        {0xC01, 2, 0xC00}, // 3 bits: isolated bit 0 erodes
        {0x805, 3, 0x800}, // 3 bits < 5 with three waveforms
        {0x0F0, 3, 0x000}, // 4 bits < 5
        {0x155, 2, 0x100}, // 5 isolated bits: 0..7 erode, bit 8 is out of reach
        {0x155, 3, 0x100},
        {0x181, 2, 0x180}, // bit 7 keeps its upper neighbour
        {0x0C3, 2, 0x0C3}, // 4 bits, all paired
        {0x03F, 2, 0x03F}, // 6 bits: unchanged
        {0x7FE, 3, 0x7FE},
        {0x000, 2, 0x000},
        {0x003, 1, 0x003}, // a single waveform is never thinned
    };
    // The second argument is the number of waveforms combined; the rows pin the exact bits that
    // are left.
    for (const Case& c : cases)
        EXPECT_EQ(thinCombinedWaveform(c.v, c.count), c.expected) << std::hex << c.v << " x" << c.count;
}

TEST(SidOscillator, RenderedWaveforms)
{
    struct Case
    {
        const char* name;
        std::uint32_t accumulator;
        int pulseWidth;
        bool pulse, saw, triangle;
        bool ring, ringMsb;
        bool model6581;
        double expected;
    };
    // Output is the converter value times 0.5; triangle uses the top 12 bits shifted left once and
    // inverted when the fold bit is set, so 0x900 folds to 0xDFE; with ring on, that fold bit is
    // ringMsb instead of the oscillator's own top bit.
    const Case cases[] = {
        {"pulse below width 8580", 0x7FFFFF, 2048, true, false, false, false, false, false, -0.5},
        {"pulse at width 8580", 0x800000, 2048, true, false, false, false, false, false, 0.5},
        {"pulse below width 6581", 0x7FFFFF, 2048, true, false, false, false, false, true, -0.5},
        {"pulse at width 6581", 0x800000, 2048, true, false, false, false, false, true, 0.5},
        {"saw bottom 8580", 0x000000, 0, false, true, false, false, false, false, -0.5},
        {"saw top 8580", 0xFFFFFF, 0, false, true, false, false, false, false, 0.5},
        {"saw mid 6581", 0x7FF000, 0, false, true, false, false, false, true, nonLinearDac(0x7FF) * 0.5},
        {"triangle rising 8580", 0x100000, 0, false, false, true, false, false, false, linearDac(0x200) * 0.5},
        {"triangle falling 8580", 0x900000, 0, false, false, true, false, false, false, linearDac(0xDFE) * 0.5},
        {"triangle folds on ring source", 0x100000, 0, false, false, true, true, true, false, linearDac(0xDFE) * 0.5},
        {"ring source ignores own msb", 0x900000, 0, false, false, true, true, false, false, linearDac(0x200) * 0.5},
        {"saw and triangle 6581 not thinned", 0x7FF000, 0, false, true, true, false, false, true,
         nonLinearDac(0x7FE) * 0.5},
        {"pulse and saw 6581 thinned away", 0x003000, 0, true, true, false, false, false, true, -0.5},
        {"pulse and saw 8580 not thinned", 0x003000, 0, true, true, false, false, false, false, linearDac(0x003) * 0.5},
        {"no waveform", 0x123456, 0, false, false, false, false, false, true, 0.0},
    };
    for (const Case& c : cases)
    {
        // Starting from all ones with the flag set shows that rendering with noise off leaves the
        // register alone and clears the flag.
        std::uint32_t reg = 0x7FFFFF;
        bool mixed = true;
        const float out = renderSidOscillator(c.accumulator, c.pulseWidth, reg, mixed, c.pulse, c.saw, c.triangle,
                                              false, c.ringMsb, c.ring, c.model6581);
        EXPECT_NEAR(out, c.expected, 2e-6) << c.name;
        EXPECT_FALSE(mixed) << c.name << ": noise off clears the mixed flag";
        EXPECT_EQ(reg, 0x7FFFFFu) << c.name;
    }
}

TEST(SidOscillator, NoiseAloneAndCombined)
{
    // Noise alone reads the register and leaves the flag as it is.
    for (bool model6581 : {false, true})
    {
        std::uint32_t reg = 0x7FFFFF;
        bool mixed = false;
        const float out = renderSidOscillator(0, 0, reg, mixed, false, false, false, true, false, false, model6581);
        // Noise from an all-ones register taps 0xFF0, which is 4080 / 4095 on the linear model.
        const double expected = model6581 ? nonLinearDac(0xFF0) * 0.5 : (4080.0 / 4095.0 * 2.0 - 1.0) * 0.5;
        EXPECT_NEAR(out, expected, 2e-6);
        EXPECT_NEAR(out, model6581 ? 0.4954 : 0.4963, 1e-4);
        EXPECT_FALSE(mixed);
        EXPECT_EQ(reg, 0x7FFFFFu);
    }

    // Combined with the saw under 8580: silent; the register is mixed once.
    std::uint32_t reg = 0x7FFFFF;
    bool mixed = false;
    EXPECT_EQ(renderSidOscillator(0xFFF000, 0, reg, mixed, false, true, false, true, false, false, false), 0.0f);
    // The first combined render XORs the register with 0x155555 and sets the flag.
    EXPECT_EQ(reg, 0x7FFFFFu ^ 0x155555u);
    EXPECT_TRUE(mixed);
    EXPECT_EQ(renderSidOscillator(0xFFF000, 0, reg, mixed, false, true, false, true, false, false, false), 0.0f);
    EXPECT_EQ(reg, 0x7FFFFFu ^ 0x155555u) << "mixed only once while noise stays on";
    // Rendering once with noise off clears the flag, so the next combined render would mix the
    // register again.
    renderSidOscillator(0xFFF000, 0, reg, mixed, false, true, false, false, false, false, false);
    EXPECT_FALSE(mixed) << "switching noise off re-arms the mix";

    // Combined under 6581: the noise value masked by the saw, at 0.35.
    reg = 0x7FFFFF;
    mixed = false;
    const float out = renderSidOscillator(0xF0F000, 0, reg, mixed, false, true, false, true, false, false, true);
    // This mixed register is what the 6581 render below reads.
    const std::uint32_t mixedReg = 0x7FFFFF ^ 0x155555; // 0x6AAAAA
    std::uint32_t noise = 0;
    // The same eight register bits that the noise output rows tap.
    const int taps[8] = {22, 20, 16, 13, 11, 7, 4, 2};
    for (int i = 0; i < 8; ++i)
        noise |= ((mixedReg >> taps[i]) & 1u) << (11 - i);
    // The tapped noise is ANDed with the saw's 0xF0F and scaled by 0.35 rather than 0.5.
    EXPECT_NEAR(out, nonLinearDac(noise & 0xF0F) * 0.35, 2e-6);
}
