// Native functions for patches and banks: slot loads and stores, the bank
// listings, a new bank, and the bank file save and load.
#include "editor/BankFileDialogs.h"
#include "editor/NativeArguments.h"
#include "editor/NativeFunctions.h"
#include "editor/ProcessorCalls.h"
#include "processor/PluginProcessor.h"

using namespace nativeArguments;

namespace
{
constexpr int numOscillators = 3;

bool isSlot (int slot) noexcept             { return slot >= 0 && slot < numBankSlots; }
bool isOscillator (int oscillator) noexcept { return oscillator >= 0 && oscillator < numOscillators; }

const juce::String invalidParameters { "Invalid parameters" };
const juce::String slotOutOfRange { "Slot out of range" };
const juce::String oscillatorOrSlotOutOfRange { "Oscillator index or slot out of range" };

// Where a slot native acts: an oscillator and a slot of the single bank, or a
// slot of the multi bank (oscillator 0).
struct SlotAddress
{
    int oscillator = 0;
    int slot = 0;
};

enum class Bank { single, multi };

// The argument reading all slot natives share: the oscillator (single bank
// only) and the slot as numeric arguments, both in range; `action` runs only
// then. Its result, or the failure for missing or out-of-range arguments.
template <typename Action>
juce::Result atSlotAddress (const NativeArguments& arguments, Bank bank, Action&& action)
{
    const auto single = bank == Bank::single;

    if (! hasNumericArguments (arguments, single ? 2 : 1))
        return juce::Result::fail (invalidParameters);

    const SlotAddress address { single ? toWholeNumber (arguments[0]) : 0,
                                toWholeNumber (arguments[single ? 1 : 0]) };

    if (! isSlot (address.slot) || ! isOscillator (address.oscillator))
        return juce::Result::fail (single ? oscillatorOrSlotOutOfRange : slotOutOfRange);

    return action (address);
}
} // namespace

namespace natives
{
void saveBankFile (NativeCallContext& context, const NativeArguments& arguments, NativeCompletion completion)
{
    if (! arguments.isEmpty() && arguments[0].isString())
        context.bankDialogs.saveBankToPath (arguments[0].toString(), std::move (completion));
    else
        context.bankDialogs.openSaveDialog (std::move (completion));
}

void loadBankFile (NativeCallContext& context, const NativeArguments&, NativeCompletion completion)
{
    context.bankDialogs.openLoadDialog (std::move (completion));
}

void createNewBank (NativeCallContext& context, const NativeArguments&, NativeCompletion completion)
{
    processorCalls::clearBanks (context.processor);

    auto* reply = new juce::DynamicObject();
    reply->setProperty ("success", true);
    reply->setProperty ("message", "new bank created");
    completion (juce::var (reply));
}

void loadSinglePatchSlot (NativeCallContext& context, const NativeArguments& arguments, NativeCompletion completion)
{
    completion (makeBridgeResult (atSlotAddress (arguments, Bank::single, [&] (SlotAddress at)
    {
        // A copy taken under the bank lock: a host may restore the banks on
        // its own thread while the patch is being applied.
        const auto patch = context.processor.copySingleBankSlot (at.slot).patch;

        if (! patch.isValid())
            return juce::Result::fail ("Single patch slot not loaded");

        processorCalls::applySinglePatch (context.processor, at.oscillator, patch);
        return juce::Result::ok();
    })));
}

void loadMultiPatchSlot (NativeCallContext& context, const NativeArguments& arguments, NativeCompletion completion)
{
    completion (makeBridgeResult (atSlotAddress (arguments, Bank::multi, [&] (SlotAddress at)
    {
        const auto patch = context.processor.copyMultiBankSlot (at.slot).patch;

        if (! patch.isValid())
            return juce::Result::fail ("Multi patch slot not loaded");

        processorCalls::applyMultiPatch (context.processor, patch);
        return juce::Result::ok();
    })));
}

void saveSinglePatchSlot (NativeCallContext& context, const NativeArguments& arguments, NativeCompletion completion)
{
    completion (makeBridgeResult (atSlotAddress (arguments, Bank::single, [&] (SlotAddress at)
    {
        const auto metadata = readPatchMetadata (arguments, 2);
        processorCalls::storeSinglePatch (context.processor, at.oscillator, at.slot, metadata.name, metadata.type,
                                          metadata.description, metadata.author);
        return juce::Result::ok();
    })));
}

void saveMultiPatchSlot (NativeCallContext& context, const NativeArguments& arguments, NativeCompletion completion)
{
    completion (makeBridgeResult (atSlotAddress (arguments, Bank::multi, [&] (SlotAddress at)
    {
        const auto metadata = readPatchMetadata (arguments, 1);
        processorCalls::storeMultiPatch (context.processor, at.slot, metadata.name, metadata.type,
                                         metadata.description, metadata.author);
        return juce::Result::ok();
    })));
}

void getSingleBankMetadata (NativeCallContext& context, const NativeArguments&, NativeCompletion completion)
{
    completion (processorCalls::getSingleBankSlotInfo (context.processor));
}

void getMultiBankMetadata (NativeCallContext& context, const NativeArguments&, NativeCompletion completion)
{
    completion (processorCalls::getMultiBankSlotInfo (context.processor));
}
} // namespace natives
