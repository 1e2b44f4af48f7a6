// The editor's construction, layout and teardown.
#include "editor/PluginEditor.h"
#include "editor/RetiredWebView.h"
#include "processor/KeyboardBreak.h"
#include "processor/PluginProcessor.h"

#include <optional>

KorvelleAudioProcessorEditor::KorvelleAudioProcessorEditor (KorvelleAudioProcessor& p)
    : AudioProcessorEditor (&p),
      processorRef (p),
      relays (std::make_unique<ParameterRelays> (p.parameters)),
      bankDialogs (p),
      nativeContext { p, *this, bankDialogs }
{
    {
        // In the standalone program a Ctrl+C, SIGTERM or SIGHUP must not cut
        // the web view's start-up short (it would hang); a host's signals are
        // left alone.
        std::optional<ScopedKeyboardBreakHold> hold;
        if (juce::JUCEApplicationBase::isStandaloneApp())
            hold.emplace();

        webComponent = std::make_unique<PageWebView> (buildBrowserOptions());
    }
    addAndMakeVisible (*webComponent);
    webComponent->goToURL (juce::WebBrowserComponent::getResourceProviderRoot());
    feedWatch = std::make_unique<FeedWatch> (
        p,
        [this] { return webComponent->isVisible(); },
        [this] (const juce::var& feeds) { webComponent->emitEventIfBrowserIsVisible ("feeds", feeds); });
    setSize (defaultWidth, defaultHeight);
}

KorvelleAudioProcessorEditor::~KorvelleAudioProcessorEditor()
{
    // The read-out watch first. Then the attachments: no parameter change
    // reaches a relay from here on, and no page event reaches a parameter. Then the page's native calls stop, and
    // the web view leaves the screen at once but is deleted only after the
    // messages already queued for it (see RetiredWebView).
    feedWatch = nullptr;
    relays->releaseAttachments();
    *nativeCallsAllowed = false;
    RetiredWebView::retire (std::move (webComponent), std::move (relays));
}

void KorvelleAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (pageBackgroundArgb));
}

void KorvelleAudioProcessorEditor::resized()
{
    if (webComponent != nullptr)
        webComponent->setBounds (0, 0, getWidth(), getHeight());
}
