// Platform layer of the start-up probe: on Windows the system's module calls,
// elsewhere the dynamic loader; the temporary folder is JUCE's in both.
#include "processor/OwnModule.h"

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

#include <cstdlib>

juce::File temporaryFolder()
{
   #if ! JUCE_WINDOWS
    if (const char* fromEnvironment = std::getenv ("TMPDIR"))
        if (fromEnvironment[0] != '/')
            return {};
   #endif

    return juce::File::getSpecialLocation (juce::File::tempDirectory);
}

void* openOwnModule()
{
   #if JUCE_WINDOWS
    return GetModuleHandleA (nullptr);
   #else
    // The program's own handle carries no reference worth releasing.
    return dlopen (nullptr, RTLD_LAZY);
   #endif
}

ExportedFunction findExportedFunction (void* module, const char* name)
{
    if (module == nullptr)
        return nullptr;

   #if JUCE_WINDOWS
    return reinterpret_cast<ExportedFunction> (GetProcAddress (static_cast<HMODULE> (module), name));
   #else
    return reinterpret_cast<ExportedFunction> (dlsym (module, name));
   #endif
}
