// The editor's web view: JUCE's browser that only ever shows the embedded page.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

// True for addresses under the resource-provider root and for "about:blank";
// everything else (other sites, files, data addresses) is refused, so foreign
// content never reaches the native functions.
bool isNavigationAllowed (const juce::String& url);

class PageWebView final : public juce::WebBrowserComponent
{
public:
    explicit PageWebView (const Options& options);
    ~PageWebView() override;

    bool pageAboutToLoad (const juce::String& newURL) override;
    void newWindowAttemptingToLoad (const juce::String& newURL) override;
    bool pageLoadHadNetworkError (const juce::String& errorInfo) override;

private:
    class NativeWindowPlacement;
    std::unique_ptr<NativeWindowPlacement> placement;
};
