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

// The page is drawn in a window of the web view's own process, so JUCE's menu
// never hears of the presses and keys that go to it: a press on the page left
// the menu open (and reached the page), and so did Escape once the page had
// the keyboard focus. While the menu is open, this takes the keyboard focus
// from the page, so keys reach the menu, and closes the menu when a mouse
// button goes down over the page or the page asks for the focus back (as it
// does when pressed). It watches the buttons only while the menu is open.
class KorvelleStandaloneWindow::MenuCloser final : private juce::Timer,
                                                   private juce::FocusChangeListener
{
public:
    MenuCloser (KorvelleStandaloneWindow& windowToWatch, juce::Component& focusWhileOpen)
        : window (windowToWatch)
    {
        focusWhileOpen.grabKeyboardFocus();
        juce::Desktop::getInstance().addFocusChangeListener (this);
        startTimer (pollIntervalMs);
    }

    ~MenuCloser() override
    {
        juce::Desktop::getInstance().removeFocusChangeListener (this);
    }

private:
    // Shorter than the briefest press a hand makes.
    static constexpr int pollIntervalMs = 15;

    bool isOnPage (juce::Component* component) const
    {
        auto* content = window.getContentComponent();
        return component != nullptr && content != nullptr && (component == content || content->isParentOf (component));
    }

    void timerCallback() override
    {
        const auto down = juce::ComponentPeer::getCurrentModifiersRealtime().isAnyMouseButtonDown();
        const auto pressed = down && ! wasDown;
        wasDown = down;

        // The menu lies over the page: a press on the menu is the menu's.
        if (pressed && isOnPage (juce::Desktop::getInstance().findComponentAt (juce::Desktop::getMousePosition())))
            close();
    }

    void globalFocusChanged (juce::Component* focused) override
    {
        if (isOnPage (focused))
            close();
    }

    void close()
    {
        stopTimer();
        juce::PopupMenu::dismissAllActiveMenus();
    }

    KorvelleStandaloneWindow& window;
    bool wasDown = true; // the press that opened the menu counts for nothing
};

void KorvelleStandaloneWindow::buttonClicked (juce::Button* button)
{
    juce::PopupMenu menu;
    menu.addItem (audioSettingsChoice, TRANS ("Audio/MIDI Settings..."));
    menu.addSeparator();
    menu.addItem (saveStateChoice, TRANS ("Save current state..."));
    menu.addItem (loadStateChoice, TRANS ("Load a saved state..."));
    menu.addSeparator();
    menu.addItem (resetStateChoice, TRANS ("Reset to default state"));

    menuCloser = std::make_shared<MenuCloser> (*this, *button);
    menu.showMenuAsync (juce::PopupMenu::Options(),
                        [window = juce::Component::SafePointer<KorvelleStandaloneWindow> (this)] (int choice)
                        {
                            if (window == nullptr)
                                return;

                            window->menuCloser = nullptr;
                            if (choice != 0)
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
