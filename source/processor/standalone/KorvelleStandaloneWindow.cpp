// The standalone window's options menu, with a checked state file load.
#include "processor/standalone/KorvelleStandaloneWindow.h"

#include "presets/StateFile.h"
#include "processor/PluginProcessor.h"

namespace
{
// JUCE's numbers, which its window's handleMenuResult answers.
enum MenuChoice
{
    audioSettingsChoice = 1,
    saveStateChoice,
    loadStateChoice,
    resetStateChoice,
};
} // namespace

void KorvelleStandaloneWindow::buttonClicked (juce::Button*)
{
    juce::PopupMenu menu;
    menu.addItem (audioSettingsChoice, TRANS ("Audio/MIDI Settings..."));
    menu.addSeparator();
    menu.addItem (saveStateChoice, TRANS ("Save current state..."));
    menu.addItem (loadStateChoice, TRANS ("Load a saved state..."));
    menu.addSeparator();
    menu.addItem (resetStateChoice, TRANS ("Reset to default state"));

    menu.showMenuAsync (juce::PopupMenu::Options(),
                        [window = juce::Component::SafePointer<KorvelleStandaloneWindow> (this)] (int choice)
                        {
                            if (window != nullptr && choice != 0)
                                window->handleMenuChoice (choice);
                        });
}

void KorvelleStandaloneWindow::handleMenuChoice (int choice)
{
    if (choice == loadStateChoice)
        askUserToLoadState();
    else
        handleMenuResult (choice);
}

// As JUCE's holder asks, remembering the folder in the same setting.
void KorvelleStandaloneWindow::askUserToLoadState()
{
    stateFileChooser = std::make_unique<juce::FileChooser> (TRANS ("Load a saved state"), pluginHolder->getLastFile());

    stateFileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                   [this] (const juce::FileChooser& chooser)
                                   {
                                       if (chooser.getResult() == juce::File())
                                           return;

                                       pluginHolder->setLastFile (chooser);
                                       loadState (chooser.getResult());
                                   });
}

void KorvelleStandaloneWindow::loadState (const juce::File& file)
{
    auto* processor = dynamic_cast<KorvelleAudioProcessor*> (pluginHolder->processor.get());
    if (processor == nullptr)
        return;

    const auto refusal = loadStateFromFile (*processor, file);
    if (refusal.isEmpty())
        return;

    messageBox = juce::AlertWindow::showScopedAsync (
        juce::MessageBoxOptions::makeOptionsOk (juce::AlertWindow::WarningIcon, TRANS ("Error whilst loading"), refusal),
        nullptr);
}
