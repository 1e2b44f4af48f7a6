// Which parameters the page binds, and in which order the editor creates,
// registers and releases their relays. The kind of each relay comes from the
// parameter table (controlKindOf), never from these lists.
#pragma once

#include "processor/ParameterDefinitions.h"

#include <array>
#include <vector>

namespace relayTable
{
// The editor's own relays ("member relays"), in creation order.
const std::vector<juce::String>& memberRelayIds();

// The 24 mod-wheel targets; each gives an "_enable" and an "_invert" toggle and a "_depth" slider.
extern const std::array<const char*, 24> modWheelTargets;

// The arpeggiator's choices and the remaining sliders, each a vector of the editor.
extern const std::array<const char*, 7> featureComboIds;
extern const std::array<const char*, 18> featureSliderIds;

// Member relay ids in the order they are handed to the web view.
std::vector<juce::String> memberRelayRegistrationOrder();

// Member rows in the order their attachments are declared (and so released in reverse):
// the voice-mode attachments sit right after the release attachment of the same oscillator.
std::vector<int> memberAttachmentDeclarationOrder();

// Every bound id once: member relays, then mod-wheel toggles, depths, feature combos, feature sliders.
std::vector<juce::String> allRelayIds();

// The parameter definition for an id (asserts and returns nullptr when it is not in the table).
const ParameterDefinition* findDefinition (const juce::String& id);
} // namespace relayTable
