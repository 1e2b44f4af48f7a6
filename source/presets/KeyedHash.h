// A hash of outside bytes under a secret key, so that no document can aim
// its names or values at one place of a table: without the key, which of
// them fall together cannot be told from the bytes.
#pragma once

#include <cstddef>
#include <cstdint>

struct HashKey
{
    std::uint64_t first = 0, second = 0;
};

// Drawn once per process from the system's random source.
const HashKey& processHashKey();

// SipHash-1-3 of the bytes under the key.
std::uint64_t keyedHash (const HashKey& key, const void* bytes, size_t length) noexcept;
