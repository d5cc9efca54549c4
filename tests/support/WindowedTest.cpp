#include "WindowedTest.h"

#include "UiTestKit.h"

#include <cstdlib>

#if JUCE_LINUX
 #include <cerrno>
 #include <csignal>
 // After JUCE: the X headers define names such as KeyPress and None as macros.
 #include <X11/Xlib.h>
 #include <X11/extensions/XTest.h>
#endif

namespace veltrane::test
{
namespace
{
constexpr const char* childMarker = "VELTRANE_X_CHILD";

bool haveDisplay()
{
    return juce::Desktop::getInstance().getDisplays().displays.size() > 0;
}

// Starts a private Xvfb and runs the current test again in a child of this program on it.
// Returns false (with the reason) when no X server could be had.
bool runCurrentTestUnderX (juce::String& reason)
{
   #if ! JUCE_LINUX
    reason = "no X server on this system";
    return false;
   #else
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto testName = juce::String (info->test_suite_name()) + "." + info->name();

    // A display is free unless the process named in its lock file lives (a killed server
    // leaves its lock and socket behind; a new one replaces them). A server that loses the
    // race for a display to another test program exits at once; then the next one is tried.
    // Low numbers are left alone: the framework falls back to :0 when DISPLAY is not set.
    const auto lockOwnerOf = [] (int n)
    {
        const juce::File lock ("/tmp/.X" + juce::String (n) + "-lock");
        return lock.exists() ? lock.loadFileAsString().trim().getIntValue() : -1;
    };

    const auto taken = [&] (int n)
    {
        const auto pid = lockOwnerOf (n);
        return pid == 0 || (pid > 0 && (::kill (pid, 0) == 0 || errno == EPERM));
    };

    juce::ChildProcess server;
    int display = 90 + juce::Random::getSystemRandom().nextInt (400);
    bool announcedDisplay = false;

    for (int attempt = 0; attempt < 20 && ! announcedDisplay; ++attempt, ++display)
    {
        while (taken (display))
            ++display;

        // With -displayfd the server writes its display number once it takes connections.
        if (! server.start (juce::StringArray { "Xvfb", ":" + juce::String (display), "-displayfd", "1", "-screen", "0",
                                                "1280x800x24", "-noreset", "-nolisten", "tcp" },
                            juce::ChildProcess::wantStdOut))
        {
            reason = "Xvfb could not be started";
            return false;
        }

        juce::String announced;
        char c = 0;

        while (! announced.endsWithChar ('\n') && server.readProcessOutput (&c, 1) == 1)
            announced += juce::String::charToString ((juce::juce_wchar) (unsigned char) c);

        announcedDisplay = announced.trim() == juce::String (display);
    }

    --display;
    const auto name = ":" + juce::String (display);

    // Asked to terminate, the server removes its lock and socket.
    const auto stopServer = [&]
    {
        if (const auto pid = announcedDisplay ? lockOwnerOf (display) : 0; pid > 0)
            ::kill (pid, SIGTERM);

        pumpUntil ([&] { return ! server.isRunning(); }, 2000);
        server.kill();
    };

    // Without a window manager the framework asks for atoms that do not exist yet, so this
    // connection creates them (JUCE 8 also reads the window state ones) and stays open until
    // the child ends.
    auto* connection = announcedDisplay ? XOpenDisplay (name.toRawUTF8()) : nullptr;

    if (connection == nullptr)
    {
        stopServer();
        reason = "Xvfb did not come up";
        return false;
    }

    for (const auto* atom : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                              "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                              "_NET_WM_STATE_HIDDEN" })
        XInternAtom (connection, atom, False);

    XSync (connection, False);

    setenv ("DISPLAY", name.toRawUTF8(), 1);
    setenv (childMarker, "1", 1);

    // JUCE unloads libX11 before the child exits, so LeakSanitizer reports the library's own
    // caches as leaks from an unknown module; the windowed child is run without leak checks.
    const juce::String previousAsanOptions (std::getenv ("ASAN_OPTIONS"));
    setenv ("ASAN_OPTIONS", (previousAsanOptions + ":detect_leaks=0").trimCharactersAtStart (":").toRawUTF8(), 1);

    juce::ChildProcess child;
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto ran = child.start (juce::StringArray { exe, "--gtest_filter=" + testName });
    const auto output = ran ? child.readAllProcessOutput() : juce::String();
    const auto exitCode = ran ? child.getExitCode() : 1u;

    unsetenv ("DISPLAY");
    unsetenv (childMarker);
    XCloseDisplay (connection);

    if (previousAsanOptions.isNotEmpty())
        setenv ("ASAN_OPTIONS", previousAsanOptions.toRawUTF8(), 1);
    else
        unsetenv ("ASAN_OPTIONS");
    stopServer();

    if (output.contains ("[  SKIPPED ]"))
    {
        reason = "the child found no display";
        return false;
    }

    EXPECT_EQ (exitCode, 0u) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    return true;
   #endif
}
} // namespace

WindowedRun prepareWindowedTest()
{
    if (haveDisplay())
        return { true, {} };

    if (std::getenv (childMarker) != nullptr || ! juce::File ("/usr/bin/Xvfb").existsAsFile())
        return { false, "no X server" };

    juce::String reason;

    if (! runCurrentTestUnderX (reason))
        return { false, reason };

    return { false, {} };
}

//==============================================================================
#if JUCE_LINUX
namespace
{
::Display* asDisplay (void* d) { return static_cast<::Display*> (d); }

juce::Point<int> toPhysical (juce::Point<int> logical)
{
    return juce::Desktop::getInstance().getDisplays().logicalToPhysical (logical);
}
} // namespace

FakeInput::FakeInput()
{
    auto* d = XOpenDisplay (nullptr);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;

    if (d != nullptr && ! XTestQueryExtension (d, &eventBase, &errorBase, &major, &minor))
    {
        XCloseDisplay (d);
        d = nullptr;
    }

    display = d;
}

FakeInput::~FakeInput()
{
    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
}

void FakeInput::moveTo (juce::Point<int> screenPosition)
{
    if (display == nullptr)
        return;

    const auto p = toPhysical (screenPosition);
    XTestFakeMotionEvent (asDisplay (display), -1, p.x, p.y, CurrentTime);
    XFlush (asDisplay (display));
}

void FakeInput::press (int button)
{
    if (display == nullptr)
        return;

    XTestFakeButtonEvent (asDisplay (display), (unsigned int) button, True, CurrentTime);
    XFlush (asDisplay (display));
}

void FakeInput::release (int button)
{
    if (display == nullptr)
        return;

    XTestFakeButtonEvent (asDisplay (display), (unsigned int) button, False, CurrentTime);
    XFlush (asDisplay (display));
}

void FakeInput::typeKey (unsigned long keySym, std::initializer_list<unsigned long> heldKeySyms)
{
    if (display == nullptr)
        return;

    auto* d = asDisplay (display);
    const auto send = [d] (unsigned long sym, bool down, unsigned long delayMs)
    {
        XTestFakeKeyEvent (d, XKeysymToKeycode (d, (KeySym) sym), down ? True : False, delayMs);
    };

    for (auto held : heldKeySyms)
        send (held, true, 0);

    // The server holds the keys down for a while: the framework reads the keyboard's state
    // when it handles the press, and would see the modifiers already up.
    send (keySym, true, 0);
    send (keySym, false, 150);

    for (auto held : heldKeySyms)
        send (held, false, 0);

    XFlush (d);
}
#else
FakeInput::FakeInput() = default;
FakeInput::~FakeInput() = default;
void FakeInput::moveTo (juce::Point<int>) {}
void FakeInput::press (int) {}
void FakeInput::release (int) {}
void FakeInput::typeKey (unsigned long, std::initializer_list<unsigned long>) {}
#endif

void FakeInput::click (juce::Point<int> screenPosition, int button)
{
    moveTo (screenPosition);
    press (button);
    release (button);
}

void FakeInput::doubleClick (juce::Point<int> screenPosition)
{
    click (screenPosition);
    press();
    release();
}

void FakeInput::wheelNotch (bool up)
{
    // X reports wheel notches as presses and releases of buttons 4 (up) and 5 (down).
    press (up ? 4 : 5);
    release (up ? 4 : 5);
}
} // namespace veltrane::test
