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
    auto result = juce::Result::fail (invalidParameters);

    if (hasNumericArguments (arguments, 2))
    {
        const auto oscillator = toWholeNumber (arguments[0]);
        const auto slot = toWholeNumber (arguments[1]);

        if (isOscillator (oscillator) && isSlot (slot))
        {
            // A copy taken under the bank lock: a host may restore the banks
            // on its own thread while the patch is being applied.
            const auto patch = context.processor.copySingleBankSlot (slot).patch;

            if (! patch.isValid())
            {
                result = juce::Result::fail ("Single patch slot not loaded");
            }
            else
            {
                processorCalls::applySinglePatch (context.processor, oscillator, patch);
                result = juce::Result::ok();
            }
        }
        else
        {
            result = juce::Result::fail (oscillatorOrSlotOutOfRange);
        }
    }

    completion (makeBridgeResult (result));
}

void loadMultiPatchSlot (NativeCallContext& context, const NativeArguments& arguments, NativeCompletion completion)
{
    auto result = juce::Result::fail (invalidParameters);

    if (hasNumericArguments (arguments, 1))
    {
        const auto slot = toWholeNumber (arguments[0]);

        if (isSlot (slot))
        {
            const auto patch = context.processor.copyMultiBankSlot (slot).patch;

            if (! patch.isValid())
            {
                result = juce::Result::fail ("Multi patch slot not loaded");
            }
            else
            {
                processorCalls::applyMultiPatch (context.processor, patch);
                result = juce::Result::ok();
            }
        }
        else
        {
            result = juce::Result::fail (slotOutOfRange);
        }
    }

    completion (makeBridgeResult (result));
}

void saveSinglePatchSlot (NativeCallContext& context, const NativeArguments& arguments, NativeCompletion completion)
{
    auto result = juce::Result::fail (invalidParameters);

    if (hasNumericArguments (arguments, 2))
    {
        const auto oscillator = toWholeNumber (arguments[0]);
        const auto slot = toWholeNumber (arguments[1]);

        if (isOscillator (oscillator) && isSlot (slot))
        {
            const auto metadata = readPatchMetadata (arguments, 2);
            processorCalls::storeSinglePatch (context.processor, oscillator, slot, metadata.name, metadata.type,
                                              metadata.description, metadata.author);
            result = juce::Result::ok();
        }
        else
        {
            result = juce::Result::fail (oscillatorOrSlotOutOfRange);
        }
    }

    completion (makeBridgeResult (result));
}

void saveMultiPatchSlot (NativeCallContext& context, const NativeArguments& arguments, NativeCompletion completion)
{
    auto result = juce::Result::fail (invalidParameters);

    if (hasNumericArguments (arguments, 1))
    {
        const auto slot = toWholeNumber (arguments[0]);

        if (isSlot (slot))
        {
            const auto metadata = readPatchMetadata (arguments, 1);
            processorCalls::storeMultiPatch (context.processor, slot, metadata.name, metadata.type,
                                             metadata.description, metadata.author);
            result = juce::Result::ok();
        }
        else
        {
            result = juce::Result::fail (slotOutOfRange);
        }
    }

    completion (makeBridgeResult (result));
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
