// Opens the VST3 plug-in's editor in a host, twice, and checks what the
// editor's web view leaves in the home folder (the host test program's own,
// see its main): one pair of folders of the product's, the same on every
// opening. Needs a display: CTest runs it on a virtual one.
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

        // A process that ends meanwhile fails the read: it is gone, so left out.
        std::string stat;
        try
        {
            std::ifstream statFile (entry.path() / "stat");
            stat.assign (std::istreambuf_iterator<char> (statFile), {});
        }
        catch (const std::exception&)
        {
            continue;
        }

        const auto open = stat.find ('('), close = stat.rfind (')');
        if (open == std::string::npos || close == std::string::npos)
            continue;

        // After the name: the state, then the parent's id.
        std::istringstream rest (stat.substr (close + 1));
        std::string state;
        int parent = 0;
        rest >> state >> parent;

        // Ended, waiting only to be reaped: JUCE leaves a gsettings that took
        // longer than it waits so, and it is no part of the web view.
        if (state == "Z")
            continue;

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

// WebKit's cache and data folders of the product's, in the cache and data
// homes (by default under the home).
const std::set<std::string> productFolders { ".cache/Korvelle", ".local/share/Korvelle" };

// The paths with everything inside the product's folders folded into the
// folder: what WebKit keeps there for the page's one origin is its own
// business, and it makes some of it once, at a time of its choosing.
std::set<std::string> foldedIntoProductFolders (const std::set<std::string>& paths)
{
    std::set<std::string> folded;

    for (const auto& path : paths)
    {
        auto shown = path;

        for (const auto& folder : productFolders)
            if (path.rfind (folder + "/", 0) == 0)
                shown = folder;

        folded.insert (shown);
    }

    return folded;
}

} // namespace

// WebKit names its cache and data folders after the program, and a
// plug-in's web view runs from a temporary file with a random name: each
// opening left two new folders (temp_<hex>_juce_linux_subprocess) in
// ~/.cache and ~/.local/share. They are the standalone's folders now.
TEST (Vst3HostEditor, OpeningTheEditorTwiceKeepsItsDataInOneFixedFolder)
{
    if (std::getenv ("KORVELLE_HOST_EDITOR_ON_DISPLAY") == nullptr)
        GTEST_SKIP() << "opens windows: run on a virtual display as vst3_editor_keeps_one_folder_in_the_home";

    const std::filesystem::path home (std::getenv ("HOME"));
    ignoreXErrorsAsHostsDo();
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto before = foldedIntoProductFolders (everythingUnder (home));
    std::set<std::string> afterFirstOpening;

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
            << "opening " << opening << ": the web view's processes outlived the editor: "
            << ::testing::PrintToString (processesBelowThisOne());
        const auto after = foldedIntoProductFolders (everythingUnder (home));

        // New besides the product's folders and the folders that hold them,
        // each by its top-most folder only.
        const auto unexpected = [&] (const std::string& path)
        {
            return ! path.empty() && before.count (path) == 0 && productFolders.count (path) == 0
                   && path != ".cache" && path != ".local" && path != ".local/share";
        };
        std::set<std::string> strays;

        for (const auto& path : after)
            if (unexpected (path) && ! unexpected (std::filesystem::path (path).parent_path().string()))
                strays.insert (path);

        EXPECT_TRUE (strays.empty()) << "opening " << opening << " left " << ::testing::PrintToString (strays);

        if (opening == 1)
            afterFirstOpening = after;
        else
            EXPECT_EQ (after, afterFirstOpening) << "the second opening left something new";
    }
}
