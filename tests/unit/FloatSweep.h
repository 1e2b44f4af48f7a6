// Sweeps over float bit patterns for the tests that compare a function with
// the C library's for every float it takes.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <thread>
#include <vector>

// Mismatches seen by several threads, and the first value of one.
struct FloatMismatches
{
    std::atomic<std::uint64_t> count { 0 };
    std::atomic<std::uint32_t> firstBits { 0 };

    void compare (float in, float out, float expected)
    {
        if (std::bit_cast<std::uint32_t> (out) != std::bit_cast<std::uint32_t> (expected) && count++ == 0)
            firstBits = std::bit_cast<std::uint32_t> (in);
    }

    float first() const { return std::bit_cast<float> (firstBits.load()); }
};

// Calls check (from, to) over the bit patterns below limitBits in four
// threads: one takes those below exhaustiveFrom, three share the rest
// (their bounds even, for checks that take two patterns a step).
template <typename Check>
void sweepFloatBitsInThreads (Check check, std::uint32_t exhaustiveFrom, std::uint32_t limitBits)
{
    constexpr std::uint32_t sharing = 3;
    const std::uint32_t share = (limitBits - exhaustiveFrom) / sharing / 2 * 2;
    std::vector<std::thread> workers;
    workers.emplace_back (check, 0u, exhaustiveFrom);
    for (std::uint32_t k = 0; k < sharing; ++k)
        workers.emplace_back (check, exhaustiveFrom + k * share,
                              k + 1 == sharing ? limitBits : exhaustiveFrom + (k + 1) * share);
    for (auto& worker : workers)
        worker.join();
}

// Compares run (in, out, count) with library (x), bit for bit, for every
// float of either sign below limitBits in magnitude: each from
// exhaustiveFrom on, every 61st below it; runs of 256 values.
template <typename Run, typename Library>
void compareRunWithLibrary (Run run, Library library, std::uint32_t exhaustiveFrom, std::uint32_t limitBits,
                            FloatMismatches& mismatches)
{
    const auto check = [&] (std::uint32_t from, std::uint32_t to) {
        constexpr int group = 256;
        float in[group], out[group];
        for (std::uint32_t bits = from; bits < to;)
        {
            for (int i = 0; i < group; i += 2)
            {
                in[i] = std::bit_cast<float> (std::min (bits, limitBits - 1));
                in[i + 1] = -in[i];
                bits += bits < exhaustiveFrom ? 61 : 1;
            }
            run (in, out, group);
            for (int i = 0; i < group; ++i)
                mismatches.compare (in[i], out[i], library (in[i]));
        }
    };
    sweepFloatBitsInThreads (check, exhaustiveFrom, limitBits);
}
