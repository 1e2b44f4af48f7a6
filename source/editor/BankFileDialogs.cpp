// Bank file dialogs: default folder, choosers owned by the dialogs object,
// the save and load steps and their replies to the page.
#include "editor/BankFileDialogs.h"
#include "editor/NativeArguments.h"
#include "editor/ProcessorCalls.h"

#include <algorithm>

namespace
{
const juce::String saveTitle { "Save Korvelle bank file" };
const juce::String loadTitle { "Load Korvelle bank file" };
// Passed to every chooser opened through launch, for both save and load.
const juce::String bankPattern { "*.korbank" };
const juce::String cannotWrite { "Cannot write bank file" };

class SystemBankFileChooser final : public BankFileChooser
{
public:
    SystemBankFileChooser (const juce::String& title, const juce::File& start, const juce::String& pattern)
        : chooser (title, start, pattern)
    {
    }

    // launchAsync returns at once; the result comes later. A cancelled dialog gives an empty File,
    // which the save and load handlers treat as a cancel.
    void launch (int flags, std::function<void (const juce::File&)> ended) override
    {
        // Destroying `chooser` closes its dialog and drops this callback unrun.
        chooser.launchAsync (flags, [ended = std::move (ended)] (const juce::FileChooser& finished)
        {
            ended (finished.getResult());
        });
    }

private:
    juce::FileChooser chooser;
};
} // namespace

std::unique_ptr<BankFileChooser> makeBankFileChooser (const juce::String& title, const juce::File& start,
                                                      const juce::String& pattern)
{
    return std::make_unique<SystemBankFileChooser> (title, start, pattern);
}

// Called afresh each time a dialog opens, through bankFolder, so a folder deleted between dialogs
// is made again.
juce::File getDefaultBankFolder (const juce::File& documentsFolder)
{
    auto folder = documentsFolder.getChildFile ("Korvelle");

    if (! folder.exists())
        folder.createDirectory();

    return folder;
}

juce::File getDefaultBankFolder()
{
    // The default folder sits in the user's documents directory.
    return getDefaultBankFolder (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
}

//==============================================================================
BankFileDialogs::BankFileDialogs (KorvelleAudioProcessor& p, BankFileChooserFactory factory)
    : processor (p), chooserFactory (std::move (factory)), bankFolder ([] { return getDefaultBankFolder(); })
{
}

BankFileDialogs::~BankFileDialogs()
{
    // Closing the open dialogs here means none of them can answer later.
    while (! openChoosers.empty())
        openChoosers.pop_back();
}

// Affects only dialogs opened afterwards; choosers already open are kept.
void BankFileDialogs::setChooserFactory (BankFileChooserFactory factory)
{
    chooserFactory = std::move (factory);
}

// The function is called at every open, so a new one applies from the next dialog.
void BankFileDialogs::setBankFolder (std::function<juce::File()> folder)
{
    bankFolder = std::move (folder);
}

// The chooser is stored in openChoosers before it launches, so it stays alive until its answer
// releases it or this object is destroyed. The callback holds a weak reference to this object and
// the chooser's raw pointer, used only to find the chooser again in release.
BankFileChooser& BankFileDialogs::launch (const juce::String& title, const juce::File& start, int flags,
                                          std::function<void (BankFileDialogs&, const juce::File&)> onEnded)
{
    openChoosers.push_back (chooserFactory (title, start, bankPattern));
    auto* chooser = openChoosers.back().get();

    chooser->launch (flags, [self = juce::WeakReference<BankFileDialogs> (this), chooser, onEnded] (const juce::File& result)
    {
        // The editor may have closed while the dialog was open: then nothing happens.
        if (auto* dialogs = self.get())
        {
            onEnded (*dialogs, result);
            // Released only after the handler has replied, so getNumOpenDialogs still counts the
            // dialog while its answer is being handled.
            dialogs->release (chooser);
        }
    });

    return *chooser;
}

// The chooser is found by pointer; a pointer no longer in the list is ignored. Erasing it destroys
// the chooser.
void BankFileDialogs::release (BankFileChooser* chooser)
{
    const auto it = std::find_if (openChoosers.begin(), openChoosers.end(),
                                  [chooser] (const auto& open) { return open.get() == chooser; });

    if (it != openChoosers.end())
        openChoosers.erase (it);
}

void BankFileDialogs::openSaveDialog (Completion completion)
{
    const auto folder = bankFolder();
    // Save starts on "untitled.korbank" inside the bank folder, with a warning before overwriting.
    launch (saveTitle, folder.getChildFile ("untitled.korbank"), saveFlags,
            [completion] (BankFileDialogs& dialogs, const juce::File& result)
            {
                dialogs.onSaveBankFileChosen (result, completion);
            });
}

void BankFileDialogs::openLoadDialog (Completion completion)
{
    const auto folder = bankFolder();
    launch (loadTitle, folder, openFlags,
            [completion] (BankFileDialogs& dialogs, const juce::File& result)
            {
                dialogs.onLoadBankFileChosen (result, completion);
            });
}

void BankFileDialogs::onSaveBankFileChosen (const juce::File& file, Completion completion)
{
    // An empty File means the dialog was cancelled. Because makeBridgeResult treats any non-empty
    // message as failure, the page gets success false with "Save canceled".
    if (file == juce::File())
    {
        completion (nativeArguments::makeBridgeResult ("Save canceled"));
        return;
    }

    saveBankToPath (file, std::move (completion));
}

void BankFileDialogs::onLoadBankFileChosen (const juce::File& file, Completion completion)
{
    if (file == juce::File())
    {
        completion (nativeArguments::makeBridgeResult ("Load canceled"));
        return;
    }

    // loadBankFromFile returns an error text that is empty on success. On success the reply also
    // carries the file's full path.
    const auto error = processorCalls::loadBankFromFile (processor, file);
    completion (nativeArguments::makeBridgeResult (error, file.getFullPathName()));
}

void BankFileDialogs::saveBankToPath (const juce::String& fullPath, Completion completion)
{
    // A path from the page must be a full one: a relative one (or one relative
    // to the home folder) would land wherever the working folder happens to be.
    if (fullPath.isEmpty() || ! juce::File::isAbsolutePath (fullPath) || fullPath.startsWithChar ('~'))
    {
        // For example, "" fails with "no file given", and "banks/a.korbank" or "~/a.korbank" fails
        // as "not a full path".
        completion (nativeArguments::makeBridgeResult (cannotWrite + (fullPath.isEmpty() ? ": no file given"
                                                                                         : ": " + fullPath + ": not a full path")));
        return;
    }

    saveBankToPath (juce::File (fullPath), std::move (completion));
}

void BankFileDialogs::saveBankToPath (const juce::File& file, Completion completion)
{
    // The bank extension is added or replaced: "/x/my" becomes "/x/my.korbank" and "/x/my.txt"
    // becomes "/x/my.korbank". The reply's path is the file actually written.
    const auto target = file.hasFileExtension (bankExtension) ? file : file.withFileExtension (bankExtension);
    const auto error = processorCalls::saveBankToFile (processor, target);
    completion (nativeArguments::makeBridgeResult (error, target.getFullPathName()));
}
