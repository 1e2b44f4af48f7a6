// The editor's web relays, one per bound parameter and named by its id, with one
// parameter attachment each. The editor owns one of these; it releases the
// attachments first, then its web view, and only then the relays.
#pragma once

#include "processor/ParameterDefinitions.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <vector>

// One relay of the kind its parameter calls for, and the attachment binding them.
class BoundRelay
{
public:
    BoundRelay (const juce::String& parameterId, ParameterControl kind);
    ~BoundRelay();

    void attach (juce::RangedAudioParameter& parameter);
    void detach();

    const juce::String& getId() const noexcept             { return id; }
    ParameterControl getKind() const noexcept              { return kind; }
    bool isAttached() const noexcept;
    OptionsBuilder<juce::WebBrowserComponent::Options>& getRelay();

    juce::WebSliderRelay* getSliderRelay() noexcept        { return sliderRelay.get(); }
    juce::WebComboBoxRelay* getComboBoxRelay() noexcept    { return comboBoxRelay.get(); }
    juce::WebToggleButtonRelay* getToggleRelay() noexcept  { return toggleRelay.get(); }

private:
    juce::String id;
    ParameterControl kind;

    std::unique_ptr<juce::WebSliderRelay> sliderRelay;
    std::unique_ptr<juce::WebComboBoxRelay> comboBoxRelay;
    std::unique_ptr<juce::WebToggleButtonRelay> toggleRelay;

    std::unique_ptr<juce::WebSliderParameterAttachment> sliderAttachment;
    std::unique_ptr<juce::WebComboBoxParameterAttachment> comboBoxAttachment;
    std::unique_ptr<juce::WebToggleButtonParameterAttachment> toggleAttachment;

    JUCE_DECLARE_NON_COPYABLE (BoundRelay)
};

class ParameterRelays
{
public:
    // Builds every relay and attaches it to the parameter of the same id, without undo manager.
    explicit ParameterRelays (juce::AudioProcessorValueTreeState& parameters);
    ~ParameterRelays();

    // Hands every relay to the web view options exactly once, in registration order.
    juce::WebBrowserComponent::Options registerWith (juce::WebBrowserComponent::Options options);

    // Drops every attachment (last declared first); the relays stay until destruction.
    void releaseAttachments();

    int size() const noexcept;
    BoundRelay* find (const juce::String& parameterId);

private:
    BoundRelay& memberRelay (const juce::String& id);

    // In declaration order: member relays, then the four relay groups.
    std::vector<std::unique_ptr<BoundRelay>> parameterRelays;
    std::vector<std::unique_ptr<BoundRelay>> modWheelToggleRelays;
    std::vector<std::unique_ptr<BoundRelay>> modWheelDepthRelays;
    std::vector<std::unique_ptr<BoundRelay>> featureComboRelays;
    std::vector<std::unique_ptr<BoundRelay>> featureSliderRelays;

    JUCE_DECLARE_NON_COPYABLE (ParameterRelays)
};
