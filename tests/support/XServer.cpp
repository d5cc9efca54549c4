#include "XServer.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

#if JUCE_LINUX
 #include <signal.h>
#endif

namespace veltrane::test
{
namespace
{
constexpr const char* childMarker = "VELTRANE_X_CHILD";

} // namespace

bool haveDisplay()
{
    return juce::Desktop::getInstance().getDisplays().displays.size() > 0;
}

bool isXChild()
{
    return std::getenv (childMarker) != nullptr;
}

bool runCurrentTestUnderX (juce::String& reason, const juce::String& screen, const juce::StringPairArray& environment)
{
   #if JUCE_LINUX
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto testName = juce::String (info->test_suite_name()) + "." + info->name();

    // Displays from 90 up: without DISPLAY the framework tries :0, so a private server
    // there would capture headless tests. Xvfb refuses a display another live server holds
    // (and clears stale locks), and reports the number once it accepts clients, so tests
    // that start servers at the same time never share one.
    juce::ChildProcess server;
    juce::String name;

    for (int display = 90; display < 190 && name.isEmpty(); ++display)
    {
        const juce::String number (display);

        if (! server.start (juce::StringArray { "Xvfb", ":" + number, "-displayfd", "1", "-screen", "0", screen,
                                                "-noreset", "-nolisten", "tcp" },
                            juce::ChildProcess::wantStdOut))
        {
            reason = "Xvfb could not be started";
            return false;
        }

        juce::String reported;
        char c = 0;

        while (server.readProcessOutput (&c, 1) == 1 && c != '\n')
            reported << c;

        if (reported.trim() == number)
            name = ":" + number;
        else
            server.waitForProcessToFinish (2000);
    }

    if (name.isEmpty())
    {
        reason = "Xvfb did not come up";
        return false;
    }

    setenv ("DISPLAY", name.toRawUTF8(), 1);
    setenv (childMarker, "1", 1);

    for (const auto& key : environment.getAllKeys())
        setenv (key.toRawUTF8(), environment[key].toRawUTF8(), 1);

    // Without a window manager the framework asks for atoms that do not exist yet: create
    // them. JUCE 8 also reads every window's "_NET_WM_STATE" whether that atom exists or not.
    for (const auto* atom : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                              "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                              "_NET_WM_STATE_HIDDEN" })
    {
        juce::ChildProcess xprop;

        if (xprop.start (juce::StringArray { "xprop", "-root", "-f", atom, "8s", "-set", atom, "veltrane" }, 0))
            xprop.waitForProcessToFinish (5000);
    }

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

    for (const auto& key : environment.getAllKeys())
        unsetenv (key.toRawUTF8());

    if (previousAsanOptions.isNotEmpty())
        setenv ("ASAN_OPTIONS", previousAsanOptions.toRawUTF8(), 1);
    else
        unsetenv ("ASAN_OPTIONS");

    // Asked to end, the server removes its lock file; killed, it would leave it behind.
    const auto number = name.substring (1);
    const auto pid = juce::File ("/tmp/.X" + number + "-lock").loadFileAsString().trim().getIntValue();

    if (pid > 0)
        ::kill ((pid_t) pid, SIGTERM);

    if (! server.waitForProcessToFinish (3000))
        server.kill();

    if (output.contains ("[  SKIPPED ]"))
    {
        reason = "the child found no display";
        return false;
    }

    EXPECT_EQ (exitCode, 0u) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    return true;
   #else
    juce::ignoreUnused (screen, environment);
    reason = "no private X server on this system";
    return false;
   #endif
}

bool runHereOrUnderX (juce::String& skipReason, const juce::String& screen)
{
    skipReason.clear();

    if (haveDisplay())
        return true;

    if (isXChild() || ! juce::File ("/usr/bin/Xvfb").existsAsFile())
        skipReason = "no X server";
    else
        runCurrentTestUnderX (skipReason, screen);

    return false;
}
} // namespace veltrane::test
