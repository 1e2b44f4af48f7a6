// Native functions for the on-screen keyboard, the editor size, the meters,
// the oscilloscope, the tempo and the clipboard. Each answers before it returns.
#include "editor/EditorSize.h"
#include "editor/NativeArguments.h"
#include "editor/NativeFunctions.h"
#include "editor/ProcessorCalls.h"
#include "engine/arpeggiator/ArpSettings.h"
#include "engine/render/Voice.h"
#include "processor/PluginProcessor.h"

#include <cmath>

using namespace nativeArguments;

namespace natives
{
void playNote (NativeCallContext& context, const NativeArguments& arguments, NativeCompletion completion)
{
    if (hasNumericArguments (arguments, 3))
        processorCalls::noteOn (context.processor,
                                toWholeNumber (arguments[0]),
                                static_cast<float> (static_cast<double> (arguments[1])),
                                toWholeNumber (arguments[2]));
    completion (true);
}

void releaseNote (NativeCallContext& context, const NativeArguments& arguments, NativeCompletion completion)
{
    if (hasNumericArguments (arguments, 2))
        processorCalls::noteOff (context.processor, toWholeNumber (arguments[0]), toWholeNumber (arguments[1]));
    completion (true);
}

void resizeEditor (NativeCallContext& context, const NativeArguments& arguments, NativeCompletion completion)
{
    if (hasNumericArguments (arguments, 2))
    {
        auto& editor = context.editor;
        const auto size = editorSize::bounded (toWholeNumber (arguments[0]), toWholeNumber (arguments[1]),
                                               editorSize::largestDisplayArea());
        editor.setBounds (editor.getX(), editor.getY(), size.getWidth(), size.getHeight());
    }
    completion (true);
}

void panicAll (NativeCallContext& context, const NativeArguments&, NativeCompletion completion)
{
    processorCalls::resetArpeggiatorAndVoices (context.processor);
    completion (true);
}

void getVoiceUsage (NativeCallContext& context, const NativeArguments&, NativeCompletion completion)
{
    completion (static_cast<double> (processorCalls::getVoiceUsage (context.processor)));
}

void getPendingMidiNotes (NativeCallContext& context, const NativeArguments&, NativeCompletion completion)
{
    completion (processorCalls::drainNoteEvents (context.processor));
}

void getOscilloscopeSamples (NativeCallContext& context, const NativeArguments& arguments, NativeCompletion completion)
{
    constexpr int defaultSampleCount = 512;
    const auto count = hasNumericArguments (arguments, 1) ? toWholeNumber (arguments[0]) : defaultSampleCount;
    completion (processorCalls::getScopeSnapshot (context.processor, count));
}

void getOscillatorActivityStates (NativeCallContext& context, const NativeArguments&, NativeCompletion completion)
{
    completion (processorCalls::getOscillatorActivity (context.processor));
}

void getTempoSyncInfo (NativeCallContext& context, const NativeArguments&, NativeCompletion completion)
{
    completion (processorCalls::getTempoInfo (context.processor));
}

void setProjectBpm (NativeCallContext& context, const NativeArguments& arguments, NativeCompletion completion)
{
    if (! arguments.isEmpty())
    {
        const auto bpm = static_cast<double> (arguments[0]);

        // A value that is not a finite number keeps the current tempo.
        if (std::isfinite (bpm))
            context.processor.projectBpm = juce::jlimit (lowestTempo, highestTempo, bpm);
    }

    completion (processorCalls::getTempoInfo (context.processor));
}

// The page's own copy lands on the clipboard of the web view's helper
// process, which ends with the editor: the text was gone as soon as the
// editor closed. Copied from here, it stays on the clipboard as long as the
// program (or the plug-in's host) runs. Answers whether it copied: only a
// text of at most maxClipboardTextLength characters is taken.
void copyToClipboard (NativeCallContext&, const NativeArguments& arguments, NativeCompletion completion)
{
    constexpr int maxClipboardTextLength = 1024;

    if (arguments.isEmpty() || ! arguments[0].isString() || arguments[0].toString().length() > maxClipboardTextLength)
    {
        completion (false);
        return;
    }

    juce::SystemClipboard::copyTextToClipboard (arguments[0].toString());
    completion (true);
}
} // namespace natives
