// JUCE's standalone window with its options menu, whose "Load a saved
// state..." reads the chosen file as untrusted input and says when it refuses
// it, and which closes on a press on the page and on Escape. Built into the
// standalone program only.
#pragma once

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

class KorvelleStandaloneWindow final : public juce::StandaloneFilterWindow
{
public:
    using juce::StandaloneFilterWindow::StandaloneFilterWindow;

private:
    // JUCE's window answers its options button here; the menu is JUCE's own.
    void buttonClicked (juce::Button*) override;
    void handleMenuChoice (int choice);
    void askUserToLoadState();
    void loadState (const juce::File& file);

    class MenuCloser;
    // Shared only so that the inherited constructors need not see its type.
    std::shared_ptr<MenuCloser> menuCloser;
    std::unique_ptr<juce::FileChooser> stateFileChooser;
    juce::ScopedMessageBox messageBox;
};
