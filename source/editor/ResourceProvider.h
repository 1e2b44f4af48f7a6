// Serves the embedded page files to the editor's web view.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>

// Answers one request of the web view (a path, or a whole address under the
// resource-provider root) from the embedded table; nothing for unknown paths.
std::optional<juce::WebBrowserComponent::Resource> getResource (const juce::String& request);
