// How large the page may make the editor.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace editorSize
{
// Room for the page's layout (1024 wide, 520 to 720 high) twice over. The
// editor has no use for more, and the software renderer backs the whole
// window with one image: 40000 by 40000 pixels would be 6.4 GB.
constexpr int largestWidth = 2048;
constexpr int largestHeight = 1440;

// The size asked for, each side kept between 0 and the largest above, and
// within the display area when one is given (not empty).
juce::Rectangle<int> bounded (int width, int height, juce::Rectangle<int> displayArea) noexcept;

// The whole area of the largest display (by area); empty without a display.
juce::Rectangle<int> largestDisplayArea();
} // namespace editorSize
