// Opens the VST3 plug-in's editor in a host, twice, and checks that the
// editor's web view leaves nothing in the home folder (the host test program's
// own, see its main). Needs a display: CTest runs it on a virtual one.
#include "HostedPlugin.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

namespace juce::detail
{
// JUCE's own step of the message loop; lets a test wait without a modal loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (5);
    }

    return true;
}

void pumpFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    pumpUntil ([end] { return juce::Time::getMillisecondCounter() > end; }, milliseconds + 1000);
}

// The names (as /proc shows them, cut to 15 characters) of every process
// below this one: the web view's helper and WebKit's processes under it.
std::vector<std::string> processesBelowThisOne()
{
    std::multimap<int, int> childrenOf;
    std::map<int, std::string> names;

    for (const auto& entry : std::filesystem::directory_iterator ("/proc"))
    {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of ("0123456789") != std::string::npos)
            continue;

        std::ifstream statFile (entry.path() / "stat");
        std::string stat ((std::istreambuf_iterator<char> (statFile)), {});
        const auto open = stat.find ('('), close = stat.rfind (')');
        if (open == std::string::npos || close == std::string::npos)
            continue;

        // After the name: the state, then the parent's id.
        std::istringstream rest (stat.substr (close + 1));
        std::string state;
        int parent = 0;
        rest >> state >> parent;
        childrenOf.emplace (parent, std::stoi (name));
        names[std::stoi (name)] = stat.substr (open + 1, close - open - 1);
    }

    std::vector<std::string> found;
    std::vector<int> toVisit { (int) ::getpid() };

    while (! toVisit.empty())
    {
        const auto pid = toVisit.back();
        toVisit.pop_back();

        for (auto [it, end] = childrenOf.equal_range (pid); it != end; ++it)
        {
            found.push_back (names[it->second]);
            toVisit.push_back (it->second);
        }
    }

    return found;
}

bool webKitPageProcessRuns()
{
    for (const auto& name : processesBelowThisOne())
        if (name.rfind ("WebKitWebProces", 0) == 0)
            return true;

    return false;
}

// Hosts keep the X errors of the plug-ins they show to themselves, as
// JUCE's own standalone apps do. Without a window manager the plug-in's
// window asks about atoms that no one made, and Xlib's default handler would
// end the whole program.
void ignoreXErrorsAsHostsDo()
{
    using Handler = int (*) (void*, void*);
    if (auto* xlib = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        if (auto* setHandler = reinterpret_cast<Handler (*) (Handler)> (::dlsym (xlib, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
}

// Every file and folder under the folder, by path relative to it, but for
// GStreamer's registry: one cache in a fixed place that every GStreamer
// program on the machine shares (WebKit's page process loads GStreamer), made
// on the first run and kept up to date after.
std::set<std::string> everythingUnder (const std::filesystem::path& folder)
{
    std::set<std::string> found;

    for (const auto& entry : std::filesystem::recursive_directory_iterator (folder))
        found.insert (std::filesystem::relative (entry.path(), folder).string());

    for (const auto* shared : { ".cache", ".cache/gstreamer-1.0", ".cache/gstreamer-1.0/registry.x86_64.bin" })
        found.erase (shared);

    return found;
}

} // namespace

// WebKit kept its cache and data in folders named after the program, and a
// plug-in's web view runs from a temporary file with a random name: each
// opening left two new folders in ~/.cache and ~/.local/share.
TEST (Vst3HostEditor, OpeningTheEditorTwiceLeavesNothingInTheHome)
{
    if (std::getenv ("KORVELLE_HOST_EDITOR_ON_DISPLAY") == nullptr)
        GTEST_SKIP() << "opens windows: run on a virtual display as vst3_editor_leaves_nothing_in_the_home";

    const std::filesystem::path home (std::getenv ("HOME"));
    ignoreXErrorsAsHostsDo();
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto before = everythingUnder (home);

    for (int opening = 1; opening <= 2; ++opening)
    {
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);

            juce::DocumentWindow window ("Korvelle", juce::Colours::black, 0);
            window.setUsingNativeTitleBar (true);
            window.setContentNonOwned (editor.get(), true);
            window.setVisible (true);

            ASSERT_TRUE (pumpUntil (webKitPageProcessRuns, 60000)) << "opening " << opening << ": no WebKit page process started";
            // The page loads and runs meanwhile; WebKit's folders appeared within a second.
            pumpFor (4000);
            window.clearContentComponent();
        }

        ASSERT_TRUE (pumpUntil ([] { return processesBelowThisOne().empty(); }, 30000))
            << "opening " << opening << ": the web view's processes outlived the editor";
        EXPECT_EQ (everythingUnder (home), before) << "after opening " << opening;
    }
}
