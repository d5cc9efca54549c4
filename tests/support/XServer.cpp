#include "XServer.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace veltrane::test
{
namespace
{
constexpr const char* childMarker = "VELTRANE_X_CHILD";

[[maybe_unused]] bool waitFor (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (10);
    }

    return true;
}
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

    const auto taken = [] (int n)
    {
        return juce::File ("/tmp/.X11-unix/X" + juce::String (n)).exists() || juce::File ("/tmp/.X" + juce::String (n) + "-lock").exists();
    };

    int display = 90;

    while (display < 140 && taken (display))
        ++display;

    const auto name = ":" + juce::String (display);
    juce::ChildProcess server;

    if (! server.start (juce::StringArray { "Xvfb", name, "-screen", "0", screen, "-noreset", "-nolisten", "tcp" }, 0))
    {
        reason = "Xvfb could not be started";
        return false;
    }

    const auto socket = juce::File ("/tmp/.X11-unix/X" + juce::String (display));

    if (! waitFor ([&] { return socket.exists() || ! server.isRunning(); }, 5000) || ! server.isRunning())
    {
        reason = "Xvfb did not come up";
        return false;
    }

    setenv ("DISPLAY", name.toRawUTF8(), 1);
    setenv (childMarker, "1", 1);

    for (const auto& key : environment.getAllKeys())
        setenv (key.toRawUTF8(), environment[key].toRawUTF8(), 1);

    // Without a window manager JUCE 7.0.5 asks for atoms that do not exist yet: create them.
    for (const auto* atom : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                              "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE" })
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
