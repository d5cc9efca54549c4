// Cost of the stage as users meet it: the real editor, its body scaled by 1.08 at 100 % and
// by 2.16 at 200 %, repainting the stage view's area into the window image the platform's
// software renderer paints into, after one animation tick:
//   X11    four bytes a pixel, premultiplied ARGB, the area cleared first (JUCE on Linux with
//          shared-memory images, as every X server here has)
//   Win32  three bytes a pixel, opaque RGB (JUCE 7's Windows window)
// Tracks are still, playing (levels and side shares change every frame, positions stay) or
// moving (every circle moves). Each reports its milliseconds per frame (of the painting
// thread's own processor time) and its ratio to a plain fill of the same area of the same
// image, measured in the same run. Beside them, a still stage's tick between frames, which
// should ask for no frame at all.
//
// Goals: 64 tracks playing at most 4 ms a frame at 100 % and 10 ms at 200 %, 64 moving at
// most 6 ms at 100 %, 128 playing at most 8 ms at 100 %, 200 playing under 16 ms.

#include <benchmark/benchmark.h>

#include "editor/VeltraneEditor.h"

#include <chrono>
#include <ctime>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
    // The machine is shared: the thread's own processor time, where the system keeps one,
    // counts the frame and not the other programs running meanwhile.
    double nowMs()
    {
       #if JUCE_LINUX
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec * 1.0e-6;
       #else
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now().time_since_epoch()).count();
       #endif
    }

    enum class Motion
    {
        still,
        playing,
        moving
    };

    enum class Window
    {
        x11,
        win32
    };

    /** Real processors in the process's hub, spread over the stage, with an editor open on the first. */
    struct EditorSetup
    {
        EditorSetup (int numTracks, float scale, Window kind = Window::x11) : windowKind (kind)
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

            editor = std::make_unique<VeltraneEditor> (*processors.front());
            editor->stopTimer();
            view().stopTimer();
            // As a host sizes the window; the editor scales its body to fit.
            const auto size = VeltraneEditor::windowSizeFor (scale);
            editor->setSize (size.x, size.y);

            for (int i = 0; i < 300 && view().advanceAnimation(); ++i)
            {
            }

            window = juce::Image (windowKind == Window::x11 ? juce::Image::ARGB : juce::Image::RGB,
                                  editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
            area = editor->getLocalArea (&view(), view().getLocalBounds());
            paint(); // the first frame prepares what later ones reuse
        }

        ~EditorSetup()
        {
            editor.reset();

            for (auto& p : processors)
                p->hub->leave (p->hubEntry);

            processors.clear();
        }

        StageView& view() { return editor->body.stageArea.view; }

        /** What the window does for a repaint of the stage view: the whole editor, clipped to the view's area. */
        void paint()
        {
            if (windowKind == Window::x11)
                window.clear (area);

            juce::Graphics g (window);
            g.reduceClipRegion (area);
            editor->paintEntireComponent (g, true);
        }

        /** One animation tick and one frame. */
        void frame (Motion motion, int n)
        {
            for (size_t i = 0; i < processors.size(); ++i)
            {
                auto& p = *processors[i];
                const auto phase = 0.05f * (float) n + (float) i;

                if (motion == Motion::playing)
                {
                    p.hubEntry.levelDb.store (-24.0f + 12.0f * std::sin (phase));
                    p.hubEntry.sideShare.store (0.25f + 0.2f * std::sin (1.7f * phase));
                }
                else if (motion == Motion::moving)
                {
                    p.setParameterValue ("x_pos", 0.5f + 0.45f * std::sin (phase));
                }
            }

            view().advanceAnimation();
            paint();
        }

        /** Milliseconds for one plain fill of the same area of the window image. */
        double plainFillMs()
        {
            constexpr int rounds = 50;
            const auto start = nowMs();

            for (int i = 0; i < rounds; ++i)
            {
                juce::Graphics g (window);
                g.setColour (juce::Colour (0xff0b0c0e));
                g.fillRect (area);
                benchmark::ClobberMemory();
            }

            return (nowMs() - start) / rounds;
        }

        std::vector<std::unique_ptr<VeltraneProcessor>> processors;
        std::unique_ptr<VeltraneEditor> editor;
        Window windowKind;
        juce::Image window;
        juce::Rectangle<int> area;
    };

    void stageFrame (benchmark::State& state, Motion motion)
    {
        const auto kind = state.range (2) == 0 ? Window::x11 : Window::win32;
        EditorSetup setup ((int) state.range (0), (float) state.range (1) / 100.0f, kind);
        const auto fill = setup.plainFillMs();
        int n = 0;
        const auto start = nowMs();

        for (auto _ : state)
        {
            setup.frame (motion, n++);
            benchmark::ClobberMemory();
        }

        const auto perFrameMs = (nowMs() - start) / juce::jmax (1, n);
        state.counters["ms"] = perFrameMs;
        state.counters["fill ms"] = fill;
        state.counters["x fill"] = perFrameMs / fill;
        state.SetLabel ((juce::String (kind == Window::x11 ? "X11 " : "Win32 ") + juce::String (setup.area.getWidth())
                         + " x " + juce::String (setup.area.getHeight()) + " px").toStdString());
    }

    // A still stage between frames: the editor's poll and the stage's animation step with
    // nothing changing. The counter says how many ticks asked for a repaint: none should.
    void stageIdleTick (benchmark::State& state)
    {
        EditorSetup setup ((int) state.range (0), 1.0f);
        const auto fill = setup.plainFillMs();
        int ticks = 0, repaints = 0;
        const auto start = nowMs();

        for (auto _ : state)
        {
            setup.editor->timerCallback();
            repaints += setup.view().advanceAnimation() ? 1 : 0;
            ++ticks;
            benchmark::ClobberMemory();
        }

        const auto perTickMs = (nowMs() - start) / juce::jmax (1, ticks);
        state.counters["ms"] = perTickMs;
        state.counters["fill ms"] = fill;
        state.counters["x fill"] = perTickMs / fill;
        state.counters["repaints"] = repaints;
    }

    void stageStill (benchmark::State& state) { stageFrame (state, Motion::still); }
    void stagePlaying (benchmark::State& state) { stageFrame (state, Motion::playing); }
    void stageMoving (benchmark::State& state) { stageFrame (state, Motion::moving); }

    // Tracks, the window's size factor in percent, and the window's image: 0 X11, 1 Win32.
    void sizes (benchmark::internal::Benchmark* b, std::initializer_list<int> tracks)
    {
        for (const auto window : { 0, 1 })
            for (const auto n : tracks)
                for (const auto percent : { 100, 200 })
                    b->Args ({ n, percent, window });

        b->ArgNames ({ "tracks", "percent", "win32" })->Unit (benchmark::kMillisecond)->MinTime (0.5);
    }
} // namespace

BENCHMARK (stageIdleTick)->Name ("stage/idle tick")->Arg (64)->Arg (200)->ArgName ("tracks")->Unit (benchmark::kMicrosecond)->MinTime (0.5);
BENCHMARK (stageStill)->Name ("stage/still")->Apply ([] (auto* b) { sizes (b, { 8, 64 }); });
BENCHMARK (stagePlaying)->Name ("stage/playing")->Apply ([] (auto* b) { sizes (b, { 8, 64, 128, 200 }); });
BENCHMARK (stageMoving)->Name ("stage/moving")->Apply ([] (auto* b) { sizes (b, { 8, 64 }); });
