// The editor as the host feels it: 64 instances of the built Veltrane.vst3, loaded through
// JUCE's VST 3 hosting in one process, playing in real time, and the first one's editor open
// in a top-level window on a private Xvfb (with openbox around it, when it is there).
//
// The audio thread processes the 64 tracks block by block (48 kHz, 512 samples), paced by
// the clock as a sound card paces it. Every track plays noise of its own colour whose level
// and side share swing at rates of their own, so the meters and side shares on the stage
// change every frame, as with music. The message thread runs its loop on the main thread,
// as in a host; the plug-in's editor runs on it too, through the host's run loop.
//
// Measured over a span after a warm-up, for each size of the window: the message thread's
// own CPU time as a share of the wall time (read on that thread), and the frames per second
// the window shows, counted from outside through the X server's DAMAGE reports on the
// window; the stage's 16 ms timer makes about 60 the most there can be. The sizes: the
// host's content scale at 100 %, 180 % and 200 % (what a host on a display at that scale
// asks the plug-in's view for; the editor keeps its size and the framework scales it), and
// the window made 180 % and 200 % as large by the host, as a user's drag or the editor's
// own size setting does (VeltraneEditor::windowSizeFor's sizes). The baseline, first in the
// same run: the same mix playing with no editor open (until an editor joins the host's run
// loop, the plug-in's timers run on a message thread of its own). Beside them: the message
// thread's milliseconds per frame shown, the audio thread's share, the rest of the process
// (the hub's analysis among it) and the blocks the audio thread finished late.
//
//   VeltraneHostedEditorBench [--seconds N] [--warm-up N]     (5 and 1 by default)
//
// Linux only; the machine's own display is never used. The audio thread runs at normal
// priority, so on a loaded machine it may finish blocks late. VELTRANE_MIX_BUNDLE names
// another build of the bundle, to compare two.

#include "DamageFrameCounter.h"
#include "HostedBundle.h"
#include "support/PrivateXServer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <time.h>
#include <vector>

namespace
{
constexpr int numTracks = 64;
constexpr int blockSize = 512;
constexpr double sampleRate = 48000.0;
constexpr double blockSeconds = blockSize / sampleRate;

/** The editor's window at a factor, as VeltraneEditor::windowSizeFor makes it: 1.08 times
    the 930 x 700 body. */
juce::Point<int> windowSizeFor (float scale)
{
    return { (int) std::round (930.0f * 1.08f * scale), (int) std::round (700.0f * 1.08f * scale) };
}

double cpuSeconds (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

/** One track's signal: noise through a low-pass of its own, so every track has its own
    colour, with a gain that swings between -36 and -8 dB and a side share between none
    and as much as the mid, each at a rate of its own. */
class TrackSignal
{
public:
    explicit TrackSignal (int index)
        : random (100 + index)
    {
        juce::Random r (index);
        lowPass = 0.05f + 0.9f * r.nextFloat();
        levelRate = 0.3 + 2.2 * r.nextDouble();
        widthRate = 0.2 + 1.3 * r.nextDouble();
        levelPhase = juce::MathConstants<double>::twoPi * r.nextDouble();
        widthPhase = juce::MathConstants<double>::twoPi * r.nextDouble();
    }

    void fill (juce::AudioBuffer<float>& buffer, double time) noexcept
    {
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);

        const auto levelAt = [this] (double t)
        {
            return (float) juce::Decibels::decibelsToGain (-22.0 + 14.0 * std::sin (juce::MathConstants<double>::twoPi * levelRate * t + levelPhase));
        };
        const auto widthAt = [this] (double t)
        {
            return (float) (0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * widthRate * t + widthPhase));
        };

        const auto level0 = levelAt (time), level1 = levelAt (time + blockSeconds);
        const auto width0 = widthAt (time), width1 = widthAt (time + blockSeconds);

        for (int i = 0; i < blockSize; ++i)
        {
            const auto along = (float) i / (float) blockSize;
            const auto level = level0 + along * (level1 - level0);
            const auto width = width0 + along * (width1 - width0);

            mid += lowPass * (2.0f * random.nextFloat() - 1.0f - mid);
            side += lowPass * (2.0f * random.nextFloat() - 1.0f - side);

            left[i] = level * (mid + width * side);
            right[i] = level * (mid - width * side);
        }
    }

private:
    juce::Random random;
    float lowPass = 0.5f, mid = 0.0f, side = 0.0f;
    double levelRate = 1.0, widthRate = 1.0, levelPhase = 0.0, widthPhase = 0.0;
};

/** The host's audio thread: every block, each track's input through its instance, then a
    sleep until the block is due, as a sound card asks for it. A block finished after that
    counts as late (a sound card would have dropped out), and the pace starts anew. */
class AudioThread
{
public:
    explicit AudioThread (std::vector<std::unique_ptr<juce::AudioPluginInstance>>& pluginsToPlay)
        : plugins (pluginsToPlay)
    {
        for (int i = 0; i < (int) plugins.size(); ++i)
            signals.emplace_back (i);

        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

    double getCpuSeconds() const noexcept { return cpu.load(); }
    int getLateBlocks() const noexcept { return late.load(); }

private:
    void run()
    {
        using clock = std::chrono::steady_clock;
        const auto period = std::chrono::duration_cast<clock::duration> (std::chrono::duration<double> (blockSeconds));
        auto due = clock::now();
        double time = 0.0;

        while (running)
        {
            for (size_t n = 0; n < plugins.size(); ++n)
            {
                signals[n].fill (buffer, time);
                plugins[n]->processBlock (buffer, midi);
            }

            time += blockSeconds;
            due += period;
            cpu = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);

            if (const auto now = clock::now(); now > due)
            {
                ++late;
                due = now;
            }
            else
            {
                std::this_thread::sleep_until (due);
            }
        }
    }

    std::vector<std::unique_ptr<juce::AudioPluginInstance>>& plugins;
    std::vector<TrackSignal> signals;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
    std::atomic<bool> running { true };
    std::atomic<double> cpu { 0.0 };
    std::atomic<int> late { 0 };
    std::thread thread;
};

/** A host's top-level window around a plug-in's editor, the size the editor makes itself. */
class HostWindow : public juce::Component
{
public:
    explicit HostWindow (juce::AudioPluginInstance& plugin)
        : editor (plugin.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;

        setOpaque (true);
        addAndMakeVisible (*editor);
        setSize (editor->getWidth(), editor->getHeight());
        setTopLeftPosition (20, 20);
        addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowAppearsOnTaskbar);
        setVisible (true);
    }

    ~HostWindow() override
    {
        editor.reset();
        removeFromDesktop();
    }

    void childBoundsChanged (juce::Component* child) override
    {
        if (child == editor.get())
            setSize (editor->getWidth(), editor->getHeight());
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/** What the clocks say at one moment, on the message thread. */
struct Reading
{
    Reading (const AudioThread& audio, const DamageFrameCounter* frames)
        : wall (std::chrono::steady_clock::now()),
          gui (cpuSeconds (CLOCK_THREAD_CPUTIME_ID)),
          process (cpuSeconds (CLOCK_PROCESS_CPUTIME_ID)),
          audioCpu (audio.getCpuSeconds()),
          frameCount (frames != nullptr ? frames->getFrames() : 0),
          late (audio.getLateBlocks())
    {
    }

    std::chrono::steady_clock::time_point wall;
    double gui, process, audioCpu;
    int frameCount, late;
};

struct Row
{
    juce::String what, window;
    double gui = 0.0, framesPerSecond = -1.0, audio = 0.0, rest = 0.0;
    int late = 0;
};

/** The run, step by step on the message thread: each step says how long to wait for the
    next, so the loop runs freely between them as a host's does. */
class Run : private juce::Timer
{
public:
    Run (juce::AudioPluginInstance& pluginToShow, AudioThread& audioThread, const juce::String& display,
         int warmUpMs, int measureMs)
        : plugin (pluginToShow), audio (audioThread), displayName (display), warmUp (warmUpMs), span (measureMs)
    {
        measure ("no editor", [] {});

        steps.push_back ([this]
        {
            window = std::make_unique<HostWindow> (plugin);
            return window->editor != nullptr ? 0 : fail ("the plug-in made no editor");
        });
        steps.push_back (waitFor ([this] { return window->isShowing(); }, "the window does not show"));

        const auto contentScale = [this] (float scale)
        {
            return [this, scale] { window->editor->setScaleFactor (scale); };
        };
        const auto windowSize = [this] (float scale)
        {
            return [this, scale]
            {
                const auto size = windowSizeFor (scale);
                window->editor->setSize (size.x, size.y);
            };
        };

        measure ("100 %", contentScale (1.0f));
        measure ("180 %, content scale", contentScale (1.8f));
        measure ("200 %, content scale", contentScale (2.0f));
        steps.push_back ([contentScale] { contentScale (1.0f)(); return 500; });
        measure ("180 %, window size", windowSize (1.8f));
        measure ("200 %, window size", windowSize (2.0f));

        steps.push_back ([this]
        {
            frames.reset();
            window.reset();
            return 300;
        });
    }

    void start() { startTimer (1); }

    const std::vector<Row>& getRows() const { return rows; }
    const juce::String& getError() const { return error; }

private:
    using Step = std::function<int()>;
    static constexpr int again = -1;

    /** Sets the scene, lets it settle, then reads the clocks over the span. */
    void measure (const juce::String& what, std::function<void()> setUp)
    {
        steps.push_back ([this, setUp]
        {
            frames.reset();
            setUp();
            return warmUp;
        });

        steps.push_back ([this]
        {
            // Watched after the warm-up, so the windows a resize made are among those watched.
            if (window != nullptr)
            {
                frames = std::make_unique<DamageFrameCounter> (displayName, (unsigned long) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle());

                if (frames->waitUntilWatching (2000) == 0)
                    return fail ("the X server reports no damage for the window");
            }

            begin.emplace (audio, frames.get());
            return span;
        });

        steps.push_back ([this, what]
        {
            const Reading end (audio, frames.get());
            const auto wall = std::chrono::duration<double> (end.wall - begin->wall).count();

            Row row;
            row.what = what;
            row.gui = (end.gui - begin->gui) / wall;
            row.audio = (end.audioCpu - begin->audioCpu) / wall;
            row.rest = (end.process - begin->process) / wall - row.gui - row.audio;
            row.late = end.late - begin->late;

            if (window != nullptr)
            {
                row.window = juce::String (window->getWidth()) + " x " + juce::String (window->getHeight());
                row.framesPerSecond = (end.frameCount - begin->frameCount) / wall;
            }

            rows.push_back (row);
            return 0;
        });
    }

    /** A step that comes back every 20 ms until the condition holds, or fails after 5 s. */
    Step waitFor (std::function<bool()> condition, const char* otherwise)
    {
        return [this, condition, otherwise, deadline = (juce::uint32) 0]() mutable
        {
            const auto now = juce::Time::getMillisecondCounter();

            if (deadline == 0)
                deadline = now + 5000;

            if (condition())
                return 0;

            return now > deadline ? fail (otherwise) : again;
        };
    }

    int fail (const juce::String& why)
    {
        error = why;
        steps.clear();
        return 0;
    }

    void timerCallback() override
    {
        stopTimer();

        if (steps.empty())
        {
            frames.reset();
            window.reset();
            juce::MessageManager::getInstance()->stopDispatchLoop();
            return;
        }

        // Taken out before it runs: a failing step clears the rest.
        auto step = std::move (steps.front());
        steps.pop_front();
        const auto waitMs = step();

        if (waitMs == again)
            steps.push_front (std::move (step));

        startTimer (waitMs == again ? 20 : juce::jmax (1, waitMs));
    }

    juce::AudioPluginInstance& plugin;
    AudioThread& audio;
    const juce::String displayName;
    const int warmUp, span;

    std::deque<Step> steps;
    std::unique_ptr<HostWindow> window;
    std::unique_ptr<DamageFrameCounter> frames;
    std::optional<Reading> begin;
    std::vector<Row> rows;
    juce::String error;
};

double secondsArgument (int argc, char** argv, const char* name, double fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (juce::String (argv[i]) == name)
            return juce::jmax (0.1, juce::String (argv[i + 1]).getDoubleValue());

    return fallback;
}
} // namespace

int main (int argc, char** argv)
{
    const auto measureSeconds = secondsArgument (argc, argv, "--seconds", 5.0);
    const auto warmUpSeconds = secondsArgument (argc, argv, "--warm-up", 1.0);

    // A screen with room for the window at 200 % and a title bar.
    veltrane::test::PrivateXServer server;
    juce::String reason;

    if (! server.start (reason, "2560x1600x24"))
    {
        std::fprintf (stderr, "%s\n", reason.toRawUTF8());
        return 1;
    }

    const auto managed = server.startWindowManager (reason);
    setenv ("DISPLAY", server.getDisplayName().toRawUTF8(), 1);

    // The plug-in keeps its settings (the editor's size among them) under HOME: a home of its
    // own, so it opens as on a first run and leaves the user's settings alone.
    const auto home = juce::File::createTempFile ("veltrane-bench-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("CSTL_TEST_DATA_DIR");

    auto status = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;

        // Tracks as a host names and colours them, spread over the stage.
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
        juce::Random random (7);
        const auto error = veltrane::bench::loadInstances (juce::File (VELTRANE_VST3_PATH), numTracks, sampleRate, blockSize, plugins,
                                                           [&random] (juce::AudioPluginInstance& plugin, int index) -> juce::String
        {
            juce::AudioProcessor::TrackProperties properties;
            properties.name = "Track " + juce::String (index + 1);
            properties.colour = juce::Colour::fromHSV ((float) index / (float) numTracks, 0.7f, 0.9f, 1.0f);
            plugin.updateTrackProperties (properties);

            auto* pan = veltrane::bench::findParameter (plugin, "Pan");

            if (pan == nullptr)
                return "no parameter Pan";

            pan->setValueNotifyingHost (0.1f + 0.8f * random.nextFloat());
            return {};
        });

        if (error.isNotEmpty())
        {
            std::fprintf (stderr, "%s\n", error.toRawUTF8());
            status = 1;
        }
        else
        {
            std::vector<Row> rows;
            juce::String runError;
            {
                AudioThread audio (plugins);
                Run run (*plugins.front(), audio, server.getDisplayName(),
                         juce::roundToInt (warmUpSeconds * 1000.0), juce::roundToInt (measureSeconds * 1000.0));
                run.start();
                juce::MessageManager::getInstance()->runDispatchLoop();
                rows = run.getRows();
                runError = run.getError();
            }

            for (auto& plugin : plugins)
                plugin->releaseResources();

            std::printf ("\n%d instances playing (48 kHz, 512 samples), one editor; %.1f s measured after %.1f s, %s\n",
                         numTracks, measureSeconds, warmUpSeconds,
                         managed ? "openbox around the host's window" : ("no window manager: " + reason).toRawUTF8());
            std::printf ("%-22s %-12s %11s %9s %10s %13s %14s %5s\n", "scale", "window", "GUI thread", "frames/s",
                         "GUI ms/fr", "audio thread", "other threads", "late");

            for (const auto& row : rows)
            {
                const auto shown = row.framesPerSecond >= 0.0;
                std::printf ("%-22s %-12s %10.1f%% %9s %10s %12.1f%% %13.1f%% %5d\n", row.what.toRawUTF8(),
                             shown ? row.window.toRawUTF8() : "-", 100.0 * row.gui,
                             shown ? juce::String (row.framesPerSecond, 1).toRawUTF8() : "-",
                             shown && row.framesPerSecond > 0.0 ? juce::String (1000.0 * row.gui / row.framesPerSecond, 1).toRawUTF8() : "-",
                             100.0 * row.audio, 100.0 * row.rest, row.late);
            }

            if (runError.isNotEmpty())
            {
                std::fprintf (stderr, "%s\n", runError.toRawUTF8());
                status = 1;
            }
        }

        plugins.clear();
    }

    home.deleteRecursively();
    return status;
}
