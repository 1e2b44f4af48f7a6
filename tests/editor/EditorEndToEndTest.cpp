// The real editor with the real web view (WebKitGTK) in a window on a virtual
// display: the page loads from the resource provider, calls native functions
// through the bridge module, and parameters move both ways through relays.
// Real pointer and key events drive its sliders, and screenshots (kept in
// the build folder's artefacts/) show what a user sees of its selects, sliders and menu rows.
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "ClipboardReader.h"
#include "EmbeddedWindows.h"
#include "VirtualDisplay.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace juce::detail
{
// JUCE's own step of the message loop; lets a test wait without a modal loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
void pumpOnce()
{
    if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
        juce::Thread::sleep (5);
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        pumpOnce();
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
        showEditor();
        if (! HasFatalFailure())
            waitForLoadedPage();
    }

    void waitForLoadedPage()
    {
        ASSERT_TRUE (pumpUntil ([this] { return isPageLoaded(); }, 30000)) << "the page never loaded from the resource provider";

        // Load the bridge module into the page under test control.
        evaluate ("window.__e2e = {}; import('./js/juce/index.js').then((m) => { window.__bridge = m; });");
        ASSERT_TRUE (pumpUntil ([this] { return evaluate ("typeof window.__bridge === 'object'") == juce::var (true); }, 10000));
    }

    // Puts a new editor in a window at the top left of the screen, as a host does.
    void showEditor()
    {
        editor.reset (dynamic_cast<KorvelleAudioProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);

        window = std::make_unique<juce::DocumentWindow> ("Korvelle", juce::Colours::black, 0);
        window->setUsingNativeTitleBar (true);
        window->setContentNonOwned (editor.get(), true);
        window->setTopLeftPosition (0, 0);
        window->setVisible (true);
    }

    bool isPageLoaded()
    {
        return evaluate ("document.readyState === 'complete' && location.href.startsWith('juce://juce.backend/') && "
                         "typeof window.__JUCE__ === 'object'") == juce::var (true);
    }

    // Closes the editor and opens a new one, as a host does, and waits until
    // the new page has bound.
    void reopenEditorUntilBound()
    {
        closeEditor();
        showEditor();
        if (HasFatalFailure())
            return;

        // The page's native window is mapped as the editor is made, before
        // this process handles any X event: a window mapped only once an
        // event says the web view's helper wants it shown stayed unmapped for
        // good when that event waited unread in Xlib's queue, and the page
        // bound with a size of 0 by 0.
        EXPECT_TRUE (virtual_display::embeddedWindowsAreMapped ((unsigned long) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle()))
            << "the page's window waits for an event to be shown";

        waitForLoadedPage();
        if (! HasFatalFailure())
        {
            ASSERT_TRUE (waitForBoundPage());
        }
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
    // The answer is kept apart from this call: one that comes after the wait
    // has given up (on a loaded machine) wrote into a stack frame long gone.
    juce::var evaluate (const juce::String& script)
    {
        auto result = std::make_shared<std::optional<juce::var>>();
        editor->getWebComponent()->evaluateJavascript (script, [result] (juce::WebBrowserComponent::EvaluationResult r)
        {
            *result = r.getResult() != nullptr ? *r.getResult() : juce::var();
        });
        pumpUntil ([&result] { return result->has_value(); }, 10000);
        return result->value_or (juce::var());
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

    // Waits until the page's start-up has bound its controls and the web
    // view shows it at the editor's full size.
    bool waitForBoundPage()
    {
        if (pumpUntil ([this] { return evaluate ("document.body.dataset.bound === 'true' && innerWidth === 1024 && innerHeight >= 520")
                                       == juce::var (true); }, 20000))
            return true;

        // What it waited for, to tell a page that never bound from a web view of the wrong size.
        std::cerr << "page state: "
                  << evaluate ("JSON.stringify({ bound: document.body.dataset.bound ?? null, readyState: document.readyState,"
                               " innerWidth, innerHeight, juce: typeof window.__JUCE__?.backend })").toString() << "\n";
        // And where the page's native window is, to tell a lost message from
        // a web view that never got its size.
        for (auto* child : editor->getWebComponent()->getChildren())
            std::cerr << "web view child at " << child->getScreenBounds().toString() << (child->isVisible() ? "" : " (hidden)") << "\n";
        juce::ChildProcess windows;
        if (windows.start ("xwininfo -root -tree"))
        {
            while (windows.isRunning())
                pumpOnce();
            std::cerr << windows.readAllProcessOutput() << "\n";
        }
        pumpFor (5000);
        std::cerr << "5 s later: " << evaluate ("JSON.stringify({ innerWidth, innerHeight, visibility: document.visibilityState })").toString() << "\n";
        return false;
    }

    // Scrolls the first element matching `selector` into view and returns
    // where it shows on the screen.
    juce::Rectangle<int> screenBoundsOf (const juce::String& selector)
    {
        return screenBoundsOfElement ("document.querySelector('" + selector + "')");
    }

    // The same for the element a page expression gives.
    juce::Rectangle<int> screenBoundsOfElement (const juce::String& expression)
    {
        const auto box = evaluate ("(() => { const e = " + expression + ";"
                                   "  e.scrollIntoView({ block: 'nearest' });"
                                   "  const r = e.getBoundingClientRect();"
                                   "  return [r.left, r.top, r.width, r.height].map(Math.round).join(' '); })()").toString();
        juce::StringArray parts;
        parts.addTokens (box, " ", {});
        if (parts.size() != 4)
            return {};
        return juce::Rectangle<int> (parts[0].getIntValue(), parts[1].getIntValue(), parts[2].getIntValue(), parts[3].getIntValue())
            + editor->getWebComponent()->getScreenPosition();
    }

    // Keeps a screenshot of the window, which lies at the top left of the
    // screen, in the build folder's artefacts/; its pixels keep their screen coordinates.
    juce::Image captureScreen (const juce::String& name)
    {
        const auto folder = juce::File (KORVELLE_ARTEFACTS_DIR);
        folder.createDirectory();
        return virtual_display::capture (folder.getChildFile (name), { 0, 0, 1024, 720 }, pumpOnce);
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
    EXPECT_EQ (callThroughPage ("saveBankFile", "['']"), R"({"success":false,"message":"Cannot write bank file: no file given"})");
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

TEST_F (EditorEndToEndTest, ReopenedEditorBindsEveryTimeUnderLoad)
{
    // Every core busy besides, as on a loaded machine, where a reopened
    // editor's page now and then never showed itself bound. At the lowest
    // priority, so that they make the cores busy without starving the editor
    // and its web view on a machine that is loaded already.
    std::atomic<bool> stop { false };
    std::vector<std::thread> load;
    for (unsigned i = 0; i < std::max (2u, std::thread::hardware_concurrency()); ++i)
        load.emplace_back ([&stop]
        {
            setpriority (PRIO_PROCESS, (id_t) syscall (SYS_gettid), 19);
            while (! stop.load (std::memory_order_relaxed)) {}
        });
    const juce::ScopeGuard stopLoad { [&] { stop = true; for (auto& t : load) t.join(); } };

    for (int reopening = 1; reopening <= 10; ++reopening)
    {
        SCOPED_TRACE ("reopening " + std::to_string (reopening));
        reopenEditorUntilBound();
        ASSERT_FALSE (HasFatalFailure());
    }
}

// Hosts handle signals of their own (timers, child processes), and one that
// comes while the editor's thread writes a long message to the web view's
// helper (a page's resource) cuts the write short. The rest of the message
// was dropped and the helper misread every message after it, so a reopened
// page never loaded or never bound.
TEST_F (EditorEndToEndTest, ReopenedEditorBindsWhileSignalsArrive)
{
    struct sigaction handled {}, previous {};
    handled.sa_handler = [] (int) {};
    sigemptyset (&handled.sa_mask);
    ASSERT_EQ (sigaction (SIGUSR1, &handled, &previous), 0);

    std::atomic<bool> stop { false };
    std::thread signaller ([&stop, editorThread = pthread_self()]
    {
        while (! stop.load())
        {
            pthread_kill (editorThread, SIGUSR1);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });
    const juce::ScopeGuard stopSignals { [&] { stop = true; signaller.join(); sigaction (SIGUSR1, &previous, nullptr); } };

    for (int reopening = 1; reopening <= 3; ++reopening)
    {
        SCOPED_TRACE ("reopening " + std::to_string (reopening));
        reopenEditorUntilBound();
        ASSERT_FALSE (HasFatalFailure());
        EXPECT_EQ (callThroughPage ("getVoiceUsage", "[]"), "0");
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

// A box whose text the user must read: dark inside, the text and the arrow
// standing out from it.
void expectDarkWithReadableText (const juce::Image& shot, juce::Rectangle<int> box, const char* what)
{
    SCOPED_TRACE (what);
    const auto inside = box.reduced (3);
    const auto background = virtual_display::dominantColour (shot, inside);
    EXPECT_LT (virtual_display::luminance (background), 0.05) << background.toDisplayString (false);

    const auto textArea = inside.withWidth (inside.getWidth() * 3 / 5);
    const auto arrowArea = inside.withTrimmedLeft (inside.getWidth() * 3 / 5);
    const auto text = virtual_display::mostContrasting (shot, textArea, background);
    const auto arrow = virtual_display::mostContrasting (shot, arrowArea, background);
    EXPECT_GT (virtual_display::contrast (text, background), 4.5) << "text " << text.toDisplayString (false);
    EXPECT_GT (virtual_display::contrast (arrow, background), 3.0) << "arrow " << arrow.toDisplayString (false);
}

TEST_F (EditorEndToEndTest, MenuRowsStayOnOneLineWithLongSlotNames)
{
    const juce::String longName ("a slot name far too long to fit in the row of its menu section ok");
    processor->storeSinglePatch (0, 0, longName, "lead", {}, {});
    processor->storeMultiPatch (0, longName, "pad", {}, {});
    reopenEditorUntilBound();
    ASSERT_FALSE (HasFatalFailure());
    evaluate ("document.getElementById('menu_button').click(); 0");

    // Rows whose children do not all share one line, children sticking out of
    // their row, and buttons whose text breaks.
    const auto rowProblems = [this] { return evaluate (R"((() => {
        const menu = document.getElementById('menu_window');
        const problems = [];
        for (const row of menu.querySelectorAll('.tempo-row, .button-row, .patch-row, .metadata-footer')) {
          const boxes = Array.from(row.children, (c) => c.getBoundingClientRect()).filter((r) => r.width > 0);
          const outer = row.getBoundingClientRect();
          if (Math.max(...boxes.map((r) => r.top)) >= Math.min(...boxes.map((r) => r.bottom))) problems.push(row.className + ' wraps');
          if (boxes.some((r) => r.right > outer.right + 0.5)) problems.push(row.className + ' overflows');
        }
        for (const button of menu.querySelectorAll('button')) {
          const text = document.createRange();
          text.selectNodeContents(button);
          if (text.getClientRects().length > 1) problems.push(button.textContent + ' breaks');
        }
        return problems.join('; ');
      })())").toString(); };
    EXPECT_EQ (rowProblems(), "");
    // Edit mode names the edit buttons "cancel" and enables the save buttons.
    evaluate ("for (const id of ['single_patch_edit_button', 'multi_patch_edit_button']) document.getElementById(id).click(); 0");
    ASSERT_EQ (evaluate ("document.getElementById('single_patch_edit_button').textContent"), juce::var ("cancel"));
    EXPECT_EQ (rowProblems(), "") << "in edit mode";

    for (const auto* id : { "single_patch_slot", "multi_patch_slot" })
        EXPECT_EQ (evaluate (juce::String ("document.getElementById('") + id + "').options[0].title").toString(), longName) << id;

    const auto slot = screenBoundsOf ("#single_patch_slot");
    pumpFor (1000); // let the page paint
    const auto shot = captureScreen ("editor-menu.png");
    ASSERT_TRUE (shot.isValid());
    expectDarkWithReadableText (shot, slot, "slot select");
}

TEST_F (EditorEndToEndTest, CopyButtonFillsTheClipboardAndPasteModeShowsItsInstruction)
{
    ASSERT_TRUE (waitForBoundPage());
    const auto menuButton = screenBoundsOf ("#menu_button");
    ASSERT_TRUE (virtual_display::xdotool ({ "mousemove", "--sync", juce::String (menuButton.getCentreX()), juce::String (menuButton.getCentreY()),
                                             "sleep", "0.1", "click", "1" }, pumpOnce));
    ASSERT_TRUE (pumpUntil ([this] { return evaluate ("document.getElementById('menu_window').classList.contains('open')") == juce::var (true); }, 3000));

    juce::SystemClipboard::copyTextToClipboard ("before");
    const auto copy = screenBoundsOf (".tempo-copy-btn[data-note=\"quarter\"]");
    ASSERT_TRUE (virtual_display::xdotool ({ "mousemove", "--sync", juce::String (copy.getCentreX()), juce::String (copy.getCentreY()),
                                             "sleep", "0.1", "click", "1" }, pumpOnce));

    // 120 bpm, the default tempo: a quarter note is 2 Hz. Read as another
    // program reads it: JUCE's own reader gives up on an owner that takes
    // longer than 200 ms to answer (as the web view's helper did under load)
    // and then answers with the primary selection instead.
    EXPECT_TRUE (pumpUntil ([] { return virtual_display::readClipboard (pumpOnce) == "2.0000"; }, 5000))
        << "the clipboard holds '" << virtual_display::readClipboard (pumpOnce) << "'";

    // The menu has closed; the instruction shows over the page in its colour.
    ASSERT_EQ (evaluate ("document.getElementById('menu_window').classList.contains('open')"), juce::var (false));
    const auto status = screenBoundsOf ("#tempo_paste_status");
    ASSERT_FALSE (status.isEmpty()) << "the paste mode's instruction is not shown";
    pumpFor (300);
    const auto shot = captureScreen ("editor-paste-mode.png");
    ASSERT_TRUE (shot.isValid());
    int cyan = 0;
    for (int y = status.getY(); y < status.getBottom(); ++y)
        for (int x = status.getX(); x < status.getRight(); ++x)
            cyan += virtual_display::distance (shot.getPixelAt (x, y), juce::Colour (0xff00ffff)) < 40 ? 1 : 0;
    EXPECT_GT (cyan, status.getWidth()) << "no instruction drawn at " << status.toString();

    // The copy outlives the editor, whose web view and its process are gone
    // a moment after it closes.
    closeEditor();
    pumpFor (3000);
    EXPECT_EQ (virtual_display::readClipboard (pumpOnce), "2.0000") << "the copy went with the closed editor";
}

TEST_F (EditorEndToEndTest, NarrowWindowScrollsSidewaysToBothEdges)
{
    ASSERT_TRUE (waitForBoundPage());
    ASSERT_EQ (callThroughPage ("resizeEditor", "[700, 600]"), "true");
    ASSERT_TRUE (pumpUntil ([this] { return evaluate ("innerWidth") == juce::var (700); }, 5000));
    const auto scrollLeft = [this] { return static_cast<int> (evaluate ("document.getElementById('scale-container').scrollLeft")); };
    const auto inView = [this] (const char* selector)
    {
        return evaluate (juce::String ("(r => r.left >= 0 && r.right <= document.getElementById('scale-container').clientWidth)(document.querySelector('")
                         + selector + "').getBoundingClientRect())") == juce::var (true);
    };
    evaluate ("{ const controls = [...document.getElementById('scale-container').querySelectorAll('button, input, select')]"
              "    .filter((e) => !e.closest('.menu-window') && e.getClientRects().length > 0);"
              "  const right = (e) => e.getBoundingClientRect().right;"
              "  controls.reduce((a, b) => (right(b) > right(a) ? b : a)).dataset.rightmost = 'true'; } 0");
    // The wheel tilted right and left (buttons 7 and 6) over the header.
    const auto tilt = [this] (int button)
    {
        const auto overHeader = editor->getWebComponent()->getScreenPosition() + juce::Point<int> (350, 45);
        return virtual_display::xdotool ({ "mousemove", "--sync", juce::String (overHeader.x), juce::String (overHeader.y),
                                           "sleep", "0.1", "click", "--repeat", "40", "--delay", "10", juce::String (button) }, pumpOnce);
    };

    ASSERT_TRUE (tilt (7));
    EXPECT_TRUE (pumpUntil ([&] { return scrollLeft() >= 1024 - 700; }, 3000)) << "scrolled to " << scrollLeft();
    EXPECT_TRUE (inView ("[data-rightmost]")) << "the rightmost control cannot be reached";
    ASSERT_TRUE (tilt (6));
    EXPECT_TRUE (pumpUntil ([&] { return scrollLeft() == 0; }, 3000)) << "scrolled to " << scrollLeft();
    EXPECT_TRUE (inView ("#menu_button"));

    // The menu button at the far left takes a real click.
    const auto menuButton = editor->getWebComponent()->getScreenPosition()
                          + juce::Point<int> (static_cast<int> (evaluate ("Math.round(document.getElementById('menu_button').getBoundingClientRect().left + 10)")),
                                              static_cast<int> (evaluate ("Math.round(document.getElementById('menu_button').getBoundingClientRect().top + 10)")));
    ASSERT_TRUE (virtual_display::xdotool ({ "mousemove", "--sync", juce::String (menuButton.x), juce::String (menuButton.y), "sleep", "0.1", "click", "1" }, pumpOnce));
    EXPECT_TRUE (pumpUntil ([this] { return evaluate ("document.getElementById('menu_window').classList.contains('open')") == juce::var (true); }, 3000));
    callThroughPage ("resizeEditor", "[1024, 720]");
}

// Counts the drag gestures a host sees on one parameter.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }

    juce::AudioProcessorParameter& parameter;
    int begun = 0, ended = 0;
};

TEST_F (EditorEndToEndTest, SlidersFollowRealPointerDragsBothWays)
{
    ASSERT_TRUE (waitForBoundPage());

    // The direction on the screen that raises each slider's value.
    struct Case { const char* id; juce::Point<int> raising; };
    const Case cases[] {
        { "osc1_volume",              { 0, -1 } },
        { "osc3_pan_automation_rate", { 0, -1 } },
        { "osc2_pan",                 { 1, 0 } }, // a horizontal slider, as a control of the harness
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& parameter = *processor->parameters.getParameter (c.id);
        const auto& range = parameter.getNormalisableRange();
        // Where the value stands in the parameter's range, as the slider shows it.
        const auto position = [&] { return (range.convertFrom0to1 (parameter.getValue()) - range.start) / (range.end - range.start); };
        const GestureCounter gestures (parameter);

        const auto bounds = screenBoundsOf ("#" + juce::String (c.id));
        ASSERT_FALSE (bounds.isEmpty());
        const auto centre = bounds.getCentre();
        const auto reach = (c.raising.x != 0 ? bounds.getWidth() : bounds.getHeight()) * 2 / 5;

        ASSERT_TRUE (virtual_display::drag (centre, centre + c.raising * reach, 8, pumpOnce));
        EXPECT_TRUE (pumpUntil ([&] { return position() > 0.75; }, 5000)) << "dragged to raise, at " << position();
        ASSERT_TRUE (virtual_display::drag (centre, centre - c.raising * reach, 8, pumpOnce));
        EXPECT_TRUE (pumpUntil ([&] { return position() < 0.25; }, 5000)) << "dragged to lower, at " << position();

        // Each drag is one gesture for the host.
        pumpUntil ([&] { return gestures.ended >= 2; }, 5000);
        EXPECT_EQ (gestures.begun, 2);
        EXPECT_EQ (gestures.ended, 2);

        // The arrow key that points the way the slider rises raises it.
        const auto beforeKeys = position();
        evaluate ("document.getElementById('" + juce::String (c.id) + "').focus(); 0");
        ASSERT_TRUE (virtual_display::pressKey (c.raising.x != 0 ? "Right" : "Up", 10, pumpOnce));
        EXPECT_TRUE (pumpUntil ([&] { return position() > beforeKeys; }, 5000)) << "keys left it at " << position();
    }
}

TEST_F (EditorEndToEndTest, KnobsPointWhereThePointerPressesAndFollowItsAngle)
{
    ASSERT_TRUE (waitForBoundPage());
    auto& parameter = *processor->parameters.getParameter ("reverb_mix"); // 0 to 1, linear
    const auto dial = screenBoundsOfElement ("document.getElementById('reverb_mix').closest('.control').querySelector('.knob-dial')");
    ASSERT_GT (dial.getWidth(), 20);
    const auto centre = dial.getCentre().toFloat();
    const auto radius = (float) dial.getWidth() / 2.0f;
    // A point on the dial at `fraction` of its radius in the direction of
    // `degrees` clockwise from 12 o'clock.
    const auto onDial = [&] (double degrees, double fraction)
    {
        const auto a = juce::degreesToRadians (degrees);
        return (centre + juce::Point<float> ((float) std::sin (a), (float) -std::cos (a)) * radius * (float) fraction).roundToInt();
    };
    const juce::Colour accent (0xff55d68e);
    // How near the indicator's colour comes to a point (0: exactly there).
    const auto indicatorDistance = [&] (const juce::Image& shot, juce::Point<int> p)
    {
        int best = 255;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                best = juce::jmin (best, virtual_display::distance (shot.getPixelAt (p.x + dx, p.y + dy), accent));
        return best;
    };

    // Presses: the indicator turns to the pointer; 12 o'clock is the middle
    // of the range, and the travel ends at 7:30 and 4:30.
    struct Press { double degrees; double value; };
    const Press presses[] { { 0, 0.5 }, { 90, 5.0 / 6.0 }, { -90, 1.0 / 6.0 }, { -135, 0.0 }, { 135, 1.0 }, { 45, 2.0 / 3.0 } };
    for (const auto& press : presses)
    {
        SCOPED_TRACE ("press at " + std::to_string (press.degrees) + " degrees");
        const auto at = onDial (press.degrees, 0.7);
        ASSERT_TRUE (virtual_display::xdotool ({ "mousemove", "--sync", juce::String (at.x), juce::String (at.y), "sleep", "0.1", "click", "1" }, pumpOnce));
        EXPECT_TRUE (pumpUntil ([&] { return std::abs (parameter.getValue() - press.value) < 0.02; }, 5000)) << "value " << parameter.getValue();

        virtual_display::movePointer (dial.getBottomRight() + juce::Point<int> (40, 40), pumpOnce); // the pointer out of the picture
        pumpFor (300);
        const auto shot = captureScreen ("editor-knob.png");
        ASSERT_TRUE (shot.isValid());
        EXPECT_LT (indicatorDistance (shot, onDial (press.degrees, 0.6)), 60) << "the indicator does not point at the press";
        EXPECT_GT (indicatorDistance (shot, onDial (press.degrees + 90, 0.6)), 100) << "the indicator points a quarter turn away";
    }

    // Drags: the value follows the pointer's angle all the way.
    struct Drag { juce::Point<float> from, to; double value; };
    const Drag drags[] {
        { { -1, -1 }, { 1, -1 }, 2.0 / 3.0 },                           // from 10:30 over the top to 1:30: rises
        { { 1, 0 }, { 1, -2 }, (std::atan2 (1.0, 2.0) * 180.0 / juce::MathConstants<double>::pi + 135.0) / 270.0 }, // right of centre, then up: turns back towards 12
        { { 1, -1 }, { 0.5f, 2 }, 1.0 },                                // on past 4:30, below the dial: stays at the end
    };
    for (const auto& drag : drags)
    {
        SCOPED_TRACE ("drag from " + drag.from.toString().toStdString() + " to " + drag.to.toString().toStdString());
        const auto from = (centre + drag.from * radius * 0.7f).roundToInt();
        const auto to = (centre + drag.to * radius * 0.7f).roundToInt();
        ASSERT_TRUE (virtual_display::drag (from, to, 8, pumpOnce));
        EXPECT_TRUE (pumpUntil ([&] { return std::abs (parameter.getValue() - drag.value) < 0.02; }, 5000)) << "value " << parameter.getValue();
    }
}

TEST_F (EditorEndToEndTest, KeyboardSoundsTheKeyUnderAHeldPointer)
{
    ASSERT_TRUE (waitForBoundPage());
    // The notes whose voices are held down (not released).
    const auto held = [this]
    {
        std::set<int> notes;
        const juce::SpinLock::ScopedLockType lock (processor->voiceLock);
        for (const auto& v : processor->voices)
            if (v.gate)
                notes.insert (v.note);
        return notes;
    };
    const auto describe = [] (const std::set<int>& notes)
    {
        std::string text;
        for (const auto n : notes)
            text += std::to_string (n) + " ";
        return text;
    };
    const auto keyAt = [this] (int note, bool lowerPart)
    {
        const auto key = screenBoundsOf ("#piano_keyboard .key[data-note=\"" + juce::String (note) + "\"]");
        return juce::Point<int> (key.getCentreX(), lowerPart ? key.getBottom() - 12 : key.getCentreY());
    };
    const auto c4 = keyAt (60, true), cSharp4 = keyAt (61, false), e4 = keyAt (64, true), f4 = keyAt (65, true);
    const juce::Point<int> outsideTheWindow (1200, 780);

    // Whatever happens, the button goes up again.
    const juce::ScopeGuard releaseButton { [] { virtual_display::xdotool ({ "mouseup", "1" }, pumpOnce); } };

    struct Step { const char* what; juce::StringArray pointer; std::set<int> notes; };
    const auto moveTo = [] (juce::Point<int> p) { return juce::StringArray { "mousemove", "--sync", juce::String (p.x), juce::String (p.y) }; };
    const auto pressAt = [&] (juce::Point<int> p) { auto a = moveTo (p); a.addArray ({ "sleep", "0.1", "mousedown", "1" }); return a; };
    const auto releaseAt = [&] (juce::Point<int> p) { auto a = moveTo (p); a.addArray ({ "sleep", "0.1", "mouseup", "1" }); return a; };
    const Step steps[] {
        { "press on c4", pressAt (c4), { 60 } },
        { "slide onto the black key c#4", moveTo (cSharp4), { 61 } },
        { "slide on to e4", moveTo (e4), { 64 } },
        { "leave the window", moveTo (outsideTheWindow), {} },
        { "come back onto f4", moveTo (f4), { 65 } },
        { "let go on c4", releaseAt (c4), {} },
        { "press on e4", pressAt (e4), { 64 } },
        { "let go outside the window", releaseAt (outsideTheWindow), {} },
        { "move over the keys with no button held", moveTo (c4), {} },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        ASSERT_TRUE (virtual_display::xdotool (step.pointer, pumpOnce));
        EXPECT_TRUE (pumpUntil ([&] { return held() == step.notes; }, 3000)) << "held: " << describe (held());
    }
}

TEST_F (EditorEndToEndTest, PanelsSelectNoTextAndTextFieldsShowWhatIsTyped)
{
    ASSERT_TRUE (waitForBoundPage());
    const auto selection = [this] { return evaluate ("String(getSelection())").toString(); };
    const auto scope = screenBoundsOf ("#oscilloscope_canvas");
    const auto heading = screenBoundsOf (".effects-panel h2");
    const auto scopeInside = scope.reduced (scope.getWidth() / 4, scope.getHeight() / 4);
    pumpFor (300);
    const auto scopeBefore = virtual_display::dominantColour (captureScreen ("editor-selection.png"), scopeInside);

    // A drag from a panel's heading over its labels and controls to the oscilloscope.
    ASSERT_TRUE (virtual_display::drag (heading.getCentre(), scope.getCentre(), 8, pumpOnce));
    EXPECT_EQ (selection(), "") << "a drag selected text";
    pumpFor (300);
    const auto scopeAfter = virtual_display::dominantColour (captureScreen ("editor-selection.png"), scopeInside);
    EXPECT_LE (virtual_display::distance (scopeBefore, scopeAfter), 8) << "the oscilloscope changed colour from "
        << scopeBefore.toDisplayString (false) << " to " << scopeAfter.toDisplayString (false);

    // Select all, with no text field focused.
    ASSERT_TRUE (virtual_display::xdotool ({ "mousemove", "--sync", juce::String (heading.getCentreX()), juce::String (heading.getCentreY()),
                                             "click", "1", "sleep", "0.1", "key", "ctrl+a", "sleep", "0.2" }, pumpOnce));
    EXPECT_EQ (selection(), "") << "Ctrl+A selected the page";

    // A text field still takes typing and selecting, and shows what it stores.
    evaluate ("document.getElementById('menu_button').click(); document.getElementById('single_patch_edit_button').click(); 0");
    const auto name = screenBoundsOf ("#single_patch_name");
    ASSERT_TRUE (virtual_display::xdotool ({ "mousemove", "--sync", juce::String (name.getCentreX()), juce::String (name.getCentreY()),
                                             "click", "1", "sleep", "0.1", "key", "ctrl+a", "BackSpace",
                                             "type", "--delay", "30", "Bright Lead" }, pumpOnce));
    EXPECT_TRUE (pumpUntil ([&] { return evaluate ("document.getElementById('single_patch_name').value") == juce::var ("Bright Lead"); }, 3000))
        << evaluate ("document.getElementById('single_patch_name').value").toString();
    for (const auto* id : { "single_patch_name", "single_patch_description", "single_patch_slot", "multi_patch_slot" })
        EXPECT_EQ (evaluate (juce::String ("getComputedStyle(document.getElementById('") + id + "')).textTransform").toString(), "none") << id;
    ASSERT_TRUE (virtual_display::xdotool ({ "key", "ctrl+a" }, pumpOnce));
    const auto selectedInField = [this]
    {
        return evaluate ("(e => e.value.substring(e.selectionStart, e.selectionEnd))(document.getElementById('single_patch_name'))").toString();
    };
    EXPECT_TRUE (pumpUntil ([&] { return selectedInField() == "Bright Lead"; }, 3000))
        << "the text field's text cannot be selected: '" << selectedInField() << "' is";
}

TEST_F (EditorEndToEndTest, CheckboxesAndStepButtonsAreDrawnDark)
{
    ASSERT_TRUE (waitForBoundPage());
    evaluate ("document.getElementById('menu_button').click(); 0");
    const auto checkbox = screenBoundsOf ("#tempo_sync_dotted");
    const auto bpm = screenBoundsOf ("#tempo_sync_bpm_input");
    // Step buttons show under the pointer in some engines.
    virtual_display::movePointer (bpm.getCentre(), pumpOnce);
    pumpFor (500);
    const auto shot = captureScreen ("editor-checkbox.png");
    ASSERT_TRUE (shot.isValid());

    // The brightest colour inside: a native light control has a light face.
    const auto brightest = [&] (juce::Rectangle<int> area)
    {
        auto best = juce::Colours::black;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (virtual_display::luminance (shot.getPixelAt (x, y)) > virtual_display::luminance (best))
                    best = shot.getPixelAt (x, y);
        return best;
    };
    EXPECT_LT (virtual_display::luminance (virtual_display::dominantColour (shot, checkbox)), 0.05);
    const auto stepButtons = bpm.reduced (2).withTrimmedLeft (bpm.getWidth() - 18);
    EXPECT_LT (virtual_display::luminance (virtual_display::dominantColour (shot, stepButtons)), 0.05);
    EXPECT_LT (virtual_display::luminance (brightest (stepButtons)), 0.5) << brightest (stepButtons).toDisplayString (false);
    EXPECT_LT (virtual_display::luminance (brightest (checkbox.reduced (1))), 0.5) << brightest (checkbox).toDisplayString (false);

    // The step buttons still step: a click on the upper arrow raises the tempo.
    const auto up = juce::Point<int> (bpm.getRight() - 11, bpm.getCentreY() - 3);
    ASSERT_TRUE (virtual_display::xdotool ({ "mousemove", "--sync", juce::String (up.x), juce::String (up.y), "sleep", "0.1", "click", "1" }, pumpOnce));
    EXPECT_TRUE (pumpUntil ([this] { return static_cast<double> (evaluate ("Number(document.getElementById('tempo_sync_bpm_input').value)")) > 120.0; }, 3000))
        << evaluate ("document.getElementById('tempo_sync_bpm_input').value").toString();

    // Ticked, the box shows it: the page's accent fills it.
    evaluate ("document.getElementById('tempo_sync_dotted').click(); 0");
    pumpFor (300);
    const auto ticked = captureScreen ("editor-checkbox-ticked.png");
    EXPECT_GT (virtual_display::distance (virtual_display::dominantColour (ticked, checkbox), virtual_display::dominantColour (shot, checkbox)), 60);
}

TEST_F (EditorEndToEndTest, OpeningEditorShowsNoWhiteWindow)
{
    closeEditor();
    pumpFor (500);
    showEditor();
    ASSERT_FALSE (HasFatalFailure());

    // Screenshots of the window while its page loads, until it shows bound.
    const auto area = juce::Rectangle<int> (KorvelleAudioProcessorEditor::defaultWidth, KorvelleAudioProcessorEditor::defaultHeight);
    int frames = 0;
    double brightestShare = 0.0;
    for (const auto end = juce::Time::getMillisecondCounter() + 20000; juce::Time::getMillisecondCounter() < end; ++frames)
    {
        const auto bound = evaluate ("document.body?.dataset.bound === 'true'") == juce::var (true);
        const auto shot = captureScreen ("editor-opening.png");
        ASSERT_TRUE (shot.isValid());
        int bright = 0;
        for (int y = 0; y < area.getHeight(); y += 2)
            for (int x = 0; x < area.getWidth(); x += 2)
                bright += virtual_display::luminance (shot.getPixelAt (x, y)) > 0.6 ? 1 : 0;
        const auto share = bright / (area.getWidth() / 2.0 * area.getHeight() / 2.0);
        if (share > brightestShare)
        {
            brightestShare = share;
            const auto folder = juce::File (KORVELLE_ARTEFACTS_DIR); // the worst frame stays there
            folder.getChildFile ("editor-opening.png").copyFileTo (folder.getChildFile ("editor-opening-brightest.png"));
        }
        if (bound)
            break;
    }
    EXPECT_GT (frames, 0) << "no frame before the page was bound";
    EXPECT_LT (brightestShare, 0.1) << "a frame of the opening window was " << brightestShare * 100 << " % light";
}

TEST_F (EditorEndToEndTest, ScreenshotShowsDarkSelectsAndSliderTracks)
{
    ASSERT_TRUE (waitForBoundPage());
    // Half-way, so a vertical slider shows its fill below the thumb and its empty track above.
    processor->parameters.getParameter ("osc1_volume")->setValueNotifyingHost (0.5f);
    ASSERT_TRUE (pumpUntil ([this] { return evaluate ("document.getElementById('osc1_volume_value').value") == juce::var ("0.50"); }, 5000));

    const auto select = screenBoundsOf ("#osc1_midi_channel");
    const auto slider = screenBoundsOf ("#osc1_volume");
    pumpFor (1500); // let the page paint
    const auto shot = captureScreen ("editor-end-to-end.png");
    ASSERT_TRUE (shot.isValid());

    expectDarkWithReadableText (shot, select, "channel select");

    const auto x = slider.getCentreX();
    const auto sideways = slider.getX() - 6;
    const auto emptyY = slider.getY() + slider.getHeight() / 5;
    const auto filledY = slider.getBottom() - slider.getHeight() / 5;
    const auto controlBackground = shot.getPixelAt (sideways, emptyY);
    const auto track = shot.getPixelAt (x, emptyY);
    const auto fill = shot.getPixelAt (x, filledY);
    EXPECT_GE (virtual_display::distance (track, controlBackground), 20) << "no track: " << track.toDisplayString (false);
    EXPECT_GE (virtual_display::distance (fill, track), 40) << "no fill below the thumb: " << fill.toDisplayString (false);
}
} // namespace

extern "C" int juce_gtkWebkitMain (int argc, const char* const* argv);

namespace
{
bool isMapped (const std::string& libraryName)
{
    std::ifstream maps ("/proc/self/maps");
    for (std::string line; std::getline (maps, line);)
        if (line.find (libraryName) != std::string::npos)
            return true;
    return false;
}
} // namespace

// A refused bank file is reported in the header as an error: in red, with
// the file and the reader's reason, and it stays until the user dismisses it.
// The dialog is a stand-in that picks a cut-off bank file; the clicks are real.
TEST_F (EditorEndToEndTest, BankErrorsStayInRedUntilDismissed)
{
    ASSERT_TRUE (waitForBoundPage());
    const auto scratch = juce::File::createTempFile ("e2e-banks");
    ASSERT_TRUE (scratch.createDirectory());
    const juce::ScopeGuard removeScratch { [scratch] { scratch.deleteRecursively(); } };
    const auto cut = scratch.getChildFile ("cut.korbank");
    ASSERT_TRUE (cut.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KorvelleBank>\r\n  <SingleBank>\r\n    <X index"));

    // Like a system dialog, the stand-in answers later, from the message loop.
    struct PickingChooser final : BankFileChooser
    {
        explicit PickingChooser (juce::File f) : file (std::move (f)) {}
        void launch (int, std::function<void (const juce::File&)> ended) override
        {
            juce::MessageManager::callAsync ([ended = std::move (ended), f = file] { ended (f); });
        }
        juce::File file;
    };
    editor->getBankFileDialogs().setChooserFactory ([cut] (const juce::String&, const juce::File&, const juce::String&)
                                                    { return std::make_unique<PickingChooser> (cut); });
    // The question before replacing the slots is the page tests' concern.
    evaluate ("window.confirm = () => true; 0");

    const auto clickOn = [this] (const juce::String& selector)
    {
        const auto at = screenBoundsOf (selector).getCentre();
        return virtual_display::xdotool ({ "mousemove", "--sync", juce::String (at.x), juce::String (at.y), "sleep", "0.1", "click", "1" }, pumpOnce);
    };
    ASSERT_TRUE (clickOn ("#menu_button"));
    ASSERT_TRUE (pumpUntil ([this] { return evaluate ("document.getElementById('menu_window').classList.contains('open')") == juce::var (true); }, 5000));
    ASSERT_TRUE (clickOn ("#load_bank_button"));

    const auto expected = "Invalid bank file: " + cut.getFullPathName() + ": unclosed token (line 4, column 5)";
    const auto shown = [this] { return evaluate ("document.getElementById('header_notification').textContent").toString(); };
    EXPECT_TRUE (pumpUntil ([&] { return shown() == expected; }, 10000)) << shown();

    // Still there after the 5 s in which a success fades, drawn in red.
    pumpFor (6000);
    const auto isShownAsError = [this]
    {
        return evaluate ("(n => n.classList.contains('visible') && n.classList.contains('error') && getComputedStyle(n).opacity === '1')"
                         "(document.getElementById('header_notification'))") == juce::var (true);
    };
    EXPECT_TRUE (isShownAsError());
    const auto note = screenBoundsOf ("#header_notification");
    virtual_display::movePointer ({ 1000, 700 }, pumpOnce);
    const auto shot = captureScreen ("editor-bank-error.png");
    ASSERT_TRUE (shot.isValid());
    int reddest = 255;
    for (int y = note.getY(); y < note.getBottom(); ++y)
        for (int x = note.getX(); x < note.getRight(); ++x)
            reddest = juce::jmin (reddest, virtual_display::distance (shot.getPixelAt (x, y), juce::Colour (0xffff6b6b)));
    EXPECT_LT (reddest, 40) << "no red text where the error is shown";

    ASSERT_TRUE (clickOn ("#header_notification_dismiss"));
    EXPECT_TRUE (pumpUntil ([&] { return ! isShownAsError(); }, 3000)) << "the error could not be dismissed";
}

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
    int failed = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        failed = RUN_ALL_TESTS();
    }

    // JUCE has shut down. WebKit's JavaScript engine, loaded with the web
    // view, runs threads that nothing stops: unloaded now, they would crash
    // the program (or a host) when they next woke up.
    if (! isMapped ("libjavascriptcoregtk"))
    {
        std::cerr << "FAILED: WebKit's JavaScript engine was unloaded at shut-down while its threads run\n";
        return 1;
    }

    return failed;
}
