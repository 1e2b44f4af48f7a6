// Oscilloscope samples as short text for the editor's page: two characters of
// the URL-safe base64 alphabet a sample, 4095 steps over -2..2 (a step is
// about a thousandth), so that a frame of samples crosses the web view's
// processes as a few kilobytes of plain text rather than a list of numbers.
#pragma once

#include <juce_core/juce_core.h>

// Samples beyond -2..2 are clamped, non-finite ones become 0.
juce::String encodeScopeSamples (const float* samples, int count);

// The value a sample is read back as (the page's decoding does the same).
float decodeScopeSample (char high, char low);
