// The editor as a host opens it: the built bundle loaded through JUCE's VST 3 hosting, its
// editor in a real window while audio runs, resized and closed, for two instances at once.

#include "support/XServer.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadBundle()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, juce::File (VELTRANE_VST3_PATH).getFullPathName());

    if (types.size() != 1)
        return {};

    juce::String error;
    auto plugin = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);

    if (plugin != nullptr)
    {
        plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
        plugin->prepareToPlay (48000.0, 512);
    }

    return plugin;
}

void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        pump (10);
    }

    return true;
}

/** Every thread of this process with how often it has gone to sleep by itself so far
    (Linux; empty elsewhere). */
std::map<juce::String, long long> threadWakeUps()
{
    std::map<juce::String, long long> result;

   #if JUCE_LINUX
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        for (const auto& line : juce::StringArray::fromLines (task.getChildFile ("status").loadFileAsString()))
            if (line.startsWith ("voluntary_ctxt_switches:"))
                result[task.getFileName()] = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
   #endif

    return result;
}

/** The threads, among those given, that woke up during the next while. */
std::set<juce::String> threadsThatWake (const std::set<juce::String>& among, int milliseconds = 400)
{
    const auto before = threadWakeUps();
    pump (milliseconds);
    const auto after = threadWakeUps();

    std::set<juce::String> woke;

    for (const auto& [task, count] : after)
        if (among.count (task) > 0 && before.count (task) > 0 && count > before.at (task))
            woke.insert (task);

    return woke;
}

std::set<juce::String> threadsNotIn (const std::map<juce::String, long long>& earlier)
{
    std::set<juce::String> result;

    for (const auto& [task, count] : threadWakeUps())
        if (earlier.count (task) == 0)
            result.insert (task);

    return result;
}

/** A host's window around a plug-in editor. */
struct HostWindow
{
    explicit HostWindow (juce::AudioPluginInstance& plugin)
        : editor (plugin.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;

        frame.setOpaque (true);
        frame.addAndMakeVisible (*editor);
        frame.setSize (editor->getWidth(), editor->getHeight());
        frame.setTopLeftPosition (40, 40);
        frame.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        frame.setVisible (true);
    }

    ~HostWindow()
    {
        editor.reset();
        frame.removeFromDesktop();
    }

    juce::Component frame;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/** Calls the plug-ins' audio callbacks on a thread of its own, as a host's audio thread. */
struct AudioThread
{
    explicit AudioThread (std::vector<juce::AudioPluginInstance*> pluginsToRun)
        : plugins (std::move (pluginsToRun)),
          thread ([this] { run(); })
    {
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

    void run()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        double phase = 0.0;

        while (running)
        {
            for (auto* plugin : plugins)
            {
                for (int i = 0; i < buffer.getNumSamples(); ++i, phase += 0.05)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, 0.3f * (float) std::sin (phase + ch));

                plugin->processBlock (buffer, midi);
            }

            blocks += 1;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    std::vector<juce::AudioPluginInstance*> plugins;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};
} // namespace

TEST (HostEditor, OpensResizesAndClosesInRealWindowsWhileAudioRuns)
{
    // A screen with room for the editor at its normal size.
    juce::String skipReason;

    if (! veltrane::test::runHereOrUnderX (skipReason, "1920x1200x24"))
    {
        if (skipReason.isNotEmpty())
            GTEST_SKIP() << skipReason;

        return;
    }

    // The bundle's threads that sleep while no editor is open: among them the hub's
    // analysis, which makes a pass every 60 ms exactly while the hub counts an open editor.
    const auto beforeLoading = threadWakeUps();
    auto first = loadBundle();
    auto second = loadBundle();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    pump (200);
    auto sleepers = threadsNotIn (beforeLoading);

    for (const auto& task : threadsThatWake (sleepers))
        sleepers.erase (task);

   #if JUCE_LINUX
    const auto canSeeCount = ! sleepers.empty();
    EXPECT_TRUE (canSeeCount) << "no thread of the bundle sleeps while no editor is open";
   #else
    const auto canSeeCount = false;
   #endif
    std::set<juce::String> analysis;

    // The host's question makes the plug-in create an editor and destroy it again.
    ASSERT_TRUE (first->hasEditor());

    AudioThread audio ({ first.get(), second.get() });

    {
        HostWindow one (*first);
        ASSERT_NE (one.editor, nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return one.frame.isShowing(); }, 3000));

        // The plug-in's own editor, not the framework's generic one: its window has the
        // 930 x 700 body's aspect, within its size limits.
        EXPECT_NEAR ((double) one.editor->getWidth() / one.editor->getHeight(), 930.0 / 700.0, 0.005);
        EXPECT_GE (one.editor->getWidth(), 603);
        EXPECT_LE (one.editor->getWidth(), 2009);

        HostWindow two (*second);
        ASSERT_NE (two.editor, nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return two.frame.isShowing(); }, 3000));

        if (canSeeCount)
        {
            analysis = threadsThatWake (sleepers);
            EXPECT_FALSE (analysis.empty()) << "the analysis does not run with two editors open";
        }

        // The host resizes: the plug-in keeps its aspect ratio and its limits.
        one.editor->setSize (1400, 800);
        pump (200);
        const auto w = one.editor->getWidth();
        const auto h = one.editor->getHeight();
        EXPECT_NEAR ((double) w / (double) h, 930.0 / 700.0, 0.01) << w << " x " << h;
        EXPECT_LE (w, 1400);
        EXPECT_GE (w, 603);

        one.editor->setSize (300, 200);
        pump (200);
        EXPECT_GE (one.editor->getWidth(), 603);
        EXPECT_GE (one.editor->getHeight(), 454);

        one.editor->setSize (w, h);
        pump (600);

        // One closes; the other still counts.
        one.editor.reset();
        pump (100);

        if (canSeeCount)
        {
            EXPECT_EQ (threadsThatWake (analysis), analysis) << "one editor is open";
        }
    }

    // Both closed: the hub's open-editor count is back to zero and the analysis sleeps.
    if (canSeeCount)
    {
        pump (200);
        EXPECT_TRUE (threadsThatWake (analysis).empty()) << "an editor is still counted as open";
    }

    EXPECT_GT (audio.blocks.load(), 10);

    // Opened again after closing, it works as the first time.
    HostWindow again (*first);
    ASSERT_NE (again.editor, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return again.frame.isShowing(); }, 3000));

    if (canSeeCount)
    {
        EXPECT_EQ (threadsThatWake (analysis), analysis);
    }
}
