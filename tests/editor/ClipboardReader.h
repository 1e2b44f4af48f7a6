// The clipboard as another program on the display reads it: through the X
// server, from whichever process owns it.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace virtual_display
{
// The text of the CLIPBOARD selection, asked of its owner through the X server
// on a connection of its own. `pump` keeps this process's message loop turning
// meanwhile, since this process may be the owner that has to answer. Empty
// when nobody owns the clipboard, the owner refuses or no answer comes within
// timeoutMs.
juce::String readClipboard (const std::function<void()>& pump, int timeoutMs = 5000);
} // namespace virtual_display
