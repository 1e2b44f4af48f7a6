// The web view's options: backend, page bridge, every relay, the native
// functions and the resource provider.
#include "editor/PluginEditor.h"
#include "editor/ResourceProvider.h"

namespace
{
// The WebView2 backend is what the Windows build runs on; platforms that refuse
// it (Linux's WebKitGTK takes only the default backend) would otherwise get no
// browser at all.
juce::WebBrowserComponent::Options withSupportedBackend (juce::WebBrowserComponent::Options options)
{
    if (! juce::WebBrowserComponent::areOptionsSupported (options))
        options = options.withBackend (juce::WebBrowserComponent::Options::Backend::defaultBackend);

    return options;
}
} // namespace

juce::WebBrowserComponent::Options KorvelleAudioProcessorEditor::buildBrowserOptions()
{
    using Options = juce::WebBrowserComponent::Options;

    auto options = Options{}
                       .withBackend (Options::Backend::webview2)
                       .withWinWebView2Options (Options::WinWebView2{}
                                                    .withUserDataFolder (juce::File::getSpecialLocation (juce::File::tempDirectory))
                                                    .withBackgroundColour (juce::Colour (pageBackgroundArgb)))
                       .withNativeIntegrationEnabled();

    options = relays->registerWith (std::move (options));

    for (const auto& entry : nativeFunctionTable())
    {
        options = options.withNativeFunction (juce::Identifier (entry.name),
                                              [this, body = entry.body, allowed = nativeCallsAllowed]
                                              (const juce::Array<juce::var>& arguments,
                                               juce::WebBrowserComponent::NativeFunctionCompletion completion)
                                              {
                                                  // A call queued before the editor closed finds it gone.
                                                  if (*allowed)
                                                      body (nativeContext, arguments, std::move (completion));
                                              });
    }

    options = options.withResourceProvider ([] (const juce::String& path) { return getResource (path); });

    return withSupportedBackend (std::move (options));
}
