// Kept apart from the tests, as the clipboard reader is: Xlib's macros would
// clash with the names in JUCE's and GoogleTest's headers.
#include "EmbeddedWindows.h"

#include <X11/Xlib.h>

#include <vector>

namespace virtual_display
{
namespace
{
std::vector<Window> childrenOf (Display* display, Window window)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return {};
    std::vector<Window> result (children, children + count);
    if (children != nullptr)
        XFree (children);
    return result;
}
} // namespace

bool embeddedWindowsAreMapped (unsigned long topLevel)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    int embedded = 0, mapped = 0;
    for (auto host : childrenOf (display, topLevel))
        for (auto client : childrenOf (display, host))
        {
            XWindowAttributes attributes {};
            ++embedded;
            if (XGetWindowAttributes (display, client, &attributes) != 0 && attributes.map_state != IsUnmapped)
                ++mapped;
        }

    XCloseDisplay (display);
    return embedded > 0 && mapped == embedded;
}
} // namespace virtual_display
