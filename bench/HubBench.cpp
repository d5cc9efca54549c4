// Cost of the hub's background analysis: one entry's analysis (windowed 4096-point
// transform and band shares, as for a loud track), and one whole pass over 1, 16 and
// 128 registered entries, as the analysis thread makes every 60 ms while an editor is open;
// each beside the reference analysis the tests keep (the first build's), in the same run.

#include <benchmark/benchmark.h>

#include "ReferenceAnalyser.h"
#include "engine/InstanceHub.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
    /** Fills the whole ring with a -20 dBFS sine, loud enough that no pass is skipped. */
    void fillRing (HubEntry& entry, double frequency)
    {
        constexpr double rate = 48000.0;
        std::vector<float> samples ((size_t) (HubEntry::ringSize * HubEntry::decimation));

        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = (float) (0.1 * std::sin (juce::MathConstants<double>::twoPi * frequency * (double) i / rate));

        entry.pushSamples (samples.data(), (int) samples.size(), rate);
    }

    template <typename AnalyserType>
    void analysisPerEntry (benchmark::State& state)
    {
        HubEntry entry (nullptr);
        fillRing (entry, 1000.0);
        AnalyserType analyser;

        for (auto _ : state)
        {
            analyser.analyse (entry);
            benchmark::ClobberMemory();
        }
    }

    /** The hub's pass for its own analyser; the reference walks the entries the same way. */
    void runPass (InstanceHub& hub, InstanceHub::Analyser& analyser) { hub.analysePass (analyser); }

    void runPass (InstanceHub& hub, engine_test::ReferenceAnalyser& analyser)
    {
        for (auto* entry : hub.getInstances())
        {
            const juce::ScopedLock sl (hub.lock);

            if (hub.instances.contains (entry))
                analyser.analyse (*entry);
        }
    }

    template <typename AnalyserType>
    void analysisPass (benchmark::State& state)
    {
        const auto numEntries = (int) state.range (0);

        // No editor is open, so the hub's own thread stays asleep while this one measures.
        juce::SharedResourcePointer<InstanceHub> hub;
        std::vector<std::unique_ptr<HubEntry>> entries;

        for (int i = 0; i < numEntries; ++i)
        {
            entries.push_back (std::make_unique<HubEntry> (nullptr));
            fillRing (*entries.back(), 100.0 + 37.0 * i);
            hub->join (*entries.back());
        }

        AnalyserType analyser;

        for (auto _ : state)
        {
            runPass (hub.getObject(), analyser);
            benchmark::ClobberMemory();
        }

        state.counters["entries"] = numEntries;
        state.counters["per entry"] = benchmark::Counter ((double) numEntries,
                                                          benchmark::Counter::kIsIterationInvariantRate
                                                              | benchmark::Counter::kInvert);

        for (auto& entry : entries)
            hub->leave (*entry);
    }
} // namespace

using Reference = engine_test::ReferenceAnalyser;
using Fast = InstanceHub::Analyser;

BENCHMARK (analysisPerEntry<Reference>)->Name ("hub/reference analysis per entry")->Unit (benchmark::kMicrosecond);
BENCHMARK (analysisPerEntry<Fast>)->Name ("hub/analysis per entry")->Unit (benchmark::kMicrosecond);
BENCHMARK (analysisPass<Reference>)->Name ("hub/reference pass")->Arg (1)->Arg (128)->Unit (benchmark::kMicrosecond);
BENCHMARK (analysisPass<Fast>)->Name ("hub/pass")->Arg (1)->Arg (16)->Arg (128)->Unit (benchmark::kMicrosecond);
