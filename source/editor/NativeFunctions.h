// The 20 functions the page calls by name. Each takes the page's argument list
// and a completion, and calls the completion exactly once with its reply.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <array>

class KorvelleAudioProcessor;
class BankFileDialogs;

// What a native function reaches: the processor, the editor component it
// resizes and the editor's bank dialogs.
struct NativeCallContext
{
    KorvelleAudioProcessor& processor;
    juce::Component& editor;
    BankFileDialogs& bankDialogs;
};

using NativeArguments = juce::Array<juce::var>;
using NativeCompletion = juce::WebBrowserComponent::NativeFunctionCompletion;
using NativeFunctionBody = void (*) (NativeCallContext&, const NativeArguments&, NativeCompletion);

struct NativeFunctionEntry
{
    const char* name;
    NativeFunctionBody body;
};

// In registration order.
const std::array<NativeFunctionEntry, 20>& nativeFunctionTable();

namespace natives
{
// Notes, monitoring and tempo.
void playNote (NativeCallContext&, const NativeArguments&, NativeCompletion);
void releaseNote (NativeCallContext&, const NativeArguments&, NativeCompletion);
void resizeEditor (NativeCallContext&, const NativeArguments&, NativeCompletion);
void panicAll (NativeCallContext&, const NativeArguments&, NativeCompletion);
void getVoiceUsage (NativeCallContext&, const NativeArguments&, NativeCompletion);
void getPendingMidiNotes (NativeCallContext&, const NativeArguments&, NativeCompletion);
void getOscilloscopeSamples (NativeCallContext&, const NativeArguments&, NativeCompletion);
void getOscillatorActivityStates (NativeCallContext&, const NativeArguments&, NativeCompletion);
void getTempoSyncInfo (NativeCallContext&, const NativeArguments&, NativeCompletion);
void setProjectBpm (NativeCallContext&, const NativeArguments&, NativeCompletion);
void copyToClipboard (NativeCallContext&, const NativeArguments&, NativeCompletion);

// Patches and banks.
void saveBankFile (NativeCallContext&, const NativeArguments&, NativeCompletion);
void loadBankFile (NativeCallContext&, const NativeArguments&, NativeCompletion);
void createNewBank (NativeCallContext&, const NativeArguments&, NativeCompletion);
void loadSinglePatchSlot (NativeCallContext&, const NativeArguments&, NativeCompletion);
void loadMultiPatchSlot (NativeCallContext&, const NativeArguments&, NativeCompletion);
void saveSinglePatchSlot (NativeCallContext&, const NativeArguments&, NativeCompletion);
void saveMultiPatchSlot (NativeCallContext&, const NativeArguments&, NativeCompletion);
void getSingleBankMetadata (NativeCallContext&, const NativeArguments&, NativeCompletion);
void getMultiBankMetadata (NativeCallContext&, const NativeArguments&, NativeCompletion);
} // namespace natives
