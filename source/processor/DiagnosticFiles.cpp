// Diagnostic file writers. In a shared temporary folder anyone can plant a
// link, a pipe or a file of their own at a fixed name, so the POSIX versions
// create and open files only in ways that cannot be redirected.
#include "processor/DiagnosticFiles.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <cstdlib>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

#include <optional>
#include <string>

namespace
{
// The file to write, or nothing when the folder cannot take it.
std::optional<juce::File> diagnosticTarget (const juce::File& folder, const juce::String& fileName)
{
    if (! isUsableDiagnosticFolder (folder))
        return {};

    const auto target = folder.getChildFile (fileName);

   #if JUCE_WINDOWS
    if (target.isSymbolicLink())
        return {};
   #endif

    return target;
}

#if ! JUCE_WINDOWS
std::string withCrLfLineEnds (const juce::String& text)
{
    return text.replace ("\r\n", "\n").replace ("\n", "\r\n").toStdString();
}

bool writeAll (int fd, const std::string& bytes)
{
    size_t written = 0;

    while (written < bytes.size())
    {
        const auto result = ::write (fd, bytes.data() + written, bytes.size() - written);

        if (result < 0 && errno == EINTR)
            continue;

        if (result <= 0)
            return false;

        written += (size_t) result;
    }

    return true;
}
#endif
} // namespace

bool isUsableDiagnosticFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) && folder.isDirectory();
}

bool replaceDiagnosticFile (const juce::File& folder, const juce::String& fileName, const juce::String& text)
{
    const auto target = diagnosticTarget (folder, fileName);

    if (! target)
        return false;

   #if JUCE_WINDOWS
    return target->replaceWithText (text, false, false, "\r\n");
   #else
    // mkstemp creates a new file or fails, and rename replaces whatever sits
    // at the name (a link included) without following it.
    auto hiddenPath = folder.getChildFile ("." + fileName + ".XXXXXX").getFullPathName().toStdString();
    const int fd = ::mkostemp (hiddenPath.data(), O_CLOEXEC);

    if (fd < 0)
        return false;

    auto ok = writeAll (fd, withCrLfLineEnds (text)) && ::fchmod (fd, 0644) == 0;
    ok = (::close (fd) == 0) && ok;
    ok = ok && ::rename (hiddenPath.c_str(), target->getFullPathName().toRawUTF8()) == 0;

    if (! ok)
        ::unlink (hiddenPath.c_str());

    return ok;
   #endif
}

bool appendToDiagnosticFile (const juce::File& folder, const juce::String& fileName, const juce::String& text)
{
    const auto target = diagnosticTarget (folder, fileName);

    if (! target)
        return false;

   #if JUCE_WINDOWS
    return target->appendText (text, false, false, "\r\n");
   #else
    // O_NONBLOCK keeps a planted pipe without a reader from blocking start-up.
    const int fd = ::open (target->getFullPathName().toRawUTF8(),
                           O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                           0644);

    if (fd < 0)
        return false;

    struct stat status {};
    auto ok = ::fstat (fd, &status) == 0 && S_ISREG (status.st_mode) && status.st_uid == ::geteuid();
    ok = ok && writeAll (fd, withCrLfLineEnds (text));
    ok = (::close (fd) == 0) && ok;
    return ok;
   #endif
}
