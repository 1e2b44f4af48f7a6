// The bank file dialogs through a stand-in chooser: how they open, cancel,
// choose, and what happens when the editor goes away while one is open.
#include "FakeBankFileChooser.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Drives BankFileDialogs through FakeDialogs, which records each dialog it is asked to open and
// lets a test end it with a chosen or empty file. The fixture roots the bank folder under a
// temporary documents directory. The tests check each dialog's title, start, pattern and flags,
// the reply sent on cancel, and that destroying the dialogs before a dialog ends drops its reply
// and writes nothing. The free test checks that getDefaultBankFolder creates its subfolder when
// missing and accepts a plain file already at that path.
juce::String json (const juce::var& v) { return juce::JSON::toString (v, true); }

class BankDialogsTest : public ::testing::Test
{
protected:
    BankDialogsTest()
    {
        documents.getFile().createDirectory();
        // The bank folder comes from getDefaultBankFolder, which creates the subfolder under
        // documents when it is missing.
        dialogs->setBankFolder ([this] { return getDefaultBankFolder (documents.getFile()); });
    }

    KorvelleAudioProcessor processor;
    FakeDialogs fake;
    // Declared after processor and fake, so it is destroyed before them. The unique_ptr lets a
    // test destroy it early, as closing the editor would.
    std::unique_ptr<BankFileDialogs> dialogs = std::make_unique<BankFileDialogs> (processor, fake.factory());
    juce::TemporaryFile documents;
    Replies replies;
};

TEST_F (BankDialogsTest, OpenWithTitleStartPatternAndFlags)
{
    dialogs->openSaveDialog (replies.completion());
    dialogs->openLoadDialog (replies.completion());

    const auto folder = documents.getFile().getChildFile ("Korvelle");
    ASSERT_EQ (fake.opened.size(), 2u);

    EXPECT_EQ (fake.opened[0]->title, "Save Korvelle bank file");
    EXPECT_EQ (fake.opened[0]->start, folder.getChildFile ("untitled.korbank"));
    EXPECT_EQ (fake.opened[0]->pattern, "*.korbank");
    EXPECT_EQ (fake.opened[0]->flags, 134);

    EXPECT_EQ (fake.opened[1]->title, "Load Korvelle bank file");
    EXPECT_EQ (fake.opened[1]->start, folder);
    EXPECT_EQ (fake.opened[1]->pattern, "*.korbank");
    EXPECT_EQ (fake.opened[1]->flags, 5);

    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (dialogs->getNumOpenDialogs(), 2);
    EXPECT_TRUE (replies.received.empty());
}

TEST_F (BankDialogsTest, CancelAnswersOnceAndReleasesTheDialog)
{
    dialogs->openSaveDialog (replies.completion());
    dialogs->openLoadDialog (replies.completion());

    // Ending a dialog with an empty juce::File is a cancel.
    fake.opened[0]->end (juce::File());
    fake.opened[1]->end (juce::File());

    ASSERT_EQ (replies.received.size(), 2u);
    EXPECT_EQ (json (replies.received[0]), R"({"success": false, "message": "Save canceled"})");
    EXPECT_EQ (json (replies.received[1]), R"({"success": false, "message": "Load canceled"})");
    EXPECT_EQ (dialogs->getNumOpenDialogs(), 0);
    EXPECT_FALSE (fake.opened[0]->chooserAlive);
    // A canceled save must leave no file in the bank folder.
    EXPECT_EQ (documents.getFile().getChildFile ("Korvelle").getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST_F (BankDialogsTest, DialogEndedAfterTheEditorIsGoneDoesNothing)
{
    dialogs->openSaveDialog (replies.completion());
    dialogs->openLoadDialog (replies.completion());
    const auto chosen = documents.getFile().getChildFile ("late");

    dialogs.reset(); // the editor closes with both dialogs open

    EXPECT_FALSE (fake.opened[0]->chooserAlive);
    // Ending the dialogs after the reset must neither reply nor write the chosen file, whether or
    // not the bank extension is added.
    fake.opened[0]->end (chosen);
    fake.opened[1]->end (chosen);

    EXPECT_TRUE (replies.received.empty());
    EXPECT_FALSE (chosen.withFileExtension ("korbank").exists());
    EXPECT_FALSE (chosen.exists());
}

TEST (DefaultBankFolder, IsCreatedWhenMissingAndAPlainFileCountsAsExisting)
{
    juce::TemporaryFile documents;
    documents.getFile().createDirectory();
    const auto folder = documents.getFile().getChildFile ("Korvelle");

    EXPECT_EQ (getDefaultBankFolder (documents.getFile()), folder);
    EXPECT_TRUE (folder.isDirectory());

    folder.deleteRecursively();
    getDefaultBankFolder (documents.getFile());
    EXPECT_TRUE (folder.isDirectory()) << "created again after being deleted";

    folder.deleteRecursively();
    // A regular file now sits at the folder's path. It is returned unchanged and is not replaced
    // by a directory.
    folder.replaceWithText ("not a folder");
    EXPECT_EQ (getDefaultBankFolder (documents.getFile()), folder);
    EXPECT_TRUE (folder.existsAsFile());
}
} // namespace
