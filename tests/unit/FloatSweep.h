// Sweeps over float bit patterns for the tests that compare a function with
// the C library's for every float it takes.
#pragma once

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
