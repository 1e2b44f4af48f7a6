// Per-voice state-variable filter of the layered voice model: one tick in
// one mode.
#pragma once

// Filter modes; any other value plays as lowPass.
namespace FilterMode
{
constexpr int lowPass = 0;
constexpr int bandPass = 1;
constexpr int highPass = 2;
constexpr int notch = 3;
} // namespace FilterMode

// One tick. coefficient and damping come from makeCutoffCoefficients; low and
// band are one channel's state (in/out), kept within -32..32. With saturate
// (the older chip) the states pass a soft clip, otherwise they leak by
// 0.15 % per tick. Returns the selected output.
float processStateVariableFilter(float x, float coefficient, float damping, float& low, float& band, int mode,
                                 bool saturate);
