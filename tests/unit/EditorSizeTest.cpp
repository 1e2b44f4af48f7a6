// The editor sizes the page may ask for: kept within twice the page's layout
// and within the largest display, never negative.
#include "editor/EditorSize.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
struct SizeCase
{
    int width, height;
    juce::Rectangle<int> display;
    int expectedWidth, expectedHeight;
};

class EditorSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P (EditorSizeTest, KeepsTheAskedSizeWithinTheLimits)
{
    const auto& c = GetParam();
    EXPECT_EQ (editorSize::bounded (c.width, c.height, c.display), juce::Rectangle<int> (c.expectedWidth, c.expectedHeight));
}

constexpr auto most = std::numeric_limits<int>::max();
constexpr auto least = std::numeric_limits<int>::min();
const juce::Rectangle<int> noDisplay;
const juce::Rectangle<int> laptop (1280, 800);
const juce::Rectangle<int> secondScreen (1920, 0, 3840, 2160);

INSTANTIATE_TEST_SUITE_P (Sizes, EditorSizeTest, ::testing::Values (
    SizeCase { 1024, 720, laptop, 1024, 720 },        // what the page asks for
    SizeCase { 1024, 520, noDisplay, 1024, 520 },
    SizeCase { 40000, 40000, laptop, 1280, 800 },     // never beyond the display
    SizeCase { 16000, 16000, secondScreen, 2048, 1440 }, // nor beyond twice the layout
    SizeCase { 40000, 40000, noDisplay, 2048, 1440 },
    SizeCase { most, most, noDisplay, 2048, 1440 },
    SizeCase { -5, 600, laptop, 0, 600 },             // as JUCE treats a negative size
    SizeCase { least, least, laptop, 0, 0 },
    SizeCase { 1024, 900, laptop, 1024, 800 }));
} // namespace
