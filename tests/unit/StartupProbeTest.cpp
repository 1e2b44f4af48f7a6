// The standalone start-up probe with a stand-in for the program's own module:
// the exact probe texts for every way the lookup and the call can go, and
// what happens when the folder cannot take the files.
#include <gtest/gtest.h>

#include "processor/StartupProbe.h"

#include <stdexcept>

namespace
{
// Counts calls to either stub, across all probes; it is reset in SetUp and before each folder in
// the folder test.
int stubCalls = 0;

void countingStub() { ++stubCalls; }
// The count goes up before the throw, so a call that fails still shows in stubCalls.
void throwingStub() { ++stubCalls; throw std::runtime_error ("stub failed"); }

enum class Module { missing, found };
enum class Lookup { findsNothing, findsStub, findsThrowingStub, throws };

// Builds an OwnModuleLookup from two functions: the first finds the program's own module or
// returns null, and the second looks up a named export in that module and, depending on the Lookup
// value, returns a stub or null, or throws.
OwnModuleLookup fakeLookup (Module module, Lookup lookup)
{
    // Static so that its address outlives fakeLookup and both lambdas compare against the same
    // handle.
    static int fakeModule = 0;

    return {
        [module]() -> void* { return module == Module::found ? &fakeModule : nullptr; },
        [lookup] (void* handle, const char* name) -> ExportedFunction
        {
            // These checks fail the test if the probe passes any other handle or export name.
            EXPECT_EQ (handle, &fakeModule);
            EXPECT_STREQ (name, "Korvelle_EnsureInternalApiStarted");

            switch (lookup)
            {
                case Lookup::findsStub:         return countingStub;
                case Lookup::findsThrowingStub: return throwingStub;
                case Lookup::throws:            throw std::runtime_error ("lookup failed");
                // findsNothing leaves the switch and falls through to the null return below.
                case Lookup::findsNothing:      break;
            }

            return nullptr;
        }
    };
}

// One row per outcome: how the module and export lookups behave, how many stub calls to expect,
// and the exact text of each probe file.
struct ProbeCase
{
    const char* name;
    Module module;
    Lookup lookup;
    int expectedCalls;
    const char* creationProbe;
    const char* applicationStartProbe;
};

// Texts are compared exactly, CRLF included: when the module is missing, the creation probe still
// writes a NULL-lookup line while the application-start probe stops after its first line, and a
// throwing lookup leaves only the module line in both.
const ProbeCase probeCases[] {
    { "NormalStart", Module::found, Lookup::findsStub, 1,
      "GetModuleHandleA OK\r\nGetProcAddress returned function ptr\r\nCalled function successfully\r\n",
      "GetModuleHandleA OK\r\nGetProcAddress returned function ptr\r\nCalled function successfully\r\n" },
    { "StubNotExported", Module::found, Lookup::findsNothing, 0,
      "GetModuleHandleA OK\r\nGetProcAddress returned NULL for Korvelle_EnsureInternalApiStarted\r\n",
      "GetModuleHandleA OK\r\nGetProcAddress returned NULL for Korvelle_EnsureInternalApiStarted\r\n" },
    { "StubThrows", Module::found, Lookup::findsThrowingStub, 1,
      "GetModuleHandleA OK\r\nGetProcAddress returned function ptr\r\nFunction call threw\r\n",
      "GetModuleHandleA OK\r\nGetProcAddress returned function ptr\r\nFunction call threw\r\n" },
    { "NoOwnModule", Module::missing, Lookup::findsStub, 0,
      "GetModuleHandleA returned NULL\r\nGetProcAddress returned NULL for Korvelle_EnsureInternalApiStarted\r\n",
      "GetModuleHandleA returned NULL\r\n" },
    { "LookupThrows", Module::found, Lookup::throws, 0,
      "GetModuleHandleA OK\r\n",
      "GetModuleHandleA OK\r\n" },
};

class StartupProbeTexts : public ::testing::TestWithParam<ProbeCase>
{
protected:
    void SetUp() override
    {
        stubCalls = 0;
        // createTempFile only picks a fresh name, so the folder is made here and the test stops if
        // that fails.
        ASSERT_TRUE (folder.createDirectory());

        // Left over from an earlier start: the probe replaces it.
        folder.getChildFile (processorCreationProbeFileName).replaceWithText ("earlier start\r\n");
        // Both files are seeded so each test can check that its writer replaced its own file and
        // left the other one as it was.
        folder.getChildFile (applicationStartProbeFileName).replaceWithText ("earlier start\r\n");
    }

    // Removes the folder together with both probe files.
    void TearDown() override { folder.deleteRecursively(); }

    juce::String contentOf (const char* fileName) const
    {
        return folder.getChildFile (fileName).loadFileAsString();
    }

    const juce::File folder = juce::File::createTempFile ("probe");
};

TEST_P (StartupProbeTexts, ProcessorCreationProbe)
{
    const auto& probe = GetParam();
    writeProcessorCreationProbe (folder, fakeLookup (probe.module, probe.lookup));

    EXPECT_EQ (contentOf (processorCreationProbeFileName), juce::String (probe.creationProbe));
    EXPECT_EQ (stubCalls, probe.expectedCalls);
    // Writing the creation probe must not touch the application-start file.
    EXPECT_EQ (contentOf (applicationStartProbeFileName), "earlier start\r\n");
}

TEST_P (StartupProbeTexts, ApplicationStartProbe)
{
    const auto& probe = GetParam();
    writeApplicationStartProbe (folder, fakeLookup (probe.module, probe.lookup));

    EXPECT_EQ (contentOf (applicationStartProbeFileName), juce::String (probe.applicationStartProbe));
    EXPECT_EQ (stubCalls, probe.expectedCalls);
    EXPECT_EQ (contentOf (processorCreationProbeFileName), "earlier start\r\n");
}

// Each row's name becomes the test-name suffix, such as ProcessorCreationProbe/NormalStart.
INSTANTIATE_TEST_SUITE_P (Cases, StartupProbeTexts, ::testing::ValuesIn (probeCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (StartupProbeFolders, UnusableFolderWritesNothingButStillCallsTheStub)
{
    // A plain file, created on disk, for the case where a file sits where a folder is expected.
    const auto regularFile = juce::File::createTempFile ("not-a-folder");
    ASSERT_TRUE (regularFile.create());

    // A default File with an empty path, a fresh temporary name that is never created, and the
    // plain file.
    for (const auto& folder : { juce::File(), juce::File::createTempFile ("missing"), regularFile })
    {
        SCOPED_TRACE (folder.getFullPathName().toStdString());
        stubCalls = 0;

        writeProcessorCreationProbe (folder, fakeLookup (Module::found, Lookup::findsStub));
        writeApplicationStartProbe (folder, fakeLookup (Module::found, Lookup::findsStub));

        // Each writer still calls the stub once, two calls in all, although neither can write its
        // file.
        EXPECT_EQ (stubCalls, 2);
        EXPECT_FALSE (folder.getChildFile (processorCreationProbeFileName).exists());
        EXPECT_FALSE (folder.getChildFile (applicationStartProbeFileName).exists());
    }

    // Only the plain file needs removing; the other two were never created.
    regularFile.deleteFile();
}
} // namespace
