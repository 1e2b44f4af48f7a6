// The bank file dialogs and the write step behind "saveBankFile" and
// "loadBankFile". The editor owns one of these; it owns every dialog it opens,
// so a dialog never outlives the editor, and a dialog that ends after the
// editor has gone neither writes, reads nor answers the page.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>
#include <vector>

class KorvelleAudioProcessor;

// One open dialog. `ended` runs once, on the message thread, with the chosen
// file (an empty File when cancelled), unless the chooser is destroyed first.
class BankFileChooser
{
public:
    virtual ~BankFileChooser() = default;
    virtual void launch (int flags, std::function<void (const juce::File&)> ended) = 0;
};

// Makes a chooser from a title, a starting file or folder and a file pattern.
// The editor uses the operating system's dialog; tests put a stand-in here.
using BankFileChooserFactory = std::function<std::unique_ptr<BankFileChooser> (const juce::String& title,
                                                                               const juce::File& start,
                                                                               const juce::String& pattern)>;

std::unique_ptr<BankFileChooser> makeBankFileChooser (const juce::String& title, const juce::File& start,
                                                      const juce::String& pattern);

// "Korvelle" in the given documents folder (the user's own by default), created when missing.
juce::File getDefaultBankFolder();
juce::File getDefaultBankFolder (const juce::File& documentsFolder);

class BankFileDialogs
{
public:
    using Completion = std::function<void (juce::var)>;

    static constexpr const char* bankExtension = "korbank";
    static constexpr int saveFlags = juce::FileBrowserComponent::saveMode
                                   | juce::FileBrowserComponent::canSelectFiles
                                   | juce::FileBrowserComponent::warnAboutOverwriting;
    static constexpr int openFlags = juce::FileBrowserComponent::openMode
                                   | juce::FileBrowserComponent::canSelectFiles;

    explicit BankFileDialogs (KorvelleAudioProcessor&, BankFileChooserFactory = makeBankFileChooser);
    ~BankFileDialogs();

    void openSaveDialog (Completion);
    void openLoadDialog (Completion);

    // Writes the bank to a full path from the page, forcing the bank extension.
    void saveBankToPath (const juce::String& fullPath, Completion);
    void saveBankToPath (const juce::File&, Completion);

    void setChooserFactory (BankFileChooserFactory);
    void setBankFolder (std::function<juce::File()>);
    int getNumOpenDialogs() const noexcept { return (int) openChoosers.size(); }

private:
    BankFileChooser& launch (const juce::String& title, const juce::File& start, int flags,
                             std::function<void (BankFileDialogs&, const juce::File&)> onEnded);
    void release (BankFileChooser*);
    void onSaveBankFileChosen (const juce::File&, Completion);
    void onLoadBankFileChosen (const juce::File&, Completion);

    KorvelleAudioProcessor& processor;
    BankFileChooserFactory chooserFactory;
    std::function<juce::File()> bankFolder;
    std::vector<std::unique_ptr<BankFileChooser>> openChoosers;

    JUCE_DECLARE_WEAK_REFERENCEABLE (BankFileDialogs)
    JUCE_DECLARE_NON_COPYABLE (BankFileDialogs)
};
