// Kept apart from the tests: Xlib's macros (None, True, Bool...) would clash
// with the names in JUCE's and GoogleTest's headers.
#include "ClipboardReader.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace virtual_display
{
juce::String readClipboard (const std::function<void()>& pump, int timeoutMs)
{
    // A null name opens the display named by DISPLAY. The ScopeGuard closes the connection on
    // every return below.
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};
    const juce::ScopeGuard closeDisplay { [display] { XCloseDisplay (display); } };

    const auto clipboard = XInternAtom (display, "CLIPBOARD", False);
    const auto utf8 = XInternAtom (display, "UTF8_STRING", False);
    const auto property = XInternAtom (display, "KORVELLE_TEST_CLIPBOARD", False);
    // With no owner there is nobody to answer, so it returns at once instead of waiting.
    if (XGetSelectionOwner (display, clipboard) == None)
        return {};

    // A 1 by 1 window that is never mapped. It only receives the SelectionNotify and holds the
    // property the owner writes.
    const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
    XConvertSelection (display, clipboard, utf8, property, window, CurrentTime);
    XFlush (display);

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    XEvent event;
    // Polls without blocking and pumps this process's messages between checks, in case this
    // process owns the clipboard.
    while (! XCheckTypedWindowEvent (display, window, SelectionNotify, &event))
    {
        if (juce::Time::getMillisecondCounter() > end)
            return {};
        pump();
    }
    // A None property means the owner refused the conversion.
    if (event.xselection.property == None)
        return {};

    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    // Reads up to 65536 32-bit units and deletes the property once read. Only 8-bit data is taken,
    // and for it count is its length in bytes.
    XGetWindowProperty (display, window, property, 0, 1 << 16, True, AnyPropertyType, &type, &format, &count, &left, &data);
    const auto text = data != nullptr && format == 8 ? juce::String::fromUTF8 ((const char*) data, (int) count) : juce::String();
    if (data != nullptr)
        XFree (data);
    return text;
}
} // namespace virtual_display
