// Times the processor's audio callback per sample against a plain copy of the same buffer,
// measured in the same run, and prints the ratio for each layout. 48 kHz, 512-sample
// blocks, the side filter on at 48 dB/oct, gain match on, pan, spread and the filter
// frequency moving from block to block.

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "engine/VeltraneProcessor.h"

#include <cmath>
#include <cstdio>
#include <map>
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

    void setParameter (VeltraneProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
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

    // Each block starts from the same noise, so the in-place processing never feeds on
    // itself; that refill is the copy timed above, and the report takes it off again.
    void copyAndCallback (benchmark::State& state, juce::AudioChannelSet layout)
    {
        VeltraneProcessor processor;
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (layout);
        buses.outputBuses.add (layout);
        if (! processor.setBusesLayout (buses))
        {
            state.SkipWithError ("layout refused");
            return;
        }

        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        setParameter (processor, "sidesHpfSlope", 5.0f);
        setParameter (processor, "sidesHpfFreq", 200.0f);
        setParameter (processor, "gainMatch", 1.0f);

        const auto source = makeNoise (layout.size());
        auto work = source;
        juce::MidiBuffer midi;
        int block = 0;

        for (auto _ : state)
        {
            const auto t = (float) block++;
            setParameter (processor, "x_pos", 0.5f + 0.4f * std::sin (t * 0.031f));
            setParameter (processor, "spread", 100.0f + 80.0f * std::sin (t * 0.017f));
            setParameter (processor, "sidesHpfFreq", 200.0f * std::pow (2.0f, std::sin (t * 0.023f)));

            copyBuffer (work, source);
            processor.processBlock (work, midi);
            benchmark::DoNotOptimize (work.getWritePointer (0));
            benchmark::ClobberMemory();
        }
    }

    /** Prints the usual table, then callback / copy per sample for each layout. */
    class RatioReporter : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);

            for (const auto& run : runs)
                if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                    nanosPerBlock[run.benchmark_name()] = run.GetAdjustedRealTime(); // in ns
        }

        void Finalize() override
        {
            ConsoleReporter::Finalize();
            std::printf ("\n%-8s %22s %18s %8s\n", "layout", "callback ns/sample", "copy ns/sample", "ratio");

            for (const auto& layout : layouts)
            {
                const auto copy = nanosPerBlock.find (std::string ("copy/") + layout.name);
                const auto both = nanosPerBlock.find (std::string ("callback/") + layout.name);
                if (copy == nanosPerBlock.end() || both == nanosPerBlock.end())
                    continue;

                const auto copyPerSample = copy->second / blockSize;
                const auto callbackPerSample = (both->second - copy->second) / blockSize;
                std::printf ("%-8s %22.3f %18.4f %8.1f\n", layout.name, callbackPerSample, copyPerSample,
                             callbackPerSample / copyPerSample);
            }
        }

    private:
        std::map<std::string, double> nanosPerBlock;
    };
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    for (const auto& layout : layouts)
    {
        benchmark::RegisterBenchmark ((std::string ("copy/") + layout.name).c_str(), copyOnly, layout.set);
        benchmark::RegisterBenchmark ((std::string ("callback/") + layout.name).c_str(), copyAndCallback, layout.set);
    }

    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
