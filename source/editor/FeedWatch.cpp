// The editor's watch over the engine's read-outs: a cheap look at the
// oscilloscope rings, the voices and the note events at the page's frame rate.
#include "editor/FeedWatch.h"
#include "engine/feeds/EditorFeeds.h"
#include "processor/PluginProcessor.h"


FeedWatch::FeedWatch (KorvelleAudioProcessor& p, std::function<bool()> isPageShown,
                      std::function<void (const juce::var&)> sendToPage)
    : processor (p), pageShown (std::move (isPageShown)), send (std::move (sendToPage))
{
    // Started here, so the first look comes one interval (125 ms) after construction.
    startTimer (checkIntervalMs);
}

FeedWatch::~FeedWatch()
{
    // Stopped first, so no look can run while the members are being destroyed.
    stopTimer();
}

void FeedWatch::timerCallback()
{
    check();
}

void FeedWatch::check()
{
    if (! pageShown())
    {
        // Emptying the last values means the next look after the page shows again sends every
        // read-out, since an empty optional never equals a value.
        lastScope.reset();
        lastLamps.reset();
        lastVoices.reset();
        return;
    }

    auto* news = new juce::DynamicObject();
    // The var takes ownership of the object at once, so the early return below frees it.
    const juce::var message (news);

    auto scope = copyLatestScope (processor, scopeSamples);
    if (lastScope != scope)
        news->setProperty ("scope", scopeCopyAsText (scope));

    const auto lamps = readOscillatorActivity (processor);
    if (lastLamps != lamps)
        news->setProperty ("lamps", oscillatorActivityAsVar (lamps));

    const auto voices = getVoiceUsage (processor);
    if (lastVoices != voices)
        news->setProperty ("voices", static_cast<double> (voices));

    // Notes are drained on every shown look and sent whether or not anything else changed.
    if (auto notes = drainNoteEvents (processor); ! notes.isEmpty())
        news->setProperty ("notes", std::move (notes));

    if (news->getProperties().isEmpty())
        return;

    send (message);
    lastScope = std::move (scope);
    lastLamps = lamps;
    lastVoices = voices;
}
