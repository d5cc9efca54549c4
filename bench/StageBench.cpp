// Cost of the stage: one whole frame painted at 1004 x 756 with 8, 32 and 64 tracks (still,
// and with every circle moving, so that no glow image can be reused), and one animation
// tick at 64 tracks. Each reports its ratio to a plain fill of the same image, measured in
// the same run. The goal is a 64-track frame in under 4 ms on one core.

#include <benchmark/benchmark.h>

#include "editor/StageView.h"

#include <chrono>
#include <memory>
#include <vector>

namespace
{
    constexpr int width = 1004;
    constexpr int height = 756;

    using Clock = std::chrono::steady_clock;

    /** Real processors in the process's hub, spread over the stage, with meters as if playing. */
    struct StageSetup
    {
        explicit StageSetup (int numTracks)
        {
            for (int i = 0; i < numTracks; ++i)
            {
                auto p = std::make_unique<VeltraneProcessor>();
                p->setTrackName ("Track " + juce::String (i + 1) + (i % 3 == 0 ? " vocals" : ""), true);
                p->setParameterValueWithGesture ("x_pos", (float) ((i * 37) % 100) / 100.0f);
                p->setParameterValueWithGesture ("trackGain", -40.0f + (float) ((i * 13) % 50));
                p->setParameterValueWithGesture ("spread", (float) ((i * 29) % 200));
                p->hubEntry.levelDb.store (-30.0f + (float) (i % 7) * 4.0f);
                p->hubEntry.sideShare.store ((float) (i % 5) * 0.1f);
                processors.push_back (std::move (p));
            }

            view = std::make_unique<StageView> (*hub, *ui);
            view->stopTimer();
            view->setSize (width, height);

            for (int i = 0; i < 200 && view->advanceAnimation(); ++i)
            {
            }
        }

        ~StageSetup()
        {
            view.reset();

            for (auto& p : processors)
                p->hub->leave (p->hubEntry);

            processors.clear();
        }

        void paint()
        {
            juce::Graphics g (image);
            view->paintEntireComponent (g, false);
        }

        /** Moves every circle a little, as automation of every track would. */
        void moveAll (int frame)
        {
            for (size_t i = 0; i < processors.size(); ++i)
                processors[i]->setParameterValue ("x_pos", 0.5f + 0.45f * std::sin (0.05f * (float) frame + (float) i));

            view->advanceAnimation();
        }

        juce::SharedResourcePointer<InstanceHub> hub;
        juce::SharedResourcePointer<UiShared> ui;
        std::vector<std::unique_ptr<VeltraneProcessor>> processors;
        std::unique_ptr<StageView> view;
        // Opaque, like the image a window paints into.
        juce::Image image { juce::Image::RGB, width, height, true };
    };

    /** Milliseconds for one plain fill of the frame image. */
    double plainFillMs (juce::Image& image)
    {
        constexpr int rounds = 50;
        const auto start = Clock::now();

        for (int i = 0; i < rounds; ++i)
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xff0b0c0e).withAlpha (1.0f));
            benchmark::ClobberMemory();
        }

        return std::chrono::duration<double, std::milli> (Clock::now() - start).count() / rounds;
    }

    template <typename Step>
    void measure (benchmark::State& state, StageSetup& setup, Step&& step)
    {
        const auto fill = plainFillMs (setup.image);
        int frame = 0;
        const auto start = Clock::now();

        for (auto _ : state)
        {
            step (frame++);
            benchmark::ClobberMemory();
        }

        const auto perStepMs = std::chrono::duration<double, std::milli> (Clock::now() - start).count() / juce::jmax (1, frame);
        state.counters["ms"] = perStepMs;
        state.counters["fill ms"] = fill;
        state.counters["x fill"] = perStepMs / fill;
    }

    void paintStill (benchmark::State& state)
    {
        StageSetup setup ((int) state.range (0));
        measure (state, setup, [&] (int) { setup.paint(); });
    }

    void paintMoving (benchmark::State& state)
    {
        StageSetup setup ((int) state.range (0));
        measure (state, setup, [&] (int frame) { setup.moveAll (frame); setup.paint(); });
    }

    void animationTick (benchmark::State& state)
    {
        StageSetup setup ((int) state.range (0));
        measure (state, setup, [&] (int frame)
        {
            // Meters that change every tick, as with audio running.
            for (size_t i = 0; i < setup.processors.size(); ++i)
                setup.processors[i]->hubEntry.levelDb.store (-30.0f + 10.0f * std::sin (0.1f * (float) (frame + (int) i)));

            benchmark::DoNotOptimize (setup.view->advanceAnimation());
        });
    }
} // namespace

BENCHMARK (paintStill)->Name ("stage/paint")->Arg (0)->Arg (8)->Arg (32)->Arg (64)->Unit (benchmark::kMillisecond);
BENCHMARK (paintMoving)->Name ("stage/paint moving")->Arg (64)->Unit (benchmark::kMillisecond);
BENCHMARK (animationTick)->Name ("stage/tick")->Arg (64)->Unit (benchmark::kMicrosecond);
