// The native functions called directly with argument arrays, as the page calls
// them: the numeric rule, exact reply shapes and texts, and their effects.
#include "FakeBankFileChooser.h"
#include "editor/EditorSize.h"
#include "editor/NativeArguments.h"
#include "editor/NativeFunctions.h"
#include "presets/SlotLimits.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using Args = juce::Array<juce::var>;

// Calls the registered native functions directly through nativeFunctionTable, the way the page
// does, and checks their exact replies as JSON text. The fixture wires one processor, a bare
// juce::Component as the editor, and BankFileDialogs over FakeDialogs into a NativeCallContext
// that every call receives. The call helper finds an entry by name, runs its body with a Replies
// completion, and fails unless exactly one reply arrives. Free tests pin the table order and the
// nativeArguments rules for what counts as a number and how it becomes an int, and the slot and
// resize checks rely on those rules.
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    // The returned var holds the new object by reference count, so no explicit delete is needed.
    auto* o = new juce::DynamicObject();
    for (const auto& [key, value] : properties)
        o->setProperty (key, value);
    return o;
}

juce::String json (const juce::var& v)
{
    // Uses the one-line form so that replies compare as exact strings, with key order included.
    return juce::JSON::toString (v, true);
}

class NativeFunctionsTest : public ::testing::Test
{
protected:
    NativeFunctionsTest()
    {
        // Starts at (10, 20) so the resize tests can check that the position is kept.
        editor.setBounds (10, 20, 1024, 720);
        // Bank dialogs start in a temporary folder, not in the user's documents.
        dialogs.setBankFolder ([this] { return folder.getFile(); });
    }

    // Calls a native by its registered name and returns its only reply.
    juce::var call (const char* name, const Args& arguments = {})
    {
        for (const auto& entry : nativeFunctionTable())
        {
            if (juce::String (entry.name) == name)
            {
                Replies replies;
                entry.body (context, arguments, replies.completion());
                // A native that never answers, or answers more than once, is reported here, and
                // the first reply is still returned.
                EXPECT_EQ (replies.received.size(), 1u) << name << " must answer exactly once";
                return replies.received.empty() ? juce::var() : replies.received.front();
            }
        }

        ADD_FAILURE() << "no native function " << name;
        return {};
    }

    KorvelleAudioProcessor processor;
    juce::Component editor;
    FakeDialogs fakeDialogs;
    // Declared after processor and fakeDialogs because it is built from both, and members are
    // constructed in declaration order.
    BankFileDialogs dialogs { processor, fakeDialogs.factory() };
    NativeCallContext context { processor, editor, dialogs };
    juce::TemporaryFile folder;
};

TEST (NativeFunctionTable, RegistersTheTwentyNamesInOrder)
{
    const juce::StringArray expected { "playNote", "releaseNote", "resizeEditor", "panicAll", "getVoiceUsage",
                                       "getPendingMidiNotes", "getOscilloscopeSamples", "getOscillatorActivityStates",
                                       "getTempoSyncInfo", "setProjectBpm", "saveBankFile", "loadBankFile",
                                       "createNewBank", "loadSinglePatchSlot", "loadMultiPatchSlot",
                                       "saveSinglePatchSlot", "saveMultiPatchSlot", "getSingleBankMetadata",
                                       "getMultiBankMetadata", "copyToClipboard" };
    juce::StringArray names;
    for (const auto& entry : nativeFunctionTable())
        names.add (entry.name);

    // Whole arrays are compared, so order matters as well as names.
    EXPECT_EQ (names, expected);
}

TEST (NativeArgumentRule, OnlyIntsAndDoublesAreNumbers)
{
    EXPECT_TRUE (nativeArguments::isNumeric (60));
    EXPECT_TRUE (nativeArguments::isNumeric (60.5));

    // A 64-bit int, a bool and a numeric text are all refused, so only var's int and double kinds
    // count as numbers.
    for (const auto& notNumeric : { juce::var ((juce::int64) 60), juce::var (true), juce::var ("60"), juce::var(),
                                    juce::var::undefined(), juce::var (new juce::DynamicObject()),
                                    juce::var (juce::Array<juce::var> { 60 }) })
        EXPECT_FALSE (nativeArguments::isNumeric (notNumeric)) << json (notNumeric);
}

TEST (NativeArgumentRule, WholeNumbersTruncateAndSaturate)
{
    constexpr auto maxInt = std::numeric_limits<int>::max();
    constexpr auto minInt = std::numeric_limits<int>::min();

    // Doubles truncate toward zero, so -0.5 gives 0 and -2.7 gives -2. Values beyond the int
    // range, including infinity, saturate, and NaN gives 0.
    const std::vector<std::pair<juce::var, int>> cases {
        { 60.9, 60 }, { -0.5, 0 }, { -2.7, -2 }, { 7, 7 },
        { 3.0e9, maxInt }, { -3.0e9, minInt }, { 1.0e300, maxInt },
        { std::numeric_limits<double>::infinity(), maxInt },
        { std::numeric_limits<double>::quiet_NaN(), 0 },
    };

    for (const auto& [value, expected] : cases)
        EXPECT_EQ (nativeArguments::toWholeNumber (value), expected) << static_cast<double> (value);
}

TEST_F (NativeFunctionsTest, NoteAndEditorFunctionsAnswerTrueWhateverTheArguments)
{
    // The calls cover missing arguments, a text argument and a 64-bit note number, and each must
    // still answer true.
    const std::vector<std::pair<const char*, Args>> calls {
        { "playNote", { 60, 0.9, 1 } },
        { "playNote", { 60, 0.9 } },
        { "playNote", { 60, "0.9", 1 } },
        { "playNote", { (juce::int64) 1 << 40, 0.9, 1 } },
        { "releaseNote", { 60, 1 } },
        { "releaseNote", { 60 } },
        { "resizeEditor", {} },
        { "panicAll", { "ignored" } },
    };

    for (const auto& [name, arguments] : calls)
    {
        const auto reply = call (name, arguments);
        EXPECT_TRUE (reply.isBool() && static_cast<bool> (reply)) << name << " " << json (arguments);
    }
}

TEST_F (NativeFunctionsTest, ResizeEditorKeepsThePositionNeedsTwoNumbersAndStaysBounded)
{
    // The width and height change while x and y stay at 10 and 20.
    call ("resizeEditor", { 1024, 600 });
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (10, 20, 1024, 600));

    // A lone number, or a text second number, leaves the bounds unchanged.
    call ("resizeEditor", { 800 });
    call ("resizeEditor", { 800, "600" });
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (10, 20, 1024, 600));

    // -5 becomes a width of 0, and 600.7 truncates to 600.
    call ("resizeEditor", { -5, 600.7 });
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (10, 20, 0, 600));

    // Bounded (here by the layout, or by a smaller display when there is one).
    call ("resizeEditor", { 40000, 1.0e12 });
    EXPECT_EQ (editor.getPosition(), juce::Point<int> (10, 20));
    EXPECT_GT (editor.getWidth(), 0);
    EXPECT_LE (editor.getWidth(), editorSize::largestWidth);
    EXPECT_LE (editor.getHeight(), editorSize::largestHeight);
}

TEST_F (NativeFunctionsTest, VoiceUsageIsTheShareOfTwentyFourVoicesInFloat)
{
    // Expected shares are computed in float and widened, because 1.0f / 24.0f differs from the
    // double 1/24.
    const std::vector<std::pair<int, double>> cases {
        { 0, 0.0 }, { 1, static_cast<double> (1.0f / 24.0f) }, { 6, 0.25 }, { 12, 0.5 }, { 24, 1.0 },
    };

    for (const auto& [count, expected] : cases)
    {
        // Only the number of entries in voices affects the share.
        processor.voices.assign ((size_t) count, Voice{});
        const auto reply = call ("getVoiceUsage");
        ASSERT_TRUE (reply.isDouble());
        EXPECT_EQ (static_cast<double> (reply), expected) << count << " voices";
    }
}

TEST_F (NativeFunctionsTest, SetProjectBpmClampsAndKeepsTheTempoForNonNumbers)
{
    struct Case { Args arguments; double expected; };
    // The tempo is clamped to 1..999 and the text "140" is parsed. true, void and a non-numeric
    // text all end at 1.0, the same as 0, and extra arguments are ignored.
    const std::vector<Case> cases {
        { { 0 }, 1.0 },
        { { 1200 }, 999.0 },
        { { 140.5 }, 140.5 },
        { { "140" }, 140.0 },
        { { true }, 1.0 },
        { { juce::var() }, 1.0 },
        { { "not a number" }, 1.0 },
        { { 90, "extra" }, 90.0 },
    };

    for (const auto& c : cases)
    {
        // The tempo is reset before each case, so a result cannot carry over from the previous
        // case.
        processor.projectBpm = 120.0;
        const auto reply = call ("setProjectBpm", c.arguments);
        EXPECT_EQ (processor.projectBpm.load(), c.expected) << json (c.arguments);
        EXPECT_EQ (static_cast<double> (reply.getProperty ("projectBpm", {})), c.expected) << json (c.arguments);
    }

    // No argument, NaN, infinity and a text that overflows a double all leave the tempo as it was
    // instead of clamping it.
    for (const auto& keeps : { Args{}, Args { std::numeric_limits<double>::quiet_NaN() },
                               Args { std::numeric_limits<double>::infinity() }, Args { "1e999" } })
    {
        processor.projectBpm = 133.0;
        call ("setProjectBpm", keeps);
        EXPECT_EQ (processor.projectBpm.load(), 133.0) << json (keeps);
    }
}

// Copying itself needs a display; what it refuses never reaches the clipboard.
TEST_F (NativeFunctionsTest, CopyToClipboardRefusesAllButATextOfBoundedLength)
{
    // The refused arguments are none, a number, void, a bool, an array holding text, and a
    // 1025-character text, which is already over the length cap.
    for (const auto& refused : { Args{}, Args { 2.0 }, Args { juce::var() }, Args { true },
                                 Args { juce::var (juce::Array<juce::var> { "2.0000" }) },
                                 Args { juce::String::repeatedString ("9", 1025) } })
        EXPECT_EQ (call ("copyToClipboard", refused), juce::var (false)) << json (refused).substring (0, 80);
}

TEST_F (NativeFunctionsTest, PatchFunctionsAnswerTheirFailureTexts)
{
    struct Case { const char* name; Args arguments; const char* message; };
    // Malformed arguments report Invalid parameters before any range check. Slots 0..63 and
    // oscillator indexes 0..2 pass, so 64, -1, 3 and 1.0e12 (which saturates) are out of range.
    const std::vector<Case> cases {
        { "loadMultiPatchSlot",  {},                      "Invalid parameters" },
        { "loadMultiPatchSlot",  { "3" },                 "Invalid parameters" },
        { "loadMultiPatchSlot",  { (juce::int64) 3 },     "Invalid parameters" },
        { "loadMultiPatchSlot",  { 64 },                  "Slot out of range" },
        { "loadMultiPatchSlot",  { -1 },                  "Slot out of range" },
        { "loadMultiPatchSlot",  { 1.0e12 },              "Slot out of range" },
        { "loadSinglePatchSlot", { 0 },                   "Invalid parameters" },
        { "loadSinglePatchSlot", { 0, true },             "Invalid parameters" },
        { "loadSinglePatchSlot", { 3, 0 },                "Oscillator index or slot out of range" },
        { "loadSinglePatchSlot", { 0, 64 },               "Oscillator index or slot out of range" },
        { "saveSinglePatchSlot", { 0, 70, object ({ { "name", "x" } }) }, "Oscillator index or slot out of range" },
        { "saveSinglePatchSlot", { 0 },                   "Invalid parameters" },
        { "saveMultiPatchSlot",  { "2", "name" },         "Invalid parameters" },
        { "saveMultiPatchSlot",  { -1 },                  "Slot out of range" },
    };

    for (const auto& c : cases)
    {
        const auto reply = call (c.name, c.arguments);
        EXPECT_EQ (json (reply), json (object ({ { "success", false }, { "message", c.message } })))
            << c.name << " " << json (c.arguments);
    }
}

TEST_F (NativeFunctionsTest, SlotWithoutPatchTreeIsReportedNotApplied)
{
    // An empty ValueTree marks the slot as holding no patch.
    processor.singleBankSlots[5].patch = juce::ValueTree();
    processor.multiBankSlots[63].patch = juce::ValueTree();

    EXPECT_EQ (call ("loadSinglePatchSlot", { 2, 5 }).getProperty ("message", {}).toString(), "Single patch slot not loaded");
    // 63.9 truncates to slot 63, the slot that was just emptied.
    EXPECT_EQ (call ("loadMultiPatchSlot", { 63.9 }).getProperty ("message", {}).toString(), "Multi patch slot not loaded");
}

TEST_F (NativeFunctionsTest, SuccessfulPatchCallsAnswerSuccessWithEmptyMessageAndNoPath)
{
    const auto success = json (object ({ { "success", true }, { "message", "" } }));

    // -0.5 truncates to slot 0, so it is in range.
    EXPECT_EQ (json (call ("loadMultiPatchSlot", { -0.5 })), success);
    EXPECT_EQ (json (call ("loadSinglePatchSlot", { 2, 63 })), success);
    EXPECT_EQ (json (call ("saveMultiPatchSlot", { 2, "Bright lead" })), success);
    EXPECT_EQ (json (call ("saveSinglePatchSlot", { 0, 1, object ({ { "name", "Pad" }, { "type", "Pad" } }) })), success);
    EXPECT_EQ (json (call ("createNewBank", { "ignored" })),
               json (object ({ { "success", true }, { "message", "new bank created" } })));
}

TEST_F (NativeFunctionsTest, SlotTextsOverTheCapArriveCutAndComeBackThroughTheState)
{
    // over is longer than maxSlotTextLength, and cut keeps its first maxSlotTextLength characters,
    // which each listing must report.
    const auto over = juce::String::repeatedString (juce::String::fromUTF8 ("\"&\xc3\xa9"), maxSlotTextLength) + "x";
    const auto cut = over.substring (0, maxSlotTextLength);
    const auto texts = object ({ { "name", over }, { "type", over }, { "description", over }, { "author", over } });

    ASSERT_TRUE (call ("saveSinglePatchSlot", { 1, 3, texts })["success"]);
    ASSERT_TRUE (call ("saveMultiPatchSlot", { 7, texts })["success"]);

    // Each listing is indexed first by slot and then by key.
    for (const auto& [slot, listing] : { std::pair { 3, call ("getSingleBankMetadata") },
                                         std::pair { 7, call ("getMultiBankMetadata") } })
        for (const auto* key : { "name", "type", "description", "author" })
            EXPECT_EQ (listing[slot][key].toString(), cut) << slot << " " << key;

    // The state is saved into a fresh processor, and its listings must equal the live ones, so the
    // cut texts survive a save and restore.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    KorvelleAudioProcessor restored;
    restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_EQ (json (restored.getSingleBankSlotInfo()), json (call ("getSingleBankMetadata")));
    EXPECT_EQ (json (restored.getMultiBankSlotInfo()), json (call ("getMultiBankMetadata")));
}

TEST_F (NativeFunctionsTest, SaveBankFileRefusesEmptyAndRelativePathsWithoutTouchingTheDisk)
{
    const auto cannotWrite = [] (const juce::String& why)
    {
        return json (object ({ { "success", false }, { "message", "Cannot write bank file: " + why } }));
    };
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();

    // An empty path is refused with its own reason.
    EXPECT_EQ (json (call ("saveBankFile", { "" })), cannotWrite ("no file given"));

    // Every path here is refused as not full, including one with a leading ~. Nothing may appear
    // in the working directory.
    for (const juce::String path : { "relative-bank.korbank", "folder/bank", "./bank.korbank", "~/bank.korbank" })
    {
        EXPECT_EQ (json (call ("saveBankFile", { path })), cannotWrite (path + ": not a full path")) << path;
        EXPECT_FALSE (workingFolder.getChildFile ("relative-bank.korbank").exists());
        EXPECT_FALSE (workingFolder.getChildFile ("folder").exists());
    }

    // A path argument, even a refused one, never opens the save dialog.
    EXPECT_TRUE (fakeDialogs.opened.empty());
}

TEST_F (NativeFunctionsTest, SaveBankFileWithoutAPathOpensTheSaveDialog)
{
    // Any argument that is not a text path opens the dialog. Its reply comes only when the dialog
    // ends, so none arrives here.
    for (const auto& arguments : { Args{}, Args { 5 }, Args { juce::var() }, Args { object ({}) } })
    {
        Replies replies;
        // Called directly instead of through call, because call would flag the missing reply as a
        // failure.
        natives::saveBankFile (context, arguments, replies.completion());
        EXPECT_TRUE (replies.received.empty()) << "answers when the dialog ends";
    }

    ASSERT_EQ (fakeDialogs.opened.size(), 4u);
    for (const auto& dialog : fakeDialogs.opened)
        EXPECT_EQ (dialog->title, "Save Korvelle bank file");
}
} // namespace
