// The virtual X display as a user meets it: screenshots read back as images,
// and real pointer input through the XTest extension (xdotool), which reaches
// the web view's own process the way a mouse does.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace virtual_display
{
// Runs a program to its end while `pump` keeps this process's message loop
// turning; returns whether it started and exited with 0.
inline bool runToEnd (const juce::StringArray& command, const std::function<void()>& pump, int timeoutMs = 20000)
{
    juce::ChildProcess child;
    if (! child.start (command, 0))
        return false;

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (child.isRunning())
    {
        if (juce::Time::getMillisecondCounter() > end)
        {
            child.kill();
            return false;
        }
        pump();
    }
    return child.getExitCode() == 0;
}

// Saves the top left `area` of the screen as a PNG and returns it as an image
// (null when the capture failed).
inline juce::Image capture (const juce::File& png, juce::Rectangle<int> area, const std::function<void()>& pump)
{
    png.deleteFile();
    const auto geometry = juce::String (area.getWidth()) + "x" + juce::String (area.getHeight())
                        + "+" + juce::String (area.getX()) + "+" + juce::String (area.getY());
    if (! runToEnd ({ "import", "-window", "root", "-crop", geometry, png.getFullPathName() }, pump))
        return {};
    return juce::ImageFileFormat::loadFrom (png);
}

// A press of the left button at `from`, a move in `steps` even steps to `to`
// and a release there, paced so the web view sees every move.
inline bool drag (juce::Point<int> from, juce::Point<int> to, int steps, const std::function<void()>& pump)
{
    juce::StringArray command { "xdotool", "mousemove", "--sync", juce::String (from.x), juce::String (from.y),
                                "sleep", "0.1", "mousedown", "1", "sleep", "0.1" };
    for (int i = 1; i <= steps; ++i)
    {
        const auto p = from + ((to - from) * i) / steps;
        command.addArray ({ "mousemove", "--sync", juce::String (p.x), juce::String (p.y), "sleep", "0.05" });
    }
    command.addArray ({ "sleep", "0.1", "mouseup", "1" });
    return runToEnd (command, pump);
}

// Runs xdotool with `arguments` (moves, presses and releases of the pointer's
// buttons, pauses), which act on the display as a mouse does.
inline bool xdotool (const juce::StringArray& arguments, const std::function<void()>& pump)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    return runToEnd (command, pump);
}

// Moves the pointer to `p` and waits until the display has it there.
inline bool movePointer (juce::Point<int> p, const std::function<void()>& pump)
{
    return xdotool ({ "mousemove", "--sync", juce::String (p.x), juce::String (p.y), "sleep", "0.05" }, pump);
}

// Presses and releases a key `times` times, as a keyboard does.
inline bool pressKey (const juce::String& key, int times, const std::function<void()>& pump)
{
    return runToEnd ({ "xdotool", "key", "--delay", "30", "--repeat", juce::String (times), key }, pump);
}

// Relative luminance of a pixel, 0 (black) to 1 (white).
inline double luminance (juce::Colour c)
{
    const auto linear = [] (juce::uint8 v)
    {
        const auto s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

// Contrast ratio of two colours as the web's accessibility guidelines define it (1 to 21).
inline double contrast (juce::Colour a, juce::Colour b)
{
    const auto la = luminance (a), lb = luminance (b);
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

// Largest per-channel difference of two colours (0 to 255).
inline int distance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}
// The most frequent colour of `area`: the background of a box with some text in it.
inline juce::Colour dominantColour (const juce::Image& image, juce::Rectangle<int> area)
{
    std::map<juce::uint32, int> counts;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++counts[image.getPixelAt (x, y).getARGB()];

    const auto most = std::max_element (counts.begin(), counts.end(), [] (auto& a, auto& b) { return a.second < b.second; });
    return most == counts.end() ? juce::Colour() : juce::Colour (most->first);
}

// The colour in `area` that stands out most from `against`.
inline juce::Colour mostContrasting (const juce::Image& image, juce::Rectangle<int> area, juce::Colour against)
{
    juce::Colour best = against;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); contrast (c, against) > contrast (best, against))
                best = c;
    return best;
}
} // namespace virtual_display
