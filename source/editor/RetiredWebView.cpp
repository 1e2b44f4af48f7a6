// Deferred deletion of a closed editor's web view.
#include "editor/RetiredWebView.h"

RetiredWebView::RetiredWebView (std::unique_ptr<juce::WebBrowserComponent> view,
                                std::unique_ptr<ParameterRelays> relaysOfView)
    : webView (std::move (view)), relays (std::move (relaysOfView))
{
}

RetiredWebView::~RetiredWebView()
{
    // The web view first: it refers to the relays until it is gone.
    webView.reset();
    relays.reset();
}

void RetiredWebView::retire (std::unique_ptr<juce::WebBrowserComponent> webView,
                             std::unique_ptr<ParameterRelays> relays)
{
    if (webView != nullptr)
    {
       #if JUCE_LINUX || JUCE_BSD
        // Lets go of the browser's window now, so that no further event for it
        // queues another such call; the window is shown nowhere from here on.
        for (auto* child : webView->getChildren())
            if (auto* embedded = dynamic_cast<juce::XEmbedComponent*> (child))
                embedded->removeClient();
       #endif

        if (auto* parent = webView->getParentComponent())
            parent->removeChildComponent (webView.get());
    }

    auto* retired = new RetiredWebView (std::move (webView), std::move (relays));
    const juce::WeakReference<RetiredWebView> weak (retired);

    // Messages are delivered in the order they were posted.
    if (! juce::MessageManager::callAsync ([weak] { delete weak.get(); }))
        delete retired;
}
