// Times the track engine against the reference model (the engine as it was before it was
// made fast, tests/engine/ReferenceEngine) and the processor's whole audio callback, per
// sample, for each layout, with the parameters still and with them moving every block.
// 48 kHz, 512-sample blocks, the side filter on at 48 dB/oct, gain match on; moving means
// pan, spread and the filter frequency take new values every block (through the parameter
// state for the callback). Each block starts from the same noise, so the in-place
// processing never feeds on itself; that refill is timed on its own and taken off again.
//
// "engine on SSE2" keeps the stereo pair off the AVX2 kernel, as on processors without it.
// "paired" runs the reference, the engine, the engine on SSE2 and the callback block by block
// in turn and reports each one's fastest block in ns per sample: the figures to trust on a
// busy machine.
//
//   VeltraneBench --benchmark_repetitions=5    prints the table from the medians

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "ReferenceEngine.h"
#include "engine/VeltraneProcessor.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace
{
    constexpr int blockSize = 512;
    constexpr double sampleRate = 48000.0;

    struct Layout
    {
        const char* name;
        juce::AudioChannelSet set;
    };

    const Layout layouts[] = {
        { "mono", juce::AudioChannelSet::mono() },
        { "stereo", juce::AudioChannelSet::stereo() },
        { "5.1", juce::AudioChannelSet::create5point1() },
        { "7.1.4", juce::AudioChannelSet::create7point1point4() },
    };

    juce::AudioBuffer<float> makeNoise (int numChannels)
    {
        juce::Random random (1);
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
        return buffer;
    }

    void copyBuffer (juce::AudioBuffer<float>& dest, const juce::AudioBuffer<float>& source)
    {
        for (int c = 0; c < source.getNumChannels(); ++c)
            juce::FloatVectorOperations::copy (dest.getWritePointer (c), source.getReadPointer (c), blockSize);
    }

    /** The values of block number t: still ones, or ones that move every block. */
    struct Moves
    {
        float pan, spread, hpfFreq;

        static Moves at (int t, bool moving)
        {
            const auto x = moving ? (float) t : 0.0f;
            return { 0.5f + 0.4f * std::sin (x * 0.031f),
                     1.0f + 0.8f * std::sin (x * 0.017f),
                     200.0f * std::pow (2.0f, std::sin (x * 0.023f)) };
        }
    };

    template <typename Params>
    Params blockParams (int t, bool moving)
    {
        const auto m = Moves::at (t, moving);
        Params p;
        p.pan = m.pan;
        p.spread = m.spread;
        p.hpfFreq = m.hpfFreq;
        p.slopeIndex = 5;
        p.gainMatch = true;
        return p;
    }

    void copyOnly (benchmark::State& state, juce::AudioChannelSet layout)
    {
        const auto source = makeNoise (layout.size());
        auto work = source;

        for (auto _ : state)
        {
            copyBuffer (work, source);
            benchmark::DoNotOptimize (work.getWritePointer (0));
            benchmark::ClobberMemory();
        }
    }

    template <typename Engine>
    void engineChunks (benchmark::State& state, juce::AudioChannelSet layout, bool moving)
    {
        // As in the audio callback.
        juce::ScopedNoDenormals noDenormals;

        Engine engine;
        engine.prepare (sampleRate, blockSize, layout, layout);

        const auto source = makeNoise (layout.size());
        auto work = source;
        int block = 0;

        for (auto _ : state)
        {
            const auto params = blockParams<typename Engine::BlockParams> (block++, moving);
            copyBuffer (work, source);
            engine.processChunk (work, params, blockSize);
            benchmark::DoNotOptimize (work.getWritePointer (0));
            benchmark::ClobberMemory();
        }
    }

    /** The same with the stereo pair on the SSE2 code, as on processors without AVX2. */
    void engineChunksOnSse2 (benchmark::State& state, juce::AudioChannelSet layout, bool moving)
    {
        singlePairKernel::allow (false);
        engineChunks<TrackEngine> (state, layout, moving);
        singlePairKernel::allow (true);
    }

    void setParameter (VeltraneProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** A processor as a host prepares it, with the bench's side filter and gain match;
        null when it refuses the layout. */
    std::unique_ptr<VeltraneProcessor> makeProcessor (juce::AudioChannelSet layout)
    {
        auto processor = std::make_unique<VeltraneProcessor>();
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (layout);
        buses.outputBuses.add (layout);
        if (! processor->setBusesLayout (buses))
            return nullptr;

        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);

        setParameter (*processor, "sidesHpfSlope", 5.0f);
        setParameter (*processor, "gainMatch", 1.0f);
        return processor;
    }

    /** Block number t of the callback: the moving values go through the parameter state. */
    void processBlockAt (VeltraneProcessor& processor, juce::AudioBuffer<float>& work, juce::MidiBuffer& midi,
                         int t, bool moving)
    {
        if (moving || t == 0)
        {
            const auto m = Moves::at (t, moving);
            setParameter (processor, "x_pos", m.pan);
            setParameter (processor, "spread", 100.0f * m.spread);
            setParameter (processor, "sidesHpfFreq", m.hpfFreq);
        }

        processor.processBlock (work, midi);
    }

    /** The reference model, the engine, the engine on its SSE2 code and the whole callback
        block by block in turn, each block timed: on a shared machine they see the same load,
        so their fastest blocks compare well. Reports the fastest block of each in ns per sample. */
    void paired (benchmark::State& state, juce::AudioChannelSet layout, bool moving)
    {
        juce::ScopedNoDenormals noDenormals;

        reference::TrackEngine model;
        TrackEngine fast, onSse2;
        model.prepare (sampleRate, blockSize, layout, layout);
        fast.prepare (sampleRate, blockSize, layout, layout);
        onSse2.prepare (sampleRate, blockSize, layout, layout);

        const auto processor = makeProcessor (layout);
        if (processor == nullptr)
        {
            state.SkipWithError ("layout refused");
            return;
        }

        const auto source = makeNoise (layout.size());
        auto work = source;
        juce::MidiBuffer midi;
        double fastest[4] = { 1.0e30, 1.0e30, 1.0e30, 1.0e30 };
        int block = 0;

        const auto timed = [&] (int k, auto&& run)
        {
            copyBuffer (work, source);
            const auto begin = std::chrono::steady_clock::now();
            run();
            benchmark::DoNotOptimize (work.getWritePointer (0));
            benchmark::ClobberMemory();
            const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - begin;
            fastest[k] = std::min (fastest[k], took.count() / blockSize);
        };

        for (auto _ : state)
        {
            const auto t = block++;
            timed (0, [&] { model.processChunk (work, blockParams<reference::TrackEngine::BlockParams> (t, moving), blockSize); });
            timed (1, [&] { fast.processChunk (work, blockParams<TrackEngine::BlockParams> (t, moving), blockSize); });

            singlePairKernel::allow (false);
            timed (2, [&] { onSse2.processChunk (work, blockParams<TrackEngine::BlockParams> (t, moving), blockSize); });
            singlePairKernel::allow (true);

            timed (3, [&] { processBlockAt (*processor, work, midi, t, moving); });
        }

        state.counters["reference"] = fastest[0];
        state.counters["engine"] = fastest[1];
        state.counters["SSE2"] = fastest[2];
        state.counters["ratio"] = fastest[0] / fastest[1];
        state.counters["callback"] = fastest[3];
    }

    void callback (benchmark::State& state, juce::AudioChannelSet layout, bool moving)
    {
        const auto processor = makeProcessor (layout);
        if (processor == nullptr)
        {
            state.SkipWithError ("layout refused");
            return;
        }

        const auto source = makeNoise (layout.size());
        auto work = source;
        juce::MidiBuffer midi;
        int block = 0;

        for (auto _ : state)
        {
            copyBuffer (work, source);
            processBlockAt (*processor, work, midi, block++, moving);
            benchmark::DoNotOptimize (work.getWritePointer (0));
            benchmark::ClobberMemory();
        }
    }

    const char* const kinds[] = { "reference", "engine", "callback", "engine on SSE2" };

    std::string nameOf (const std::string& kind, const Layout& layout, bool moving)
    {
        return kind + "/" + layout.name + (moving ? "/moving" : "/still");
    }

    /** Prints the usual table, then ns per sample for each layout with the refill taken off. */
    class RatioReporter : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);

            for (const auto& run : runs)
            {
                const auto isMedian = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
                const auto isSingle = run.run_type == Run::RT_Iteration && run.repetitions <= 1;

                if ((isMedian || isSingle) && run.iterations > 0)
                    nanosPerBlock[run.run_name.function_name] = run.GetAdjustedCPUTime(); // in ns
            }
        }

        void Finalize() override
        {
            ConsoleReporter::Finalize();
            std::printf ("\nns per sample (per sample frame of all channels), refill taken off\n");
            std::printf ("%-8s %-7s %10s %10s %7s %10s %10s\n", "layout", "params", "reference", "engine", "ratio",
                         "callback", "SSE2 only");

            for (const auto& layout : layouts)
            {
                for (const auto moving : { false, true })
                {
                    double perSample[std::size (kinds)] = {};
                    const auto copy = find (std::string ("copy/") + layout.name);

                    for (size_t k = 0; k < std::size (kinds); ++k)
                        perSample[k] = (find (nameOf (kinds[k], layout, moving)) - copy) / blockSize;

                    std::printf ("%-8s %-7s %10.2f %10.2f %7.1f %10.2f %10.2f\n", layout.name, moving ? "moving" : "still",
                                 perSample[0], perSample[1], perSample[0] / perSample[1], perSample[2], perSample[3]);
                }
            }
        }

    private:
        double find (const std::string& name) const
        {
            const auto it = nanosPerBlock.find (name);
            return it != nanosPerBlock.end() ? it->second : std::nan ("");
        }

        std::map<std::string, double> nanosPerBlock;
    };
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    for (const auto& layout : layouts)
    {
        benchmark::RegisterBenchmark ((std::string ("copy/") + layout.name).c_str(), copyOnly, layout.set);

        for (const auto moving : { false, true })
        {
            benchmark::RegisterBenchmark (nameOf (kinds[0], layout, moving).c_str(),
                                          engineChunks<reference::TrackEngine>, layout.set, moving);
            benchmark::RegisterBenchmark (nameOf (kinds[1], layout, moving).c_str(),
                                          engineChunks<TrackEngine>, layout.set, moving);
            benchmark::RegisterBenchmark (nameOf (kinds[2], layout, moving).c_str(), callback, layout.set, moving);
            benchmark::RegisterBenchmark (nameOf (kinds[3], layout, moving).c_str(), engineChunksOnSse2, layout.set, moving);
            benchmark::RegisterBenchmark (nameOf ("paired", layout, moving).c_str(), paired, layout.set, moving);
        }
    }

    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
