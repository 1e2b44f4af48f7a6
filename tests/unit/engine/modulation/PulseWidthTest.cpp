// Pulse width to the 12-bit comparator value.
#include <gtest/gtest.h>

#include "engine/modulation/PulseWidth.h"

TEST(PulseWidth, To12Bit)
{
    struct Case
    {
        float width, sine, depth;
        bool sidModel;
        int expected;
    };
    const Case cases[] = {
        {0.5f, 0.0f, 0.0f, true, 2048},    // roundf(2047.5) rounds the half up
        {0.01f, 0.0f, 0.0f, true, 41},
        {0.05f, 0.0f, 0.0f, false, 205},
        {0.0f, 0.0f, 0.0f, true, 0},
        {1.0f, 0.0f, 0.0f, true, 4095},
        {0.5f, 1.0f, 1.0f, true, 4095},    // full PWM sweeps the whole range
        {0.5f, -1.0f, 1.0f, true, 0},
        {0.5f, 1.0f, 1.0f, false, 3890},   // layered model keeps 0.05..0.95
        {0.5f, -1.0f, 1.0f, false, 205},
        {0.5f, 0.5f, 0.4f, true, 2457},    // 0.6 * 4095 = 2457
        {0.5f, 1.0f, 1e-7f, true, 2048},   // depth below 1e-6 is no modulation
        {0.5f, -1.0f, -0.5f, true, 3071},  // negative depth inverts: 0.75 * 4095
        {0.01f, 0.0f, 0.0f, false, 41},    // unmodulated width is used as it stands
        {1.5f, 0.0f, 0.0f, true, 4095},
        {-0.5f, 0.0f, 0.0f, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pulseWidthTo12Bit(c.width, c.sine, c.depth, c.sidModel), c.expected)
            << c.width << " sine " << c.sine << " depth " << c.depth << (c.sidModel ? " SID" : " Layer");
}
