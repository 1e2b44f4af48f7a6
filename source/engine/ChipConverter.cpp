// Converter curves of the two chip revisions, computed and tabulated.
#include "engine/ChipConverter.h"

namespace
{
// The low six bits are progressively heavier than binary, bits 6 and 7 are
// exact and the top four bits are 3 % light, as in the older chip's ladder.
constexpr float bitWeight(int k)
{
    // The factor is formed in double and the product rounded to float once.
    const double power = static_cast<double>(1u << k);
    if (k <= 5)
        return static_cast<float>(power * ((6 - k) * 0.07 + 1.0));
    if (k <= 7)
        return static_cast<float>(power);
    return static_cast<float>(power * 0.97);
}

constexpr float totalWeight()
{
    float sum = 0.0f;
    for (int k = 0; k < 12; ++k)
        sum += bitWeight(k);
    return sum;
}

constexpr float convert(std::uint32_t value12, bool nonLinear)
{
    const std::uint32_t v = value12 & 0xFFFu;
    if (!nonLinear)
        return (static_cast<float>(v) / 4095.0f) * 2.0f - 1.0f;

    float weighted = 0.0f;
    for (int k = 0; k < 12; ++k)
        if ((v >> k) & 1u)
            weighted += bitWeight(k);
    const float x = weighted / totalWeight();
    return (x + (x * 0.035f) * (1.0f - x)) * 2.0f - 1.0f;
}

constexpr std::array<float, 4096> buildTable(bool nonLinear)
{
    std::array<float, 4096> table{};
    for (std::uint32_t v = 0; v < 4096; ++v)
        table[v] = convert(v, nonLinear);
    return table;
}

} // namespace

constexpr std::array<float, 4096> sidDacLinearTable = buildTable(false);
constexpr std::array<float, 4096> sidDacNonLinearTable = buildTable(true);

float computeSidDacOutput(std::uint32_t value12, bool nonLinear)
{
    return convert(value12, nonLinear);
}

float sidDacBitWeight(int bit)
{
    return (bit >= 0 && bit < 12) ? bitWeight(bit) : 0.0f;
}
