/*
 * Lets a test that needs a window system run on a machine without one: it starts a private Xvfb,
 * runs the current test again in a child of the same executable on that server, and takes over the
 * child's result. The child finds the server through DISPLAY and so runs the test body itself,
 * while a marker in its environment keeps it from starting a further server. The second half sends
 * pointer and key events through XTest, looking up each X function by name in libraries loaded at
 * run time. Outside Linux these input functions do nothing.
 */
#include "XvfbSession.h"

#include "UiTestKit.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>

#if JUCE_LINUX
 #include <dlfcn.h>
#endif

namespace veltrane::test
{
namespace
{
    // Set only while the child runs. A process that has the marker and still sees no display skips
    // its test instead of starting another server and another child.
    constexpr const char* childMarker = "VELTRANE_X_CHILD";

    // True only when the tool starts, ends within five seconds and exits with 0. The stream flags
    // of 0 ask for no output, so a tool that prints a lot cannot block on a pipe that nobody
    // reads.
    bool runTool (const juce::StringArray& command)
    {
        juce::ChildProcess process;
        return process.start (command, 0) && process.waitForProcessToFinish (5000) && process.getExitCode() == 0;
    }

    // The socket appears before the server takes clients: wait until a client gets through.
    bool waitForServer (juce::ChildProcess& server, const juce::String& name)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;

        // Ends early when the server has exited, for instance because its display number is
        // locked, so that the caller can try the next number without waiting out the ten seconds.
        while (juce::Time::getMillisecondCounter() < deadline && server.isRunning())
        {
            if (runTool ({ "xprop", "-display", name, "-root", "-len", "1" }))
                return true;

            juce::Thread::sleep (50);
        }

        return false;
    }
}

bool haveDisplay()
{
    return juce::Desktop::getInstance().getDisplays().displays.size() > 0;
}

// In the child the first check already succeeds, so the same call returns here and the test body
// runs. The reason is written only on the paths that return skipped.
XRun runCurrentTestUnderX (juce::String& reason)
{
    if (haveDisplay())
        return XRun::here;

    if (std::getenv (childMarker) != nullptr || ! juce::File ("/usr/bin/Xvfb").existsAsFile())
    {
        reason = "no X server";
        return XRun::skipped;
    }

    // This needs a running test, since gtest has no current test info outside one. Suite and name
    // joined by a dot form a filter that selects just this test, such as
    // ABSwitch.UnderlinesAndBrightensTheLitHalf.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto testName = juce::String (info->test_suite_name()) + "." + info->name();

    // Display numbers well above 0, where the framework looks when DISPLAY is unset: a server
    // there would be found by every other test process. A number whose server will not start
    // (its lock is held) is skipped. The shell writes the server's process id first, so that
    // it is stopped by its id and removes its socket and lock.
    std::unique_ptr<juce::ChildProcess> server;
    juce::String pid, name;

    // Works on whichever server, pid and name are current, as they are captured by reference.
    // Leaving the server pointer null also matters to the loop below, which takes null as the sign
    // to try another number.
    const auto stopServer = [&]
    {
        if (server == nullptr)
            return;

        // The id file may be empty if the shell never got as far as writing it; then no signal is
        // sent and the wait below runs into the kill.
        if (pid.isNotEmpty() && pid.containsOnly ("0123456789"))
            runTool ({ "kill", "-TERM", pid });

        // The server gets three seconds to clean up after itself, because a hard kill would leave
        // its socket and lock behind and block that number.
        if (! server->waitForProcessToFinish (3000))
            server->kill();

        server.reset();
    };

    // Starts between 90 and 289, depending on the clock, so that test processes running side by
    // side seldom try the same numbers. With 40 attempts the highest possible number is 328.
    const auto first = 90 + (int) (juce::Time::getMillisecondCounter() % 200);

    for (int attempt = 0; attempt < 40 && server == nullptr; ++attempt)
    {
        name = ":" + juce::String (first + attempt);

        // A socket file alone may be left over from a dead server, so a number is passed over only
        // if something answers on it.
        if (juce::File ("/tmp/.X11-unix/X" + juce::String (first + attempt)).exists()
            && runTool ({ "xprop", "-display", name, "-root", "-len", "1" }))
            continue; // someone's live server

        server = std::make_unique<juce::ChildProcess>();
        // Lives for one attempt: the file is deleted at the end of the loop body, after the id has
        // been read from it.
        const juce::TemporaryFile pidFile;

        // The exec replaces the shell by Xvfb under the same process id, which makes the id
        // written before it the server's. Without -noreset the server would reset when its last
        // client leaves, and the atoms made by the short xprop runs below would be lost before the
        // child connects.
        if (! server->start (juce::StringArray { "sh", "-c", "echo $$ > '" + pidFile.getFile().getFullPathName() + "'; exec Xvfb "
                                                                 + name + " -screen 0 1280x800x24 -noreset -nolisten tcp 2>/dev/null" },
                             0))
        {
            // Here the shell itself could not be started, and another display number would not
            // change that.
            server.reset();
            break;
        }

        // The size is tested, not the existence, because the redirection creates the file empty
        // before the number is in it.
        veltrane::test::pumpUntil ([&] { return pidFile.getFile().getSize() > 0 || ! server->isRunning(); }, 3000);
        pid = pidFile.getFile().loadFileAsString().trim();

        if (! waitForServer (*server, name))
            stopServer();
    }

    if (server == nullptr)
    {
        reason = "Xvfb did not come up";
        return XRun::skipped;
    }

    // Without a window manager the framework asks for atoms that do not exist yet (JUCE 8 also
    // reads the window state ones): create them, and make sure each one took, or the child
    // dies of an X error.
    for (const auto* atom : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                              "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                              "_NET_WM_STATE_HIDDEN" })
    {
        // Setting a property on the root window makes the server create an atom for its name. The
        // value is only filler.
        if (! runTool ({ "xprop", "-display", name, "-root", "-f", atom, "8s", "-set", atom, "veltrane" }))
        {
            stopServer();
            reason = juce::String ("the atom ") + atom + " could not be made";
            return XRun::skipped;
        }
    }

    // The child inherits this environment, so all three variables must be set before it starts.
    setenv ("DISPLAY", name.toRawUTF8(), 1);
    setenv (childMarker, "1", 1);

    // JUCE unloads libX11 before the child exits, so LeakSanitizer reports the library's own
    // caches as leaks from an unknown module; the windowed child is run without leak checks.
    const juce::String previousAsanOptions (std::getenv ("ASAN_OPTIONS"));
    // The option goes last because a later setting of the same flag wins. An earlier "a=1" becomes
    // "a=1:detect_leaks=0"; with nothing set before, the leading colon is trimmed.
    setenv ("ASAN_OPTIONS", (previousAsanOptions + ":detect_leaks=0").trimCharactersAtStart (":").toRawUTF8(), 1);

    juce::ChildProcess child;
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto ran = child.start (juce::StringArray { exe, "--gtest_filter=" + testName });
    // Reading blocks until the child closes its output, so the exit code is asked for only after
    // that.
    const auto output = ran ? child.readAllProcessOutput() : juce::String();
    // A child that did not start counts as exit code 1 with empty output, which fails the
    // expectations below instead of passing for a skip.
    const auto exitCode = ran ? child.getExitCode() : 1u;

    unsetenv ("DISPLAY");
    unsetenv (childMarker);

    if (previousAsanOptions.isNotEmpty())
        setenv ("ASAN_OPTIONS", previousAsanOptions.toRawUTF8(), 1);
    else
        unsetenv ("ASAN_OPTIONS");

    stopServer();

    // A skipped test also exits with 0, so this has to be caught before the checks that demand a
    // pass.
    if (output.contains ("[  SKIPPED ]"))
    {
        reason = "the child found no display";
        return XRun::skipped;
    }

    // The child's whole output goes into the failure message, as its own failures are not
    // otherwise visible in this process.
    EXPECT_EQ (exitCode, 0u) << output;
    // The exit code is not enough: a filter that matches no test can also end with 0, but then
    // gtest reports 0 tests passed.
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    return XRun::inChild;
}

//==============================================================================
#if JUCE_LINUX
namespace
{
    // Gives null when the library was not loaded or lacks the name, which callers test before the
    // call. Nothing checks the function type, so the aliases below must match the X declarations.
    template <typename Function>
    Function symbol (void* library, const char* name)
    {
        return library != nullptr ? reinterpret_cast<Function> (dlsym (library, name)) : nullptr;
    }

    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    using Flush = int (*) (void*);
    using KeysymToKeycode = unsigned char (*) (void*, unsigned long);
    using FakeMotion = int (*) (void*, int, int, int, unsigned long);
    using FakeButton = int (*) (void*, unsigned int, int, unsigned long);
    using FakeKey = int (*) (void*, unsigned int, int, unsigned long);
}

FakeInput::FakeInput()
{
    x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    xtst = dlopen ("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);

    // A null name makes Xlib read DISPLAY. This is a connection of its own, apart from the
    // framework's, and it is opened only when XTest could be loaded too.
    if (auto open = symbol<OpenDisplay> (x11, "XOpenDisplay"); open != nullptr && xtst != nullptr)
        display = open (nullptr);
}

// The display is closed first, because closing it runs code in libX11 and hooks of the extension
// libraries, which must still be loaded then.
FakeInput::~FakeInput()
{
    if (display != nullptr)
        if (auto close = symbol<CloseDisplay> (x11, "XCloseDisplay"))
            close (display);

    if (xtst != nullptr)
        dlclose (xtst);

    if (x11 != nullptr)
        dlclose (x11);
}

// Xlib keeps requests in a buffer on the client side, and nothing here reads from the connection,
// so without this an event could stay unsent.
void FakeInput::flush()
{
    if (auto f = symbol<Flush> (x11, "XFlush"))
        f (display);
}

// The -1 stands for the screen the pointer is on, and the final 0 asks for no delay.
void FakeInput::moveTo (juce::Point<int> p)
{
    if (auto motion = symbol<FakeMotion> (xtst, "XTestFakeMotionEvent"); motion != nullptr && display != nullptr)
        motion (display, -1, p.x, p.y, 0);

    flush();
}

void FakeInput::button (unsigned int number, bool down)
{
    if (auto fake = symbol<FakeButton> (xtst, "XTestFakeButtonEvent"); fake != nullptr && display != nullptr)
        fake (display, number, down ? 1 : 0, 0);

    flush();
}

// XTest takes keycodes, which depend on the server's keyboard map, so the keysym is translated on
// the same connection first.
void FakeInput::key (unsigned long keysym, bool down)
{
    auto toKeycode = symbol<KeysymToKeycode> (x11, "XKeysymToKeycode");

    if (auto fake = symbol<FakeKey> (xtst, "XTestFakeKeyEvent"); fake != nullptr && toKeycode != nullptr && display != nullptr)
        fake (display, toKeycode (display, keysym), down ? 1 : 0, 0);

    flush();
}
#else
// The display pointer stays null here, so isAvailable() is false.
FakeInput::FakeInput() {}
FakeInput::~FakeInput() {}
void FakeInput::flush() {}
void FakeInput::moveTo (juce::Point<int>) {}
void FakeInput::button (unsigned int, bool) {}
void FakeInput::key (unsigned long, bool) {}
#endif

void FakeInput::click (unsigned int number)
{
    button (number, true);
    button (number, false);
}

// The server works out the modifier state from the keys that are down, so the modifiers must
// enclose the key. With leftKey and shiftKey the order is shift down, left down, left up, shift
// up.
void FakeInput::tap (unsigned long keysym, std::initializer_list<unsigned long> modifiers)
{
    for (auto m : modifiers)
        key (m, true);

    key (keysym, true);
    key (keysym, false);

    for (auto m : modifiers)
        key (m, false);
}
} // namespace veltrane::test
