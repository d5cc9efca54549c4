// A mix as a host runs it: 64 instances of the built Veltrane.vst3, loaded through JUCE's
// VST 3 hosting, one per stereo track, processed one after another block by block on one
// audio thread (48 kHz, 512 samples, the side filter on at 48 dB/oct, gain match on), with
// and without five parameters automated on every track in every block. Beside them, in the
// same run, the plain copy of the 64 tracks' input that every block starts from.
//
// The message thread runs its loop on the main thread, as in a host, while the benchmarks
// run on a thread of their own: the plug-in and JUCE's hosting take other paths on the
// message thread. VELTRANE_MIX_BUNDLE names another build of the bundle, to compare two.

#include "HostedBundle.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
    constexpr int numTracks = 64;
    constexpr int blockSize = 512;
    constexpr double sampleRate = 48000.0;
    constexpr double blockSeconds = blockSize / sampleRate;

    // What a mix automates on every track: the continuous controls.
    const char* const automatedNames[] = { "Pan", "Spread", "Level", "Sides HPF", "Sides HPF Q" };
    constexpr int numAutomated = (int) std::size (automatedNames);

    using veltrane::bench::findParameter;

    struct Track
    {
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        std::array<juce::AudioProcessorParameter*, numAutomated> automated {};
        juce::AudioBuffer<float> source { 2, blockSize };
        juce::AudioBuffer<float> work { 2, blockSize };
    };

    /** The loaded mix. Loading, preparing and releasing run on the message thread. */
    struct Mix
    {
        std::vector<Track> tracks;
        juce::MidiBuffer midi;
        int block = 0;

        /** Loads and prepares every track; an empty message when it worked. */
        juce::String load()
        {
            std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
            tracks.resize (numTracks);

            const auto error = veltrane::bench::loadInstances (juce::File (VELTRANE_VST3_PATH), numTracks, sampleRate, blockSize, plugins,
                                                               [this] (juce::AudioPluginInstance& plugin, int index) -> juce::String
            {
                auto& track = tracks[(size_t) index];

                for (int i = 0; i < numAutomated; ++i)
                    if ((track.automated[(size_t) i] = findParameter (plugin, automatedNames[i])) == nullptr)
                        return juce::String ("no parameter ") + automatedNames[i];

                auto* slope = findParameter (plugin, "Sides HPF Slope");
                auto* frequency = findParameter (plugin, "Sides HPF");
                auto* gainMatch = findParameter (plugin, "Gain Match");
                if (slope == nullptr || frequency == nullptr || gainMatch == nullptr)
                    return "the filter's parameters are missing";

                slope->setValue (1.0f); // 48 dB/oct
                frequency->setValue (0.5f);
                gainMatch->setValue (1.0f);
                return {};
            });

            if (error.isNotEmpty())
                return error;

            juce::Random random (1);

            for (size_t n = 0; n < tracks.size(); ++n)
            {
                tracks[n].plugin = std::move (plugins[n]);

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        tracks[n].source.setSample (c, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));
            }

            return {};
        }

        void release()
        {
            for (auto& track : tracks)
                track.plugin->releaseResources();

            tracks.clear();
        }

        void copyInputs()
        {
            for (auto& track : tracks)
                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::copy (track.work.getWritePointer (c), track.source.getReadPointer (c), blockSize);
        }

        /** Slow sweeps, different on every track, so every value changes in every block. */
        void automate()
        {
            const auto t = (float) block;

            for (size_t n = 0; n < tracks.size(); ++n)
                for (size_t i = 0; i < (size_t) numAutomated; ++i)
                    tracks[n].automated[i]->setValue (0.5f + 0.3f * std::sin (t * (0.011f + 0.003f * (float) i) + (float) n));
        }

        void process()
        {
            for (auto& track : tracks)
                track.plugin->processBlock (track.work, midi);

            ++block;
        }
    };

    Mix* theMix = nullptr;

    void setCounters (benchmark::State& state)
    {
        state.counters["per track"] = benchmark::Counter ((double) numTracks,
                                                          benchmark::Counter::kIsIterationInvariantRate
                                                              | benchmark::Counter::kInvert);
    }

    void copyOnly (benchmark::State& state)
    {
        for (auto _ : state)
        {
            theMix->copyInputs();
            benchmark::ClobberMemory();
        }

        setCounters (state);
    }

    void mixBlocks (benchmark::State& state, bool automated)
    {
        for (auto _ : state)
        {
            if (automated)
                theMix->automate();

            theMix->copyInputs();
            theMix->process();
            benchmark::ClobberMemory();
        }

        setCounters (state);
    }

    /** The copy, the mix and the automated mix in turn, a run of blocks each, every block
        timed: each one's fastest block, in microseconds. On a shared machine the means above
        swing with the load; a block that nothing interrupted does not. */
    void fastestBlocks (benchmark::State& state)
    {
        constexpr int blocksPerRun = 16;
        double fastest[3] = { 1.0e9, 1.0e9, 1.0e9 };

        const auto timeBlock = [] (auto&& work)
        {
            const auto start = std::chrono::steady_clock::now();
            work();
            benchmark::ClobberMemory();
            return std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count();
        };

        for (auto _ : state)
        {
            for (int kind = 0; kind < 3; ++kind)
            {
                for (int b = 0; b < blocksPerRun; ++b)
                {
                    const auto micros = timeBlock ([kind]
                    {
                        if (kind == 2)
                            theMix->automate();

                        theMix->copyInputs();

                        if (kind > 0)
                            theMix->process();
                    });

                    fastest[kind] = std::min (fastest[kind], micros);
                }
            }
        }

        state.counters["copy"] = fastest[0];
        state.counters["still"] = fastest[1];
        state.counters["automated"] = fastest[2];
    }

    /** Prints the usual table, then each mix less the copy: CPU time of the audio thread per
        block, as a share of the block's duration, and per track. */
    class MixReporter : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);

            for (const auto& run : runs)
            {
                if (run.run_type != Run::RT_Iteration || run.iterations <= 0)
                    continue;

                cpuSeconds[run.benchmark_name()] = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier (run.time_unit);

                for (const auto* kind : { "copy", "still", "automated" })
                    if (const auto counter = run.counters.find (kind); counter != run.counters.end())
                        fastestMicros[kind] = std::min (fastestMicros.count (kind) > 0 ? fastestMicros[kind] : 1.0e9,
                                                        counter->second.value);
            }
        }

        void Finalize() override
        {
            ConsoleReporter::Finalize();

            const auto copy = cpuSeconds.find ("mix/copy only");
            const auto still = cpuSeconds.find ("mix/64 tracks");
            const auto moving = cpuSeconds.find ("mix/64 tracks, 5 parameters automated");

            if (copy == cpuSeconds.end() || still == cpuSeconds.end() || moving == cpuSeconds.end())
                return;

            const auto row = [] (const char* what, double seconds)
            {
                std::printf ("%-34s %12.1f %12.2f %12.2f\n", what, seconds * 1.0e6,
                             100.0 * seconds / blockSeconds, seconds * 1.0e6 / numTracks);
            };

            std::printf ("\n%-34s %12s %12s %12s\n", "64 tracks, 512 samples at 48 kHz", "us/block", "% of a core", "us/track");
            row ("copy of the inputs", copy->second);
            row ("mix, no automation", still->second - copy->second);
            row ("mix, 5 parameters automated", moving->second - copy->second);
            row ("the automation alone", moving->second - still->second);

            if (fastestMicros.size() == 3)
            {
                std::printf ("fastest blocks (mix/fastest block):\n");
                row ("mix, no automation", (fastestMicros["still"] - fastestMicros["copy"]) * 1.0e-6);
                row ("mix, 5 parameters automated", (fastestMicros["automated"] - fastestMicros["copy"]) * 1.0e-6);
            }
        }

    private:
        std::map<std::string, double> cpuSeconds;
        std::map<std::string, double> fastestMicros;
    };
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    Mix mix;
    const auto error = mix.load();

    if (error.isNotEmpty())
    {
        std::fprintf (stderr, "%s\n", error.toRawUTF8());
        return 1;
    }

    theMix = &mix;
    benchmark::RegisterBenchmark ("mix/copy only", copyOnly)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("mix/64 tracks", mixBlocks, false)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("mix/64 tracks, 5 parameters automated", mixBlocks, true)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("mix/fastest block", fastestBlocks)->Unit (benchmark::kMicrosecond);

    // The host's audio thread; the message thread keeps its loop running meanwhile.
    MixReporter reporter;
    std::thread audioThread ([&reporter]
    {
        benchmark::RunSpecifiedBenchmarks (&reporter);
        juce::MessageManager::callAsync ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    });

    juce::MessageManager::getInstance()->runDispatchLoop();
    audioThread.join();

    mix.release();
    theMix = nullptr;
    benchmark::Shutdown();
    return 0;
}
