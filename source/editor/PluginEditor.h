// The plug-in's editor: a web view showing the embedded page, bound to the
// parameters through relays and answering the page's native functions.
#pragma once

#include "editor/BankFileDialogs.h"
#include "editor/FeedWatch.h"
#include "editor/NativeFunctions.h"
#include "editor/PageWebView.h"
#include "editor/ParameterRelays.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

class KorvelleAudioProcessor;

class KorvelleAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int defaultWidth = 1024;
    static constexpr int defaultHeight = 720;
    // The page's own background (its --bg), shown wherever and whenever the
    // page has not painted yet.
    static constexpr juce::uint32 pageBackgroundArgb = 0xff121a23;

    explicit KorvelleAudioProcessorEditor (KorvelleAudioProcessor&);
    ~KorvelleAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::WebBrowserComponent* getWebComponent() noexcept { return webComponent.get(); }
    ParameterRelays& getParameterRelays() noexcept        { return *relays; }
    BankFileDialogs& getBankFileDialogs() noexcept        { return bankDialogs; }

private:
    juce::WebBrowserComponent::Options buildBrowserOptions();

    KorvelleAudioProcessor& processorRef;
    // Held apart so that they can outlive the editor together with the web view.
    std::unique_ptr<ParameterRelays> relays;
    BankFileDialogs bankDialogs;
    NativeCallContext nativeContext;
    // Cleared when the editor goes; the web view may outlive it by a few messages.
    std::shared_ptr<bool> nativeCallsAllowed = std::make_shared<bool> (true);
    std::unique_ptr<juce::WebBrowserComponent> webComponent;
    // Sends the page the engine's read-outs as they change.
    std::unique_ptr<FeedWatch> feedWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvelleAudioProcessorEditor)
};
