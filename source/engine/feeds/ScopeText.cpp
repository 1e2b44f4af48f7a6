/*
 * Encodes oscilloscope samples as two alphabet characters each and decodes one pair back. Each
 * value becomes a step from 0 to 4094 centred on 2047, and that step is split into a high and a
 * low six-bit digit.
 */
#include "engine/feeds/ScopeText.h"

#include <cmath>

namespace
{
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr int middleStep = 2047; // 0.0; steps 0 and 4094 are -2 and 2
constexpr float largest = 2.0f;

int digitOf (char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    return c == '-' ? 62 : 63;
}
} // namespace

juce::String encodeScopeSamples (const float* samples, int count)
{
    juce::MemoryOutputStream text (static_cast<size_t> (2 * std::max (count, 0) + 1));
    for (int i = 0; i < count; ++i)
    {
        const auto v = std::isfinite (samples[i]) ? juce::jlimit (-largest, largest, samples[i]) : 0.0f;
        // Example: 1.0 gives 2047 + lround (1023.5) = 3071, which is written as digits 47 and 63;
        // read back, it decodes to about 1.0005.
        const auto step = middleStep + static_cast<int> (std::lround (v / largest * middleStep));
        text.writeByte (alphabet[step >> 6]);
        text.writeByte (alphabet[step & 63]);
    }
    return text.toString();
}

float decodeScopeSample (char high, char low)
{
    // Any character outside the alphabet reads as digit 63.
    const auto step = digitOf (high) * 64 + digitOf (low);
    return static_cast<float> (step - middleStep) / middleStep * largest;
}
