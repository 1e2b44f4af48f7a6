// The editor's relays and attachments against the parameter table: one relay
// of the right kind per parameter, registered once, and values and gestures
// passing both ways.
#include "editor/ParameterRelays.h"
#include "editor/RelayTable.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
// Maps a control kind to the initialisation-data key under which its relay's id is registered; the
// test below groups registered ids by these keys.
const char* initialisationKeyOf (ParameterControl kind)
{
    switch (kind)
    {
        case ParameterControl::slider:   return "__juce__sliders";
        case ParameterControl::comboBox: return "__juce__comboBoxes";
        case ParameterControl::toggle:   return "__juce__toggles";
    }
    // Reached only if `kind` holds a value outside the three enumerators.
    return "";
}

// Maps a control kind to the prefix of its event listener's identifier; the parameter id is
// appended to it, so "osc2_pw", a slider, listens under "__juce__sliderosc2_pw".
const char* eventPrefixOf (ParameterControl kind)
{
    switch (kind)
    {
        case ParameterControl::slider:   return "__juce__slider";
        case ParameterControl::comboBox: return "__juce__comboBox";
        case ParameterControl::toggle:   return "__juce__toggle";
    }
    return "";
}

// Builds a page event object with "eventType" and, unless `value` is void, a "value" property; the
// returned var takes over the DynamicObject through its reference count.
juce::var event (const char* type, juce::var value = {})
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("eventType", type);
    // Drag start and end events carry no value, so the default void argument leaves the property
    // out entirely.
    if (! value.isVoid())
        o->setProperty ("value", value);
    return o;
}

// Listens on one parameter directly and counts value notifications and gesture starts and ends, so
// a test can check that a page interaction was wrapped in exactly one gesture.
struct GestureCounter final : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? starts : ends); }
    int changes = 0, starts = 0, ends = 0;
};

class RelaysTest : public ::testing::Test
{
protected:
    // Members initialise in declaration order, processor then relays then options, so the relays
    // already exist and are bound to the processor's parameters when they register with a default
    // Options object.
    RelaysTest() : options (relays.registerWith ({})) {}

    // Sends one event from the page to the relay of `id`, as the web view would.
    void fromPage (const juce::String& id, const juce::var& payload)
    {
        // Looks up the definition to learn the control kind, since the event identifier depends on
        // it; an unknown id fails the assertion and returns early.
        const auto* definition = relayTable::findDefinition (id);
        ASSERT_NE (definition, nullptr);
        const juce::Identifier eventId (eventPrefixOf (controlKindOf (*definition)) + id);

        int delivered = 0;
        // Calls every listener registered under the identifier rather than the first, so a
        // duplicate registration shows up as a count of two instead of passing silently.
        for (const auto& [listenerId, listener] : options.getEventListeners())
            if (listenerId == eventId)
            {
                listener (payload);
                ++delivered;
            }

        EXPECT_EQ (delivered, 1) << id;
    }

    // The id must name an existing parameter; the pointer is dereferenced unchecked.
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }

    KorvelleAudioProcessor processor;
    ParameterRelays relays { processor.parameters };
    juce::WebBrowserComponent::Options options;
};

TEST_F (RelaysTest, EveryParameterHasOneRelayOfItsKindRegisteredOnce)
{
    // Collects the registered ids per key, keeping duplicates, so a double registration is still
    // counted below.
    std::map<juce::String, std::vector<juce::String>> registered;
    for (const auto& [key, value] : options.getInitialisationData())
        registered[key].push_back (value.toString());

    std::map<juce::String, size_t> expectedPerKey;
    std::set<juce::String> seen;

    for (const auto& definition : parameterDefinitions())
    {
        const auto kind = controlKindOf (definition);
        const auto* relay = relays.find (definition.id);
        ASSERT_NE (relay, nullptr) << definition.id;
        EXPECT_EQ (relay->getKind(), kind) << definition.id;
        EXPECT_TRUE (relay->isAttached()) << definition.id;

        // `operator[]` creates an empty list for a kind nobody registered, which then yields a
        // count of zero and fails the check rather than throwing.
        const auto& names = registered[initialisationKeyOf (kind)];
        EXPECT_EQ (std::count (names.begin(), names.end(), definition.id), 1) << definition.id;
        ++expectedPerKey[initialisationKeyOf (kind)];
        seen.insert (definition.id);
    }

    // One relay and one event listener per parameter definition, so no extra relays or listeners
    // exist beyond those checked in the loop.
    EXPECT_EQ (relays.size(), (int) parameterDefinitions().size());
    EXPECT_EQ (options.getEventListeners().size(), parameterDefinitions().size());
    // Each key holds exactly as many ids as there are parameters of its kind, which rules out
    // stray ids under a key.
    for (const auto& [key, count] : expectedPerKey)
        EXPECT_EQ (registered[key].size(), count) << key;

    // The pulse-width parameters must be sliders, whatever kind their names or grouping might
    // suggest.
    for (const auto* id : { "osc1_pw", "osc2_pw", "osc3_pw" })
        EXPECT_EQ (relays.find (id)->getKind(), ParameterControl::slider) << id;
}

TEST_F (RelaysTest, RegistrationFollowsTheFixedOrder)
{
    std::vector<juce::String> order;
    // The initialisation data is read in insertion order across all keys, so this is the order in
    // which relays were registered.
    for (const auto& [key, value] : options.getInitialisationData())
        order.push_back (value.toString());

    auto expected = relayTable::memberRelayRegistrationOrder();
    const auto& members = relayTable::memberRelayIds();
    // The fixed order must hold as many distinct ids as the member list, so it neither repeats nor
    // drops a member relay.
    ASSERT_EQ (std::set<juce::String> (expected.begin(), expected.end()).size(), members.size());

    const auto all = relayTable::allRelayIds();
    // Assumes `allRelayIds` starts with the member relays; the remaining ids, from index
    // members.size() on, must follow the fixed order in their table order.
    expected.insert (expected.end(), all.begin() + (long) members.size(), all.end());
    EXPECT_EQ (order, expected);
    EXPECT_EQ (order.front(), "voice_model");
    EXPECT_EQ (order[4], "osc1_wave_pulse");
}

// The relay lists spell the parameter ids out a second time; they must name
// every parameter exactly once, and each list only parameters of its kind.
TEST (RelayTable, ListsEveryParameterOnceInAListOfItsKind)
{
    using Kinds = std::set<ParameterControl>;
    // Each listed id is paired with the kinds its list allows; member relays may be either sliders
    // or combo boxes.
    std::vector<std::pair<juce::String, Kinds>> listed;

    for (const auto& id : relayTable::memberRelayIds())
        listed.emplace_back (id, Kinds { ParameterControl::slider, ParameterControl::comboBox });
    // Each mod wheel target yields three ids: target "osc3_pw" gives "modwheel_osc3_pw_enable",
    // "modwheel_osc3_pw_invert" (both toggles) and "modwheel_osc3_pw_depth" (a slider).
    for (const auto* target : relayTable::modWheelTargets)
    {
        listed.emplace_back ("modwheel_" + juce::String (target) + "_enable", Kinds { ParameterControl::toggle });
        listed.emplace_back ("modwheel_" + juce::String (target) + "_invert", Kinds { ParameterControl::toggle });
        listed.emplace_back ("modwheel_" + juce::String (target) + "_depth", Kinds { ParameterControl::slider });
    }
    for (const auto* id : relayTable::featureComboIds)
        listed.emplace_back (id, Kinds { ParameterControl::comboBox });
    for (const auto* id : relayTable::featureSliderIds)
        listed.emplace_back (id, Kinds { ParameterControl::slider });

    std::map<juce::String, ParameterControl> definitions;
    for (const auto& definition : parameterDefinitions())
        definitions.emplace (definition.id, controlKindOf (definition));

    std::set<juce::String> seen;
    for (const auto& [id, kinds] : listed)
    {
        // `insert` reports false for an id already seen, which catches an id placed in two lists.
        EXPECT_TRUE (seen.insert (id).second) << id << " is listed twice";
        const auto definition = definitions.find (id);
        ASSERT_NE (definition, definitions.end()) << id << " is no parameter";
        EXPECT_EQ (kinds.count (definition->second), 1u) << id << " is in a list of another kind";
    }

    // Equal sizes plus the per-definition check below prove the listed ids and the parameters
    // match one to one.
    EXPECT_EQ (seen.size(), definitions.size());
    for (const auto& [id, kind] : definitions)
        EXPECT_EQ (seen.count (id), 1u) << id << " has no relay";

    const auto all = relayTable::allRelayIds();
    EXPECT_EQ (std::set<juce::String> (all.begin(), all.end()), seen);
    // The set comparison ignores repeats, so the size check is what catches a duplicate in
    // `allRelayIds`.
    EXPECT_EQ (all.size(), seen.size());
}

TEST_F (RelaysTest, SliderDragFromThePageSetsTheParameterInOneGesture)
{
    auto& pw = parameter ("osc2_pw");
    GestureCounter counter;
    pw.addListener (&counter);

    // The page sends plain values; converting the normalised 0.25 gives what the slider would
    // report at that position.
    const auto target = pw.convertFrom0to1 (0.25f);
    fromPage ("osc2_pw", event ("sliderDragStarted"));
    fromPage ("osc2_pw", event ("valueChanged", target));
    fromPage ("osc2_pw", event ("sliderDragEnded"));

    pw.removeListener (&counter);
    // The parameter stores a normalised value, so converting back should land near 0.25; the
    // tolerance absorbs rounding in the conversion.
    EXPECT_NEAR (pw.getValue(), 0.25f, 1.0e-4f);
    EXPECT_EQ (counter.starts, 1);
    EXPECT_EQ (counter.ends, 1);
}

TEST_F (RelaysTest, ComboAndToggleEventsFromThePageSetTheChoice)
{
    auto& waveform = parameter ("osc1_lfo_shape");
    const auto numChoices = dynamic_cast<juce::AudioParameterChoice&> (waveform).choices.size();
    // Combo boxes send a normalised index: choice 2 of n choices is 2 / (n - 1), so with five
    // choices the page sends 0.5.
    fromPage ("osc1_lfo_shape", event ("valueChanged", 2.0 / (numChoices - 1)));
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (waveform).getIndex(), 2);

    auto& modSwitch = parameter ("modwheel_osc3_pw_enable");
    GestureCounter counter;
    modSwitch.addListener (&counter);
    fromPage ("modwheel_osc3_pw_enable", event ("valueChanged", true));
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (modSwitch).getCurrentChoiceName(), "On");
    fromPage ("modwheel_osc3_pw_enable", event ("valueChanged", false));
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (modSwitch).getCurrentChoiceName(), "Off");
    modSwitch.removeListener (&counter);
    // Each toggle change forms its own gesture, so two toggles give two starts and two ends.
    EXPECT_EQ (counter.starts, 2);
    EXPECT_EQ (counter.ends, 2);
}

TEST_F (RelaysTest, ParameterChangesReachTheSliderRelayAsScaledValues)
{
    for (const auto* id : { "osc1_pw", "osc3_pw", "master_volume", "modwheel_reverb_mix_depth", "midi_aftertouch_rate" })
    {
        auto& p = parameter (id);
        // Writes a normalised value; the relay should then show the plain value, so this checks
        // the scaling as well as the direction.
        p.setValueNotifyingHost (0.75f);
        EXPECT_FLOAT_EQ (relays.find (id)->getSliderRelay()->getValue(), p.convertFrom0to1 (0.75f)) << id;
    }
}

TEST_F (RelaysTest, ReleasingAttachmentsStopsBothDirections)
{
    // Released before any event is sent, so both directions are checked against detached relays.
    relays.releaseAttachments();
    auto& pw = parameter ("osc1_pw");
    const auto before = pw.getValue();

    fromPage ("osc1_pw", event ("valueChanged", pw.convertFrom0to1 (0.9f)));
    // Exact equality: a detached relay must not write the parameter at all, not even a rounded
    // value.
    EXPECT_EQ (pw.getValue(), before);

    const auto relayValue = relays.find ("osc1_pw")->getSliderRelay()->getValue();
    pw.setValueNotifyingHost (0.1f);
    // The relay keeps its previous value even though the parameter moved.
    EXPECT_EQ (relays.find ("osc1_pw")->getSliderRelay()->getValue(), relayValue);
}
} // namespace
