// The native function names in the order the web view registers them.
#include "editor/NativeFunctions.h"

// Pairs each name the page calls with the function that answers it. The entries are plain function
// pointers to the natives declared in the header, so the table holds no context and the caller
// supplies a NativeCallContext at each call.
const std::array<NativeFunctionEntry, 20>& nativeFunctionTable()
{
    // A function-local static, built once on first use and shared by every caller. The count 20
    // must match the entries: one entry too many fails to compile, while one too few leaves the
    // last entry with a null name and a null body.
    static const std::array<NativeFunctionEntry, 20> table {{
        { "playNote",                    natives::playNote },
        { "releaseNote",                 natives::releaseNote },
        { "resizeEditor",                natives::resizeEditor },
        { "panicAll",                    natives::panicAll },
        { "getVoiceUsage",               natives::getVoiceUsage },
        { "getPendingMidiNotes",         natives::getPendingMidiNotes },
        { "getOscilloscopeSamples",      natives::getOscilloscopeSamples },
        { "getOscillatorActivityStates", natives::getOscillatorActivityStates },
        { "getTempoSyncInfo",            natives::getTempoSyncInfo },
        { "setProjectBpm",               natives::setProjectBpm },
        { "saveBankFile",                natives::saveBankFile },
        { "loadBankFile",                natives::loadBankFile },
        { "createNewBank",               natives::createNewBank },
        { "loadSinglePatchSlot",         natives::loadSinglePatchSlot },
        { "loadMultiPatchSlot",          natives::loadMultiPatchSlot },
        { "saveSinglePatchSlot",         natives::saveSinglePatchSlot },
        { "saveMultiPatchSlot",          natives::saveMultiPatchSlot },
        { "getSingleBankMetadata",       natives::getSingleBankMetadata },
        { "getMultiBankMetadata",        natives::getMultiBankMetadata },
        { "copyToClipboard",             natives::copyToClipboard },
    }};
    return table;
}
