// The editor's construction, layout and teardown.
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

KorvelleAudioProcessorEditor::KorvelleAudioProcessorEditor (KorvelleAudioProcessor& p)
    : AudioProcessorEditor (&p),
      processorRef (p),
      relays (p.parameters),
      bankDialogs (p),
      nativeContext { p, *this, bankDialogs }
{
    webComponent = std::make_unique<PageWebView> (buildBrowserOptions());
    addAndMakeVisible (*webComponent);
    webComponent->goToURL (juce::WebBrowserComponent::getResourceProviderRoot());
    setSize (defaultWidth, defaultHeight);
}

KorvelleAudioProcessorEditor::~KorvelleAudioProcessorEditor()
{
    // Attachments first, then the web view: no page event or parameter change
    // can reach a relay that is being destroyed.
    relays.releaseAttachments();
    webComponent.reset();
}

void KorvelleAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void KorvelleAudioProcessorEditor::resized()
{
    if (webComponent != nullptr)
        webComponent->setBounds (0, 0, getWidth(), getHeight());
}
