// The exported start-up stub: one time-stamped line per call in each of its
// two logs in the temporary folder, and nothing written when the environment
// names a folder that is not absolute.
#include <gtest/gtest.h>

#include "processor/InternalApiStub.h"
#include "processor/OwnModule.h"

#include <cstdlib>
#include <optional>
#include <regex>

namespace
{
// Points TMPDIR elsewhere for one test and puts the old value back.
class ScopedTemporaryFolderVariable
{
public:
    // Copies the old TMPDIR before replacing it; the final argument 1 lets setenv overwrite a
    // value that is already set.
    explicit ScopedTemporaryFolderVariable (const juce::String& value)
    {
        // The pointer getenv returns may be overwritten by the setenv below, so its text is copied
        // into a std::string first; an unset variable leaves previous empty.
        if (const char* old = std::getenv ("TMPDIR"))
            previous = old;
        ::setenv ("TMPDIR", value.toRawUTF8(), 1);
    }

    // Puts back exactly the earlier state: if TMPDIR was absent, it is removed again rather than
    // set to an empty string.
    ~ScopedTemporaryFolderVariable()
    {
        if (previous)
            ::setenv ("TMPDIR", previous->c_str(), 1);
        else
            ::unsetenv ("TMPDIR");
    }

private:
    std::optional<std::string> previous;
};

// Reads a log, checks its line endings and returns its lines. The text must end in CR LF, and once
// every CR LF pair is removed, no lone CR or LF may remain.
juce::StringArray crLfLines (const juce::File& file)
{
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.endsWith ("\r\n"));
    EXPECT_EQ (text.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1) << "every line ends in CR LF";
    // fromTokens splits at each CR and at each LF, which leaves an empty string between the two
    // characters of a pair; removeEmptyStrings drops those.
    auto lines = juce::StringArray::fromTokens (text.upToLastOccurrenceOf ("\r\n", false, false), "\r\n", "");
    lines.removeEmptyStrings();
    return lines;
}

TEST (InternalApiStub, EveryCallAddsOneLineToEachLog)
{
    // createTempFile only names an unused file, so createDirectory turns that name into a fresh
    // folder for the two logs.
    const auto folder = juce::File::createTempFile ("stub");
    ASSERT_TRUE (folder.createDirectory());
    const ScopedTemporaryFolderVariable temporaryFolderVariable (folder.getFullPathName());

    const auto before = juce::Time::getCurrentTime();
    // Two calls must give two lines in each log, which shows the logs are appended to rather than
    // rewritten.
    Korvelle_EnsureInternalApiStarted();
    Korvelle_EnsureInternalApiStarted();
    const auto after = juce::Time::getCurrentTime();

    const auto startLines = crLfLines (folder.getChildFile ("Korvelle_internalapi_ensure_start_called.log"));
    ASSERT_EQ (startLines.size(), 2);
    // An ISO 8601 stamp with milliseconds, ending in Z or in a signed hours:minutes offset.
    const std::regex startLine (R"(EnsureInternalApiStarted called at \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d))");

    for (const auto& line : startLines)
    {
        EXPECT_TRUE (std::regex_match (line.toStdString(), startLine)) << line;
        // The text after " at " must fall between the clock readings taken around the two calls,
        // with one millisecond of slack on each side.
        const auto stamp = juce::Time::fromISO8601 (line.fromLastOccurrenceOf (" at ", false, false));
        EXPECT_GE (stamp.toMilliseconds(), before.toMilliseconds() - 1);
        EXPECT_LE (stamp.toMilliseconds(), after.toMilliseconds() + 1);
    }

    EXPECT_EQ (crLfLines (folder.getChildFile ("Korvelle_internalapi_disabled.log")),
               juce::StringArray ({ "EnsureInternalApiStarted called but KORVELLE_INTERNAL_API_ENABLED not defined",
                                    "EnsureInternalApiStarted called but KORVELLE_INTERNAL_API_ENABLED not defined" }));

    folder.deleteRecursively();
}

TEST (InternalApiStub, RelativeOrEmptyTemporaryFolderIsNotUsed)
{
    for (const auto* value : { "", "relative/folder", "." })
    {
        SCOPED_TRACE (value);
        const ScopedTemporaryFolderVariable temporaryFolderVariable (value);
        // An empty, relative or "." value gives no folder at all, and the call then writes no log
        // into the working directory, where such a path would resolve.
        EXPECT_EQ (temporaryFolder(), juce::File());

        Korvelle_EnsureInternalApiStarted();
        EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("Korvelle_internalapi_disabled.log").exists());
    }
}
} // namespace
