// Pulse width (0..1 parameter plus modulation) to the 12-bit comparator
// value of the oscillators.
#pragma once

// width 0..1; pwmSine -1..1; pwmDepth: modulation depth (|depth| <= 1e-6
// means none). The modulated width is limited to 0..1 (chip model) or
// 0.05..0.95 (layered model, which keeps the pulse audible). An unmodulated
// width is used as it stands. Returns roundf(width * 4095) within 0..4095.
int pulseWidthTo12Bit(float width, float pwmSine, float pwmDepth, bool sidModel);
