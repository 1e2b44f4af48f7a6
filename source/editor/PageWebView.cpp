// Navigation guard of the editor's web view.
#include "editor/PageWebView.h"

bool isNavigationAllowed (const juce::String& url)
{
    const auto& root = juce::WebBrowserComponent::getResourceProviderRoot();
    return url == "about:blank" || (root.isNotEmpty() && url.startsWith (root));
}

PageWebView::PageWebView (const Options& options)
    : juce::WebBrowserComponent (options)
{
}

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
