// The editor as a host opens it: the built bundle loaded through JUCE's VST 3 hosting, its
// editor in a real window while audio runs, resized and closed, for two instances at once;
// and three instances on one stage, seen in the pixels the X server holds for the window.

#include "support/FakeInput.h"
#include "support/WindowGrab.h"
#include "support/XServer.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <thread>

#if JUCE_LINUX
 #include <dlfcn.h>
 #include <X11/Xlib.h>
#endif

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

/** A host's window around a plug-in editor: by default one no window manager handles;
    with other style flags, a top-level window as a host shows it. */
struct HostWindow
{
    explicit HostWindow (juce::AudioPluginInstance& plugin, int styleFlags = juce::ComponentPeer::windowIsTemporary)
        : editor (plugin.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;

        frame.setOpaque (true);
        frame.addAndMakeVisible (*editor);
        frame.setSize (editor->getWidth(), editor->getHeight());
        frame.setTopLeftPosition (40, 40);
        frame.addToDesktop (styleFlags);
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
    VELTRANE_RUN_UNDER_X_ON ("1920x1200x24");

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

//==============================================================================
namespace
{
/** Where each of three colours shows in a picture of the stage: the centre of the pixels of
    that hue (saturated and bright enough to be a circle or its glow), or nothing. */
struct CircleFinder
{
    juce::Image picture;
    juce::Rectangle<int> stage; // the part of the picture to search

    std::optional<juce::Point<float>> find (juce::Colour colour) const
    {
        double sumX = 0.0, sumY = 0.0;
        int count = 0;

        for (int y = stage.getY(); y < stage.getBottom(); ++y)
            for (int x = stage.getX(); x < stage.getRight(); ++x)
            {
                const auto c = picture.getPixelAt (x, y);
                const auto hueDistance = std::abs (c.getHue() - colour.getHue());

                if (juce::jmin (hueDistance, 1.0f - hueDistance) < 0.04f && c.getSaturation() > 0.5f && c.getBrightness() > 0.45f)
                {
                    sumX += x;
                    sumY += y;
                    ++count;
                }
            }

        if (count < 40)
            return {};

        return juce::Point<float> ((float) (sumX / count), (float) (sumY / count));
    }
};

juce::AudioProcessorParameter* findPan (juce::AudioPluginInstance& plugin)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (64) == "Pan")
            return p;

    return nullptr;
}

/** A home of its own for the bundle's settings and presets while the test runs (where the
    settings live under HOME). */
struct ScopedHome
{
    ScopedHome() : previous (juce::SystemStats::getEnvironmentVariable ("HOME", {}))
    {
       #if ! JUCE_WINDOWS
        folder.getFile().createDirectory();
        setenv ("HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
       #endif
    }

    ~ScopedHome()
    {
       #if ! JUCE_WINDOWS
        setenv ("HOME", previous.toRawUTF8(), 1);
       #endif
    }

    juce::String previous;
    juce::TemporaryFile folder;
};
} // namespace

TEST (HostEditor, ShowsEveryInstanceOfTheProcessInItsColourAtItsPanAndFollowsTheHost)
{
    VELTRANE_RUN_UNDER_X_ON ("1920x1200x24");

    ScopedHome home;

    const struct { const char* name; juce::uint32 argb; float pan; } tracks[] = {
        { "Kick", 0xffff3b30, 0.2f },   // red
        { "Vocals", 0xff34c759, 0.5f }, // green
        { "Pad", 0xff2f6bff, 0.8f },    // blue
    };

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;

    for (const auto& track : tracks)
    {
        plugins.push_back (loadBundle());
        ASSERT_NE (plugins.back(), nullptr);

        juce::AudioProcessor::TrackProperties properties;
        properties.name = track.name;
        properties.colour = juce::Colour (track.argb);
        plugins.back()->updateTrackProperties (properties);

        auto* pan = findPan (*plugins.back());
        ASSERT_NE (pan, nullptr);
        pan->setValueNotifyingHost (track.pan);
    }

    AudioThread audio ({ plugins[0].get(), plugins[1].get(), plugins[2].get() });
    HostWindow window (*plugins[1]);
    ASSERT_NE (window.editor, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return window.frame.isShowing(); }, 3000));

    // The body (930 x 700) is scaled to fit the window and centred; its stage view sits at
    // (14, 58, 902, 462). Search the view less its corner controls and the edges.
    const auto scale = juce::jmin ((float) window.frame.getWidth() / 930.0f, (float) window.frame.getHeight() / 700.0f);
    const auto offset = juce::Point<float> ((float) window.frame.getWidth() - 930.0f * scale,
                                            (float) window.frame.getHeight() - 700.0f * scale) / 2.0f;
    const auto view = juce::Rectangle<float> (14.0f, 58.0f, 902.0f, 462.0f);
    const auto toWindow = [&] (juce::Rectangle<float> r) { return (r * scale + offset).toNearestInt(); };
    const auto searchArea = toWindow (view.withTrimmedTop (46.0f).withTrimmedBottom (50.0f));
    const auto stageLeft = (view.getX() + 0.085f * view.getWidth()) * scale + offset.x;
    const auto stageWidth = view.getWidth() * (1.0f - 2.0f * 0.085f) * scale;

    const auto look = [&]
    {
        pump (1500); // the circles ease to their places and the meters fill
        return CircleFinder { veltrane::test::grabWindowPixels (window.frame), searchArea };
    };

    auto finder = look();
    ASSERT_TRUE (finder.picture.isValid()) << "no picture from the X server";

    const auto pictureFile = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("stage-in-host.png");
    {
        pictureFile.deleteFile();
        juce::FileOutputStream out (pictureFile);
        juce::PNGImageFormat png;
        EXPECT_TRUE (out.openedOk() && png.writeImageToStream (finder.picture, out));
    }

    std::vector<float> xs;

    for (const auto& track : tracks)
    {
        const auto centre = finder.find (juce::Colour (track.argb));
        ASSERT_TRUE (centre.has_value()) << track.name << " is not on the stage; picture in " << pictureFile.getFullPathName();
        EXPECT_NEAR (centre->x, stageLeft + track.pan * stageWidth, 0.04f * stageWidth) << track.name;
        xs.push_back (centre->x);
    }

    EXPECT_LT (xs[0], xs[1]);
    EXPECT_LT (xs[1], xs[2]);

    // The host moves the vocals to the left: its circle follows, the others stay.
    findPan (*plugins[1])->setValueNotifyingHost (0.35f);

    finder = look();
    const auto moved = finder.find (juce::Colour (tracks[1].argb));
    ASSERT_TRUE (moved.has_value());
    EXPECT_NEAR (moved->x, stageLeft + 0.35f * stageWidth, 0.04f * stageWidth);
    EXPECT_LT (moved->x, xs[1] - 0.1f * stageWidth);

    for (size_t i : { (size_t) 0, (size_t) 2 })
    {
        const auto still = finder.find (juce::Colour (tracks[i].argb));
        ASSERT_TRUE (still.has_value()) << tracks[i].name;
        EXPECT_NEAR (still->x, xs[i], 0.01f * stageWidth) << tracks[i].name;
    }

    EXPECT_GT (audio.blocks.load(), 10);
}

//==============================================================================
namespace
{
/** How many pixels of two pictures of one place differ visibly (a caret is a few dozen, a
    changed word hundreds). */
int countChangedPixels (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return std::numeric_limits<int>::max();

    int changed = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);

            if (std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue()) > 60)
                ++changed;
        }

    return changed;
}

/** True once the window manager has put the component's window on screen (Linux; true
    elsewhere): the server holds no pixels of a window before that. */
bool isOnScreen (juce::Component& window)
{
   #if JUCE_LINUX
    using OpenDisplay = void* (*) (const char*);
    using GetWindowAttributes = int (*) (void*, unsigned long, XWindowAttributes*);
    using CloseDisplay = int (*) (void*);

    auto* peer = window.getPeer();
    auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

    if (peer == nullptr || library == nullptr)
        return false;

    const auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (library, "XOpenDisplay"));
    const auto getAttributes = reinterpret_cast<GetWindowAttributes> (dlsym (library, "XGetWindowAttributes"));
    const auto closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (library, "XCloseDisplay"));
    auto* display = openDisplay != nullptr && getAttributes != nullptr && closeDisplay != nullptr ? openDisplay (nullptr) : nullptr;

    if (display == nullptr)
        return false;

    XWindowAttributes attributes {};
    const auto viewable = getAttributes (display, (unsigned long) peer->getNativeHandle(), &attributes) != 0
                          && attributes.map_state == IsViewable;
    closeDisplay (display);
    return viewable;
   #else
    juce::ignoreUnused (window);
    return true;
   #endif
}

/** The track name the plug-in keeps in its state, as the host would save it (JUCE's VST 3
    host keeps the component's stream as base-64 text in XML; the plug-in's stream starts with
    its tag and the tree, and ends with its wrapper's trailer, which the reading ignores). */
juce::String savedTrackName (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock blob;
    plugin.getStateInformation (blob);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock stream;

    if (component == nullptr || ! stream.fromBase64Encoding (component->getAllSubText().trim()) || stream.getSize() <= 4)
        return {};

    const auto state = juce::ValueTree::readFromData (static_cast<const char*> (stream.getData()) + 4, stream.getSize() - 4);

    for (const auto& child : state)
        if (child.hasProperty ("trackName"))
            return child.getProperty ("trackName").toString();

    return {};
}
} // namespace

TEST (HostEditor, TextFieldsTakeTypedKeysInsideAWindowManager)
{
    // A click-to-focus window manager around the host's window, as on a user's desktop:
    // each click makes it focus the host's top-level window, and the plug-in takes the
    // keyboard back.
    VELTRANE_RUN_UNDER_WINDOW_MANAGER_ON ("1920x1200x24");

    ScopedHome home;
    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);

    const auto colour = juce::Colour (0xff34c759);
    juce::AudioProcessor::TrackProperties properties;
    properties.name = "Vocals";
    properties.colour = colour;
    plugin->updateTrackProperties (properties);

    AudioThread audio ({ plugin.get() });
    HostWindow window (*plugin, juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowAppearsOnTaskbar);
    ASSERT_NE (window.editor, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return window.frame.isShowing() && isOnScreen (window.frame); }, 5000));
    pump (1500); // focused and painted, the circle at its place

    veltrane::test::FakeInput input;
    ASSERT_TRUE (input.isAvailable());

    // The body (930 x 700) is scaled to fit the window and centred in it.
    const auto scale = juce::jmin ((float) window.frame.getWidth() / 930.0f, (float) window.frame.getHeight() / 700.0f);
    const auto offset = juce::Point<float> ((float) window.frame.getWidth() - 930.0f * scale,
                                            (float) window.frame.getHeight() - 700.0f * scale) / 2.0f;
    const auto toWindow = [&] (juce::Rectangle<float> r) { return (r * scale + offset).toNearestInt(); };
    const auto toScreen = [&] (juce::Point<float> p) { return window.frame.localPointToGlobal ((p * scale + offset).roundToInt()); };

    const auto typeKey = [&] (unsigned long keysym)
    {
        input.typeKey (keysym);
        pump (300);
    };

    const auto typeText = [&] (const juce::String& text)
    {
        input.typeText (text);
        pump (400);
    };

    // The rename field over the track's name: letters, BackSpace and Return.
    const auto view = juce::Rectangle<float> (14.0f, 58.0f, 902.0f, 462.0f);
    const auto findTrack = [&]
    {
        const CircleFinder finder { veltrane::test::grabWindowPixels (window.frame), toWindow (view.withTrimmedTop (46.0f).withTrimmedBottom (50.0f)) };
        return finder.find (colour);
    };

    // The circle eases to its place; on a busy machine that can take longer than the wait above.
    std::optional<juce::Point<float>> centre;
    pumpUntil ([&]
    {
        const auto earlier = findTrack();
        pump (250);
        centre = findTrack();
        return earlier.has_value() && centre.has_value() && earlier->getDistanceFrom (*centre) < 0.5f;
    }, 8000);
    ASSERT_TRUE (centre.has_value()) << "the track is not on the stage";

    // The name sits just above the circle (radius 11.5 at the stage's 430 px, scaled to its height).
    const auto radius = 11.5f * juce::jlimit (0.8f, 1.5f, view.getHeight() / 430.0f);
    const auto nameInBody = (*centre - offset) / scale - juce::Point<float> (0.0f, radius + 16.0f);
    // Waits until the field shows over the name, so no key goes out before it is there.
    const auto nameArea = toWindow (juce::Rectangle<float> (120.0f, 24.0f).withCentre (nameInBody));
    const auto grabName = [&] { return veltrane::test::grabWindowPixels (window.frame).getClippedImage (nameArea); };
    // Under heavy load JUCE 8 now and then opens no field for a double click here (the cause is
    // not known yet); this test is about the keys, so it tries the double click again then.
    const auto openRename = [&]
    {
        const auto before = grabName();
        auto opened = false;

        for (int attempt = 0; attempt < 3 && ! opened; ++attempt)
        {
            input.doubleClick (toScreen (nameInBody));
            opened = pumpUntil ([&] { return countChangedPixels (grabName(), before) > 20; }, 3000);
        }

        EXPECT_TRUE (opened) << "no rename field";
        pump (200);
    };

    openRename();
    typeText ("Leadx");
    typeKey (veltrane::test::FakeInput::backspaceKey);
    typeKey (veltrane::test::FakeInput::returnKey);
    EXPECT_TRUE (pumpUntil ([&] { return savedTrackName (*plugin) == "Lead"; }, 1000)) << savedTrackName (*plugin);

    // Escape leaves the name as it was.
    openRename();
    typeText ("Bass");
    typeKey (veltrane::test::FakeInput::escapeKey);
    typeKey (veltrane::test::FakeInput::returnKey);
    pump (300);
    EXPECT_EQ (savedTrackName (*plugin), "Lead");

    // The Spread knob's value box, in the controls panel: letters appear, BackSpace takes
    // them away, Escape brings the value's text back.
    const auto box = toWindow ({ 277.0f, 649.0f, 78.0f, 20.0f });
    const auto grabBox = [&] { return veltrane::test::grabWindowPixels (window.frame).getClippedImage (box); };
    const auto shown = grabBox();

    input.doubleClick (toScreen ({ 316.0f, 659.0f }));
    EXPECT_TRUE (pumpUntil ([&] { return countChangedPixels (grabBox(), shown) > 20; }, 5000)) << "the value box did not open";
    pump (200);
    const auto opened = grabBox();

    typeText ("150");
    const auto typed = grabBox();
    EXPECT_GT (countChangedPixels (typed, opened), 80) << "the typed digits do not show";

    for (int i = 0; i < 3; ++i)
        typeKey (veltrane::test::FakeInput::backspaceKey);

    EXPECT_GT (countChangedPixels (grabBox(), typed), 80) << "BackSpace leaves the digits";

    typeText ("7");
    typeKey (veltrane::test::FakeInput::escapeKey);
    EXPECT_LT (countChangedPixels (grabBox(), shown), 10) << "Escape leaves the box open";

    // Return closes the box: it shows the value's text again, the old or the typed one.
    auto* spread = [&]() -> juce::AudioProcessorParameter*
    {
        for (auto* p : plugin->getParameters())
            if (p->getName (64) == "Spread")
                return p;

        return nullptr;
    }();
    ASSERT_NE (spread, nullptr);
    const auto before = spread->getValue();

    input.doubleClick (toScreen ({ 316.0f, 659.0f }));
    pump (400);
    typeText ("150");
    typeKey (veltrane::test::FakeInput::returnKey);
    pump (300);
    EXPECT_TRUE (countChangedPixels (grabBox(), shown) < 10 || spread->getValue() != before) << "Return leaves the box open";
}
