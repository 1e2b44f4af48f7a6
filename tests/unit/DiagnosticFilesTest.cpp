// The diagnostic file writers: CR LF line ends, replace against append, and
// what someone else may have planted at a fixed name in a shared folder.
#include <gtest/gtest.h>

#include "processor/DiagnosticFiles.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Exercises replaceDiagnosticFile, appendToDiagnosticFile and isUsableDiagnosticFolder against a
// private temporary folder that SetUp creates and TearDown deletes for each test. Tests plant
// symbolic links, a named pipe and a directory at the names the writers target. They then check
// the return values and what remains on disk, using folderListing. The listing includes hidden
// files, so any temporary file a replace leaves behind breaks the expected listings.
class DiagnosticFiles : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File fileNamed (const char* name) const { return folder.getChildFile (name); }

    // Everything in the folder, hidden files included.
    juce::StringArray folderListing() const
    {
        juce::StringArray names;
        for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (entry.getFileName());
        // Sorts case-sensitively so that the expected listings can be written in a fixed order.
        names.sort (false);
        return names;
    }

    // createTempFile only picks an unused name, and SetUp turns that name into a directory.
    const juce::File folder = juce::File::createTempFile ("diagnostics");
};

TEST_F (DiagnosticFiles, ReplaceThenAppendWriteCrLfLines)
{
    ASSERT_TRUE (replaceDiagnosticFile (folder, "probe.log", "old\nlines\n"));
    ASSERT_TRUE (replaceDiagnosticFile (folder, "probe.log", "first\n"));
    ASSERT_TRUE (appendToDiagnosticFile (folder, "probe.log", "second\n"));
    ASSERT_TRUE (appendToDiagnosticFile (folder, "new.log", "created\n"));
    // Text without a final newline is written as it is, with no line end added.
    ASSERT_TRUE (replaceDiagnosticFile (folder, "note.log", "no line end"));

    EXPECT_EQ (fileNamed ("probe.log").loadFileAsString(), "first\r\nsecond\r\n");
    EXPECT_EQ (fileNamed ("new.log").loadFileAsString(), "created\r\n");
    EXPECT_EQ (fileNamed ("note.log").loadFileAsString(), "no line end");
    EXPECT_EQ (folderListing(), juce::StringArray ({ "new.log", "note.log", "probe.log" }))
        << "no hidden file may be left behind";
}

TEST_F (DiagnosticFiles, PlantedLinkIsNeverFollowed)
{
    const auto victim = fileNamed ("victim.txt");
    ASSERT_TRUE (victim.replaceWithText ("precious"));
    // Both target names are symbolic links to victim before either writer runs.
    ASSERT_EQ (::symlink (victim.getFullPathName().toRawUTF8(), fileNamed ("appended.log").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (victim.getFullPathName().toRawUTF8(), fileNamed ("replaced.log").getFullPathName().toRawUTF8()), 0);

    EXPECT_FALSE (appendToDiagnosticFile (folder, "appended.log", "line\n"));
    // Append refuses the link. Replace succeeds by putting a regular file where the link was, and
    // victim keeps its text in both cases.
    EXPECT_TRUE (replaceDiagnosticFile (folder, "replaced.log", "line\n"));

    EXPECT_EQ (victim.loadFileAsString(), "precious");
    EXPECT_TRUE (fileNamed ("appended.log").isSymbolicLink());
    EXPECT_FALSE (fileNamed ("replaced.log").isSymbolicLink()) << "the link itself gives way to the new file";
    EXPECT_EQ (fileNamed ("replaced.log").loadFileAsString(), "line\r\n");
}

TEST_F (DiagnosticFiles, PlantedPipeOrFolderIsSkippedWithoutBlocking)
{
    // Opening a FIFO for writing blocks while no reader exists, so a writer that opens it normally
    // makes this test hang instead of fail.
    ASSERT_EQ (::mkfifo (fileNamed ("pipe.log").getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_TRUE (fileNamed ("folder.log").createDirectory());

    EXPECT_FALSE (appendToDiagnosticFile (folder, "pipe.log", "line\n"));
    EXPECT_FALSE (appendToDiagnosticFile (folder, "folder.log", "line\n"));
    EXPECT_FALSE (replaceDiagnosticFile (folder, "folder.log", "line\n"));

    EXPECT_TRUE (fileNamed ("folder.log").isDirectory());
    EXPECT_EQ (folderListing(), juce::StringArray ({ "folder.log", "pipe.log" }))
        << "a failed replace removes its hidden file";
}

TEST_F (DiagnosticFiles, UnusableFoldersAreSkipped)
{
    const auto regularFile = fileNamed ("plain.txt");
    ASSERT_TRUE (regularFile.create());

    // The three folders are unusable for different reasons: an empty path, a path that does not
    // exist, and a regular file.
    for (const auto& unusable : { juce::File(), fileNamed ("missing"), regularFile })
    {
        SCOPED_TRACE (unusable.getFullPathName().toStdString());
        EXPECT_FALSE (isUsableDiagnosticFolder (unusable));
        EXPECT_FALSE (replaceDiagnosticFile (unusable, "a.log", "line\n"));
        EXPECT_FALSE (appendToDiagnosticFile (unusable, "b.log", "line\n"));
        // Nothing may be created at either child name, even where the parent path exists as a
        // file.
        EXPECT_FALSE (unusable.getChildFile ("a.log").exists());
        EXPECT_FALSE (unusable.getChildFile ("b.log").exists());
    }

    EXPECT_TRUE (isUsableDiagnosticFolder (folder));
}
} // namespace
