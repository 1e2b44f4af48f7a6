// How large the page may make the editor.
#include "editor/EditorSize.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace editorSize
{
juce::Rectangle<int> bounded (int width, int height, juce::Rectangle<int> displayArea) noexcept
{
    // Each side is clamped to between 0 and the smaller of the fixed largest and the display's
    // side. For example, 3000 × 900 on a 1920 × 1080 display gives 1920 × 900, and a negative
    // width becomes 0.
    auto widest = largestWidth;
    auto tallest = largestHeight;

    if (! displayArea.isEmpty())
    {
        widest = std::min (widest, displayArea.getWidth());
        tallest = std::min (tallest, displayArea.getHeight());
    }

    return { juce::jlimit (0, widest, width), juce::jlimit (0, tallest, height) };
}

juce::Rectangle<int> largestDisplayArea()
{
    juce::Rectangle<int> largest;

    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
    {
        const auto area = display.totalArea;
        // Areas are compared in 64 bits so that large displays cannot overflow int. On a tie the
        // first display found is kept.
        if ((juce::int64) area.getWidth() * area.getHeight() > (juce::int64) largest.getWidth() * largest.getHeight())
            largest = area;
    }

    return largest;
}
} // namespace editorSize
