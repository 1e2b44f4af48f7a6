/*
 * Computes SipHash-1-3 of a byte range under a 128-bit key that is drawn once per process.
 * SipState holds the four 64-bit lanes, and take mixes in one word with a single round. keyedHash
 * feeds the input as 8-byte words, then a final word holding the tail and the length, then
 * finishes with three rounds.
 */
#include "presets/KeyedHash.h"

#include <chrono>
#include <cstring>
#include <random>

namespace
{
constexpr std::uint64_t rotated (std::uint64_t x, int bits) noexcept
{
    return (x << bits) | (x >> (64 - bits));
}

struct SipState
{
    std::uint64_t v0, v1, v2, v3;

    void round() noexcept
    {
        v0 += v1, v1 = rotated (v1, 13), v1 ^= v0, v0 = rotated (v0, 32);
        v2 += v3, v3 = rotated (v3, 16), v3 ^= v2;
        v0 += v3, v3 = rotated (v3, 21), v3 ^= v0;
        v2 += v1, v1 = rotated (v1, 17), v1 ^= v2, v2 = rotated (v2, 32);
    }

    void take (std::uint64_t word) noexcept
    {
        v3 ^= word;
        round();
        v0 ^= word;
    }
};

HashKey drawnKey()
{
    HashKey key;
    try
    {
        std::random_device device;
        // Each half is made from two draws, since random_device yields unsigned int values.
        key.first = (static_cast<std::uint64_t> (device()) << 32) ^ device();
        key.second = (static_cast<std::uint64_t> (device()) << 32) ^ device();
    }
    catch (...)
    {
        // No random source: the clock and an address still differ between
        // runs, which is all that is left to hide the key with.
        const auto ticks = static_cast<std::uint64_t> (std::chrono::steady_clock::now().time_since_epoch().count());
        key.first = ticks * 0x9E3779B97F4A7C15u;
        key.second = rotated (ticks, 29) ^ reinterpret_cast<std::uintptr_t> (&key);
    }
    return key;
}
} // namespace

const HashKey& processHashKey()
{
    // A function-local static is initialised once, safely across threads, on the first call.
    static const HashKey key = drawnKey();
    return key;
}

std::uint64_t keyedHash (const HashKey& key, const void* bytes, size_t length) noexcept
{
    SipState s { key.first ^ 0x736f6d6570736575u, key.second ^ 0x646f72616e646f6du, key.first ^ 0x6c7967656e657261u,
                 key.second ^ 0x7465646279746573u };

    const auto* text = static_cast<const unsigned char*> (bytes);
    size_t at = 0;
    for (; at + 8 <= length; at += 8)
    {
        std::uint64_t word;
        std::memcpy (&word, text + at, 8);
        s.take (word);
    }

    // The length's low byte goes in the top byte, with the tail bytes below it. For length 11, the
    // loop takes one word and this word holds bytes 8 to 10 plus 11 << 56. For length 8, it holds
    // only 8 << 56.
    auto last = static_cast<std::uint64_t> (length) << 56;
    for (size_t i = 0; at + i < length; ++i)
        last |= static_cast<std::uint64_t> (text[at + i]) << (8 * i);
    s.take (last);

    // Finalisation marks v2, then runs the three rounds of SipHash-1-3.
    s.v2 ^= 0xFF;
    s.round(), s.round(), s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}
