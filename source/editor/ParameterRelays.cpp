// Creation, registration and release of the editor's relays and attachments.
#include "editor/ParameterRelays.h"
#include "editor/RelayTable.h"

#include <algorithm>
#include <iterator>

namespace
{
// Picks slider, combo box or toggle from the parameter's definition. An id with no definition
// trips findDefinition's assertion in debug builds and otherwise falls back to a slider relay.
ParameterControl kindOf (const juce::String& id)
{
    const auto* definition = relayTable::findDefinition (id);
    return definition != nullptr ? controlKindOf (*definition) : ParameterControl::slider;
}

// Pops one element at a time so the items are destroyed from last to first, an order the vector's
// own destructor does not promise.
template <typename T>
void destroyLastFirst (std::vector<T>& items)
{
    while (! items.empty())
        items.pop_back();
}

void detachLastFirst (std::vector<std::unique_ptr<BoundRelay>>& relays)
{
    for (auto it = relays.rbegin(); it != relays.rend(); ++it)
        (*it)->detach();
}
} // namespace

//==============================================================================
BoundRelay::BoundRelay (const juce::String& parameterId, ParameterControl controlKind)
    : id (parameterId), kind (controlKind)
{
    // Exactly one of the three relay pointers is set here, chosen by kind; attach and getRelay
    // both depend on that one being non-null.
    switch (kind)
    {
        case ParameterControl::slider:   sliderRelay = std::make_unique<juce::WebSliderRelay> (id); break;
        case ParameterControl::comboBox: comboBoxRelay = std::make_unique<juce::WebComboBoxRelay> (id); break;
        case ParameterControl::toggle:   toggleRelay = std::make_unique<juce::WebToggleButtonRelay> (id); break;
    }
}

BoundRelay::~BoundRelay()
{
    // Drops the attachments before any relay goes, so no attachment outlives the relay it refers
    // to.
    detach();
}

void BoundRelay::attach (juce::RangedAudioParameter& parameter)
{
    // Attaches with no undo manager; calling it again replaces the earlier attachment of the same
    // kind.
    switch (kind)
    {
        case ParameterControl::slider:
            sliderAttachment = std::make_unique<juce::WebSliderParameterAttachment> (parameter, *sliderRelay, nullptr);
            break;
        case ParameterControl::comboBox:
            comboBoxAttachment = std::make_unique<juce::WebComboBoxParameterAttachment> (parameter, *comboBoxRelay, nullptr);
            break;
        case ParameterControl::toggle:
            toggleAttachment = std::make_unique<juce::WebToggleButtonParameterAttachment> (parameter, *toggleRelay, nullptr);
            break;
    }
}

void BoundRelay::detach()
{
    sliderAttachment.reset();
    comboBoxAttachment.reset();
    toggleAttachment.reset();
}

bool BoundRelay::isAttached() const noexcept
{
    return sliderAttachment != nullptr || comboBoxAttachment != nullptr || toggleAttachment != nullptr;
}

// Returns whichever relay the constructor made, checking slider, then combo box, then toggle.
OptionsBuilder<juce::WebBrowserComponent::Options>& BoundRelay::getRelay()
{
    if (sliderRelay != nullptr)
        return *sliderRelay;
    if (comboBoxRelay != nullptr)
        return *comboBoxRelay;
    return *toggleRelay;
}

//==============================================================================
ParameterRelays::ParameterRelays (juce::AudioProcessorValueTreeState& parameters)
{
    // A relay whose id names no parameter trips the assertion and is left unattached, so
    // isAttached stays false for it.
    const auto attach = [&parameters] (BoundRelay& relay)
    {
        auto* parameter = parameters.getParameter (relay.getId());
        jassert (parameter != nullptr);

        if (parameter != nullptr)
            relay.attach (*parameter);
    };

    const auto& memberIds = relayTable::memberRelayIds();
    parameterRelays.reserve (memberIds.size());

    // Every member relay is created before any is attached, and its index here equals its row in
    // memberRelayIds, which memberRelay relies on.
    for (const auto& id : memberIds)
        parameterRelays.push_back (std::make_unique<BoundRelay> (id, kindOf (id)));

    for (auto& relay : parameterRelays)
        attach (*relay);

    const auto numTargets = relayTable::modWheelTargets.size();
    modWheelToggleRelays.reserve (2 * numTargets);
    modWheelDepthRelays.reserve (numTargets);

    const auto appendAttached = [&] (std::vector<std::unique_ptr<BoundRelay>>& group, const juce::String& id)
    {
        group.push_back (std::make_unique<BoundRelay> (id, kindOf (id)));
        attach (*group.back());
    };

    // Each target yields three relays in the order enable, depth, invert. The toggle group
    // therefore gets enable and invert interleaved per target, for "filter_cutoff"
    // modwheel_filter_cutoff_enable then modwheel_filter_cutoff_invert, which is why it reserves
    // two slots per target.
    for (auto* target : relayTable::modWheelTargets)
    {
        const auto stem = "modwheel_" + juce::String (target);
        appendAttached (modWheelToggleRelays, stem + "_enable");
        appendAttached (modWheelDepthRelays, stem + "_depth");
        appendAttached (modWheelToggleRelays, stem + "_invert");
    }

    featureComboRelays.reserve (relayTable::featureComboIds.size());
    featureSliderRelays.reserve (relayTable::featureSliderIds.size());

    for (auto* id : relayTable::featureComboIds)
        appendAttached (featureComboRelays, id);

    for (auto* id : relayTable::featureSliderIds)
        appendAttached (featureSliderRelays, id);
}

// Detaches first, then destroys the groups in reverse of their declaration, each from its last
// relay to its first.
ParameterRelays::~ParameterRelays()
{
    releaseAttachments();
    destroyLastFirst (featureSliderRelays);
    destroyLastFirst (featureComboRelays);
    destroyLastFirst (modWheelDepthRelays);
    destroyLastFirst (modWheelToggleRelays);
    destroyLastFirst (parameterRelays);
}

juce::WebBrowserComponent::Options ParameterRelays::registerWith (juce::WebBrowserComponent::Options options)
{
    // withOptionsFrom returns new options, so each result is kept. Member relays are looked up by
    // id in the table's registration order, and the four groups follow in declaration order.
    for (const auto& id : relayTable::memberRelayRegistrationOrder())
        options = options.withOptionsFrom (memberRelay (id).getRelay());

    for (auto* group : { &modWheelToggleRelays, &modWheelDepthRelays, &featureComboRelays, &featureSliderRelays })
        for (auto& relay : *group)
            options = options.withOptionsFrom (relay->getRelay());

    return options;
}

void ParameterRelays::releaseAttachments()
{
    // Member relays are detached in reverse of the attachment declaration order, in which each
    // oscillator's voice mode follows its release. The groups are then detached from the last
    // declared to the first.
    const auto declarationOrder = relayTable::memberAttachmentDeclarationOrder();

    for (auto it = declarationOrder.rbegin(); it != declarationOrder.rend(); ++it)
        parameterRelays[(size_t) *it]->detach();

    detachLastFirst (featureSliderRelays);
    detachLastFirst (featureComboRelays);
    detachLastFirst (modWheelDepthRelays);
    detachLastFirst (modWheelToggleRelays);
}

// With the relay table's lists, this is the member count plus 97: 48 mod-wheel toggles, 24 depths,
// 7 combo relays and 18 slider relays.
int ParameterRelays::size() const noexcept
{
    return (int) (parameterRelays.size() + modWheelToggleRelays.size() + modWheelDepthRelays.size()
                  + featureComboRelays.size() + featureSliderRelays.size());
}

// Searches the groups in declaration order. The first relay with the id wins, and an unknown id
// returns nullptr.
BoundRelay* ParameterRelays::find (const juce::String& parameterId)
{
    for (auto* group : { &parameterRelays, &modWheelToggleRelays, &modWheelDepthRelays, &featureComboRelays, &featureSliderRelays })
        for (auto& relay : *group)
            if (relay->getId() == parameterId)
                return relay.get();

    return nullptr;
}

BoundRelay& ParameterRelays::memberRelay (const juce::String& id)
{
    const auto& ids = relayTable::memberRelayIds();
    // An id that is not in the list gives a row equal to the list's size, which the assertion
    // catches in debug builds.
    const auto row = (size_t) std::distance (ids.begin(), std::find (ids.begin(), ids.end(), id));
    jassert (row < parameterRelays.size());
    return *parameterRelays[row];
}
