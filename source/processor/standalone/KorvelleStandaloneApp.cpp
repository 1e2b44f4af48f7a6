// The standalone program's application class, in place of JUCE's default one:
// JUCE's window (with a checked state file load) and plug-in holder, our
// settings file, the start-up probe after each processor is created and once
// the window is shown, Ctrl+C, SIGTERM and SIGHUP that quit at any time, and
// the plug-in state saved on every way out, those signals included.
// Built into the standalone program only.
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "processor/KeyboardBreak.h"
#include "processor/ProcessorCreationHook.h"
#include "processor/StartupProbe.h"
#include "processor/standalone/KorvelleStandaloneWindow.h"

namespace
{
juce::PropertiesFile::Options settingsFileOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Korvelle";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";

    // A folder of its own in the user's application-data folder.
   #if JUCE_LINUX || JUCE_BSD
    options.folderName = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                             .getChildFile ("Korvelle")
                             .getFullPathName();
   #else
    options.folderName = "Korvelle";
   #endif

    return options;
}

class KorvelleStandaloneApp final : public juce::JUCEApplication
{
public:
    KorvelleStandaloneApp()
    {
        appProperties.setStorageParameters (settingsFileOptions());
        afterProcessorCreated = runProcessorCreationAdditions;
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // Before the editor's web view starts: a Ctrl+C during its start-up
        // would otherwise hang the program instead of quitting it. SIGTERM
        // and SIGHUP then take the same way out.
        if (letKeyboardBreakRestartSystemCalls())
            letTerminationQuitLikeKeyboardBreak();

        if (! juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            mainWindow = std::make_unique<KorvelleStandaloneWindow> (
                getApplicationName(),
                juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                createPluginHolder());
            mainWindow->setVisible (true);
        }
        else
        {
            pluginHolder = createPluginHolder();
        }

        runApplicationStartAdditions();
    }

    void shutdown() override
    {
        // JUCE answers Ctrl+C (and so SIGTERM and SIGHUP) with a plain quit that skips
        // systemRequestedQuit, so the state is saved here as well.
        saveStateOfEveryHolder();

        pluginHolder = nullptr;
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
        afterProcessorCreated = nullptr;
    }

    void systemRequestedQuit() override
    {
        saveStateOfEveryHolder();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    std::unique_ptr<juce::StandalonePluginHolder> createPluginHolder()
    {
        return std::make_unique<juce::StandalonePluginHolder> (appProperties.getUserSettings(), false);
    }

    void saveStateOfEveryHolder()
    {
        if (pluginHolder != nullptr)
            pluginHolder->savePluginState();

        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();
    }

    juce::ApplicationProperties appProperties;
    std::unique_ptr<KorvelleStandaloneWindow> mainWindow;
    std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new KorvelleStandaloneApp();
}
