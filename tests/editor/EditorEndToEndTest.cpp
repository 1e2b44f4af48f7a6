// The real editor with the real web view (WebKitGTK) in a window on a virtual
// display: the page loads from the resource provider, calls native functions
// through the bridge module, and parameters move both ways through relays.
// Leaves a screenshot in artefacts/.
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <filesystem>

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

class EditorEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<KorvelleAudioProcessor>();
        processor->prepareToPlay (44100.0, 512);
        openEditor();
    }

    void TearDown() override
    {
        closeEditor();
        processor.reset();
    }

    // Opens an editor in a window, as a host does, and waits until its page
    // has loaded and the bridge module is reachable from the test.
    void openEditor()
    {
        editor.reset (dynamic_cast<KorvelleAudioProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);

        window = std::make_unique<juce::DocumentWindow> ("Korvelle", juce::Colours::black, 0);
        window->setUsingNativeTitleBar (true);
        window->setContentNonOwned (editor.get(), true);
        window->setTopLeftPosition (0, 0);
        window->setVisible (true);

        ASSERT_TRUE (pumpUntil ([this] { return evaluate ("document.readyState === 'complete' && "
                                                          "location.href.startsWith('juce://juce.backend/') && "
                                                          "typeof window.__JUCE__ === 'object'") == juce::var (true); },
                                30000))
            << "the page never loaded from the resource provider";

        // Load the bridge module into the page under test control.
        evaluate ("window.__e2e = {}; import('./js/juce/index.js').then((m) => { window.__bridge = m; });");
        ASSERT_TRUE (pumpUntil ([this] { return evaluate ("typeof window.__bridge === 'object'") == juce::var (true); }, 10000));
    }

    // Closes the editor the way a host closes the plug-in window.
    void closeEditor()
    {
        if (window != nullptr)
            window->clearContentComponent();
        window.reset();
        editor.reset();
    }

    // Runs a script in the page and waits for its value (undefined as void).
    juce::var evaluate (const juce::String& script)
    {
        std::optional<juce::var> result;
        editor->getWebComponent()->evaluateJavascript (script, [&result] (juce::WebBrowserComponent::EvaluationResult r)
        {
            result = r.getResult() != nullptr ? *r.getResult() : juce::var();
        });
        pumpUntil ([&result] { return result.has_value(); }, 10000);
        return result.value_or (juce::var());
    }

    // Calls a native function through the page's bridge and returns its reply as JSON text.
    juce::String callThroughPage (const juce::String& name, const juce::String& jsonArguments)
    {
        const auto key = "r" + juce::String (++callCount);
        evaluate ("window.__bridge.getNativeFunction('" + name + "')(..." + jsonArguments + ")"
                  ".then((r) => { window.__e2e['" + key + "'] = JSON.stringify(r === undefined ? null : r); }); 0");
        juce::String reply;
        pumpUntil ([&] { reply = evaluate ("window.__e2e['" + key + "'] ?? ''").toString(); return reply.isNotEmpty(); }, 10000);
        return reply;
    }

    std::unique_ptr<KorvelleAudioProcessor> processor;
    std::unique_ptr<KorvelleAudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
    int callCount = 0;
};

TEST_F (EditorEndToEndTest, NativeFunctionsAnswerThroughThePage)
{
    EXPECT_EQ (callThroughPage ("createNewBank", "[]"), R"({"success":true,"message":"new bank created"})");
    EXPECT_EQ (callThroughPage ("loadMultiPatchSlot", "[64]"), R"({"success":false,"message":"Slot out of range"})");
    EXPECT_EQ (callThroughPage ("loadSinglePatchSlot", "[0]"), R"({"success":false,"message":"Invalid parameters"})");
    EXPECT_EQ (callThroughPage ("saveBankFile", "['']"), R"({"success":false,"message":"Cannot write bank file"})");
    EXPECT_EQ (callThroughPage ("getVoiceUsage", "[]"), "0");
    EXPECT_EQ (callThroughPage ("playNote", "[60, 0.8, 1]"), "true");
    EXPECT_EQ (callThroughPage ("releaseNote", "[60, 1]"), "true");

    const auto tempo = juce::JSON::parse (callThroughPage ("setProjectBpm", "[140.5]"));
    EXPECT_EQ (static_cast<double> (tempo.getProperty ("projectBpm", {})), 140.5);
    EXPECT_EQ (processor->projectBpm.load(), 140.5);

    EXPECT_EQ (callThroughPage ("resizeEditor", "[1024, 600]"), "true");
    EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (1024, 600));
    EXPECT_EQ (editor->getWebComponent()->getBounds(), juce::Rectangle<int> (1024, 600));
    callThroughPage ("resizeEditor", "[1024, 720]");
}

TEST_F (EditorEndToEndTest, HugeResizeLeavesALiveEditorOfBoundedSize)
{
    // The virtual display is 1280 by 800: no size beyond it is granted, so
    // the window and the renderer's image behind it stay that small.
    const juce::Rectangle<int> display (1280, 800);
    const auto position = editor->getPosition();

    for (const auto* size : { "[40000, 40000]", "[16000, 16000]", "[123456789012.5, 600.5]" })
    {
        SCOPED_TRACE (size);
        EXPECT_EQ (callThroughPage ("resizeEditor", size), "true");
        EXPECT_EQ (editor->getPosition(), position);
        EXPECT_TRUE (display.contains (editor->getBounds().withZeroOrigin()));
        EXPECT_EQ (editor->getWebComponent()->getBounds(), editor->getLocalBounds());
        pumpFor (300); // the repaint at the new size
    }
    EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (1280, 600));

    // Still alive and answering, and back to the page's own size.
    EXPECT_EQ (callThroughPage ("resizeEditor", "[1024, 720]"), "true");
    EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (1024, 720));
    pumpFor (300);
    EXPECT_EQ (callThroughPage ("getVoiceUsage", "[]"), "0");
}

TEST_F (EditorEndToEndTest, ParametersMoveBothWaysThroughRelays)
{
    // Page to editor: the page's controls set the parameters.
    ASSERT_TRUE (pumpUntil ([this] { return evaluate ("window.__bridge.getSliderState('osc2_pw').properties.parameterIndex >= 0 && "
                                                      "window.__bridge.getComboBoxState('osc1_lfo_shape').properties.choices.length > 2") == juce::var (true); },
                            10000));
    evaluate ("{ const s = window.__bridge.getSliderState('osc2_pw');"
              "  s.sliderDragStarted(); s.setNormalisedValue(0.25); s.sliderDragEnded();"
              "  window.__bridge.getToggleState('modwheel_osc1_pw_enable').setValue(true);"
              "  window.__bridge.getComboBoxState('osc1_lfo_shape').setChoiceIndex(2); } 0");

    auto& osc2Pw = *processor->parameters.getParameter ("osc2_pw");
    auto& modSwitch = dynamic_cast<juce::AudioParameterChoice&> (*processor->parameters.getParameter ("modwheel_osc1_pw_enable"));
    auto& lfoShape = dynamic_cast<juce::AudioParameterChoice&> (*processor->parameters.getParameter ("osc1_lfo_shape"));

    EXPECT_TRUE (pumpUntil ([&] { return std::abs (osc2Pw.getValue() - 0.25f) < 1.0e-3f; }, 5000)) << osc2Pw.getValue();
    EXPECT_TRUE (pumpUntil ([&] { return modSwitch.getCurrentChoiceName() == "On"; }, 5000));
    EXPECT_TRUE (pumpUntil ([&] { return lfoShape.getIndex() == 2; }, 5000));

    // Editor to page: a host change shows in the page's control state.
    auto& osc1Pw = *processor->parameters.getParameter ("osc1_pw");
    osc1Pw.setValueNotifyingHost (0.75f);
    dynamic_cast<juce::AudioParameterChoice&> (*processor->parameters.getParameter ("voice_model")) = 1;
    modSwitch = 0;

    EXPECT_TRUE (pumpUntil ([&] { return std::abs (static_cast<double> (evaluate ("window.__bridge.getSliderState('osc1_pw').getNormalisedValue()")) - 0.75) < 1.0e-3; }, 5000));
    // The page bound its knob: the value entry shows the processor's value.
    EXPECT_TRUE (pumpUntil ([&] { return evaluate ("(e => e.value ?? e.textContent)(document.getElementById('osc1_pw_value'))")
                                             .toString().startsWith ("0.75"); }, 5000));
    EXPECT_TRUE (pumpUntil ([&] { return evaluate ("window.__bridge.getComboBoxState('voice_model').getChoiceIndex()") == juce::var (1); }, 5000));
    EXPECT_TRUE (pumpUntil ([&] { return evaluate ("window.__bridge.getToggleState('modwheel_osc1_pw_enable').getValue()") == juce::var (false); }, 5000));
}

TEST_F (EditorEndToEndTest, ReopenedEditorLoadsThePageAndAnswers)
{
    // Hosts close and reopen the plug-in window at will, also right after a
    // resize while the page is polling; each resize of the web view leaves
    // events and messages for it in flight when the editor goes.
    std::ptrdiff_t openFilesWithOneEditor = 0;

    for (int reopening = 1; reopening <= 3; ++reopening)
    {
        SCOPED_TRACE ("reopening " + std::to_string (reopening));

        // One step of the message loop after each resize: the last one often
        // closes the editor with the answer to a resize still queued.
        for (int step = 0; step < 20; ++step)
        {
            editor->setSize (KorvelleAudioProcessorEditor::defaultWidth - 10 * (step % 2),
                             KorvelleAudioProcessorEditor::defaultHeight);
            juce::Thread::sleep (20);
            juce::detail::dispatchNextMessageOnSystemQueue (true);
        }

        closeEditor();
        openEditor();
        ASSERT_FALSE (HasFatalFailure());

        EXPECT_EQ (callThroughPage ("getVoiceUsage", "[]"), "0");

        // A closed editor gives back the pipes its web view opened.
        const auto openFiles = std::distance (std::filesystem::directory_iterator ("/proc/self/fd"), {});
        if (reopening == 1)
            openFilesWithOneEditor = openFiles;
        EXPECT_LE (openFiles, openFilesWithOneEditor) << "files left open by closed editors";

        const auto tempo = juce::JSON::parse (callThroughPage ("setProjectBpm", "[" + juce::String (100 + reopening) + "]"));
        EXPECT_EQ (static_cast<double> (tempo.getProperty ("projectBpm", {})), 100.0 + reopening);
        EXPECT_EQ (processor->projectBpm.load(), 100.0 + reopening);
    }
}

TEST_F (EditorEndToEndTest, NavigationAwayFromTheResourceRootIsRefused)
{
    evaluate ("location.href = 'https://example.org/'; 0");
    pumpFor (1000);
    EXPECT_TRUE (evaluate ("location.href").toString().startsWith ("juce://juce.backend/"));
}

TEST_F (EditorEndToEndTest, PageShowsItsSymbolGlyphs)
{
    // The web view takes the served page as undeclared bytes in a Western
    // encoding whatever its markup says, so the symbols must survive that.
    // Compared inside the page, so the answer does not depend on how text
    // travels back from it.
    const std::pair<const char*, const char*> glyphs[] {
        { "menu_button",          "\\u2630" },
        { "keyboard_octave_down", "\\u2190" },
        { "keyboard_octave_up",   "\\u2192" },
    };

    for (const auto& [id, glyph] : glyphs)
        EXPECT_EQ (evaluate (juce::String ("document.getElementById('") + id + "').textContent === '" + glyph + "'"), juce::var (true))
            << id << " shows " << evaluate (juce::String ("Array.from(document.getElementById('") + id
                                            + "').textContent).map((c) => c.codePointAt(0).toString(16)).join(' ')").toString();
}

TEST_F (EditorEndToEndTest, Screenshot)
{
    pumpFor (1500); // let the page paint
    const auto folder = juce::File (KORVELLE_ARTEFACTS_DIR);
    folder.createDirectory();
    const auto shot = folder.getChildFile ("editor-end-to-end.png");
    shot.deleteFile();

    juce::ChildProcess import;
    ASSERT_TRUE (import.start (juce::StringArray { "import", "-window", "root", "-crop", "1024x720+0+0", shot.getFullPathName() }));
    import.waitForProcessToFinish (20000);
    EXPECT_TRUE (shot.existsAsFile());
}
} // namespace

extern "C" int juce_gtkWebkitMain (int argc, const char* const* argv);

int main (int argc, char** argv)
{
    // On Linux the web view runs in a child process started from this same
    // program, as in a standalone app; a program that is no JUCE application
    // has to hand that child its entry point itself.
    if (argc >= 2 && juce::String (argv[1]) == "--juce-gtkwebkitfork-child")
        return juce_gtkWebkitMain (argc, argv);

    // Marks this program as a standalone app, so the web view starts its child
    // from this executable instead of loading it as a shared library.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
