// Keeps a closed editor's web view alive until the messages already queued
// for it have been delivered.
#pragma once

#include "editor/ParameterRelays.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

// On Linux the web view embeds the browser's window through JUCE's
// XEmbedComponent, which answers each resize of that window with an
// asynchronous call holding a raw pointer to itself. A web view deleted while
// such a call is queued leaves it to run on freed memory (seen as a crash on
// the next message-loop turn, typically while the editor is reopened). The
// closed editor therefore hands its web view here: it is deleted by a message
// posted behind those calls, or at shutdown before the windowing system goes,
// whichever comes first. The relays go with it, since the web view refers to
// them until it is deleted; their attachments must already be released.
class RetiredWebView final : private juce::DeletedAtShutdown
{
public:
    static void retire (std::unique_ptr<juce::WebBrowserComponent> webView,
                        std::unique_ptr<ParameterRelays> relays);

    ~RetiredWebView() override;

private:
    RetiredWebView (std::unique_ptr<juce::WebBrowserComponent>, std::unique_ptr<ParameterRelays>);

    std::unique_ptr<juce::WebBrowserComponent> webView;
    std::unique_ptr<ParameterRelays> relays;

    JUCE_DECLARE_WEAK_REFERENCEABLE (RetiredWebView)
    JUCE_DECLARE_NON_COPYABLE (RetiredWebView)
};
