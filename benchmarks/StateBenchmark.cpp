// Cost of making a processor and of restoring a fresh processor's state into
// another: the work a host does when it opens a project or adds an instance.
// Each case counts one instance or one restore per iteration; the measured
// work sits in its own function so that an instruction counter can be
// limited to it.
#include <benchmark/benchmark.h>

#include "processor/PluginProcessor.h"

#include <memory>

namespace
{
[[gnu::noinline]] std::unique_ptr<KorvelleAudioProcessor> createInstanceForBenchmark()
{
    return std::make_unique<KorvelleAudioProcessor>();
}

[[gnu::noinline]] void restoreStateForBenchmark (KorvelleAudioProcessor& target, const juce::MemoryBlock& state)
{
    target.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
}

void instanceCreation (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto processor = createInstanceForBenchmark();
        benchmark::DoNotOptimize (processor.get());
    }
}

void defaultStateRestore (benchmark::State& state)
{
    juce::MemoryBlock saved;
    KorvelleAudioProcessor().getStateInformation (saved);
    KorvelleAudioProcessor target;

    for (auto _ : state)
        restoreStateForBenchmark (target, saved);

    state.counters["state_bytes"] = static_cast<double> (saved.getSize());
}
} // namespace

BENCHMARK (instanceCreation)->Name ("instance_creation")->Unit (benchmark::kMillisecond);
BENCHMARK (defaultStateRestore)->Name ("default_state_restore")->Unit (benchmark::kMillisecond);
