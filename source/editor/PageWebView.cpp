// Navigation guard of the editor's web view, and the place of its native window.
#include "editor/PageWebView.h"

bool isNavigationAllowed (const juce::String& url)
{
    const auto& root = juce::WebBrowserComponent::getResourceProviderRoot();
    return url == "about:blank" || (root.isNotEmpty() && url.startsWith (root));
}

// On Linux the page is drawn by another process into a native window that
// JUCE's XEmbedComponent places inside the top-level window, at the position
// the web view had in it when it was put there or last resized. A window puts
// its content component in place only after adding it (below its own title
// bar, as the standalone's window does), so unless something resized the web
// view afterwards, the page covered the title bar. This moves the native window
// along whenever the web view moves within its top-level window.
class PageWebView::NativeWindowPlacement final : private juce::ComponentMovementWatcher
{
public:
    explicit NativeWindowPlacement (PageWebView& viewToFollow)
        : juce::ComponentMovementWatcher (&viewToFollow), view (viewToFollow)
    {
    }

private:
    void componentMovedOrResized (bool wasMoved, bool) override
    {
       #if JUCE_LINUX || JUCE_BSD
        if (wasMoved)
            for (auto* child : view.getChildren())
                if (auto* embedded = dynamic_cast<juce::XEmbedComponent*> (child))
                    embedded->updateEmbeddedBounds();
       #else
        juce::ignoreUnused (wasMoved);
       #endif
    }

    void componentPeerChanged() override {}
    void componentVisibilityChanged() override {}

    // Without this the base's own overloads would be hidden.
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    PageWebView& view;
};

PageWebView::PageWebView (const Options& options)
    : juce::WebBrowserComponent (options),
      placement (std::make_unique<NativeWindowPlacement> (*this))
{
}

PageWebView::~PageWebView() = default;

bool PageWebView::pageAboutToLoad (const juce::String& newURL)
{
    return isNavigationAllowed (newURL);
}

void PageWebView::newWindowAttemptingToLoad (const juce::String&)
{
    // No new windows, and the page itself stays where it is.
}

bool PageWebView::pageLoadHadNetworkError (const juce::String&)
{
    // JUCE would otherwise navigate to an error text of its own making.
    return false;
}
