/*
 * Decides whether a windowed test can run in this process and, if not, reruns it in a child on a
 * private X server. The child is this same executable, filtered to the one test and marked through
 * the environment, so the same opening call recognises it there. The parent turns the child's
 * output and exit code into its own expectations, or passes a reason to skip back to the caller.
 */
#include "XServer.h"

#include "PrivateXServer.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

#if JUCE_WINDOWS
 #include <windows.h>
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

bool canMakeWindows()
{
   #if JUCE_WINDOWS
    // wine without an X display still reports a display but makes no windows, and the
    // framework crashes when such a window goes: ask wine whether it has one.
    if (auto* ntdll = GetModuleHandleA ("ntdll.dll"))
        if (GetProcAddress (ntdll, "wine_get_version") != nullptr)
            return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
   #endif

    return haveDisplay();
}

bool isXChild()
{
    return std::getenv (childMarker) != nullptr;
}

// Returns true once the child has run without skipping, even if it failed, since the failure is
// recorded here by the expectations.
bool runCurrentTestUnderX (juce::String& reason, const juce::String& screen, const juce::StringPairArray& environment,
                           bool withWindowManager)
{
   #if JUCE_LINUX
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto testName = juce::String (info->test_suite_name()) + "." + info->name();

    PrivateXServer server;

    if (! server.start (reason, screen))
        return false;

    if (withWindowManager && ! server.startWindowManager (reason))
        return false;

    // These go into this process's own environment because the child inherits it, so they must be
    // set before the start and removed afterwards.
    setenv ("DISPLAY", server.getDisplayName().toRawUTF8(), 1);
    setenv (childMarker, "1", 1);

    for (const auto& key : environment.getAllKeys())
        setenv (key.toRawUTF8(), environment[key].toRawUTF8(), 1);

    // JUCE unloads libX11 before the child exits, so LeakSanitizer reports the library's own
    // caches as leaks from an unknown module; the windowed child is run without leak checks.
    const juce::String previousAsanOptions (std::getenv ("ASAN_OPTIONS"));
    // An empty previous value would leave a leading colon, which the trim removes; "verbosity=1"
    // becomes "verbosity=1:detect_leaks=0".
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

    // Must come before the expectations: a skipped test exits with 0 but is not counted as passed.
    if (output.contains ("[  SKIPPED ]"))
    {
        reason = "the child found no display";
        return false;
    }

    EXPECT_EQ (exitCode, 0u) << output;
    // The exit code alone is not enough, as a filter that matches no test can also exit with 0.
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    return true;
   #else
    juce::ignoreUnused (screen, environment, withWindowManager);
    reason = "no private X server on this system";
    return false;
   #endif
}

bool runHereOrUnderX (juce::String& skipReason, const juce::String& screen)
{
    skipReason.clear();

    if (canMakeWindows())
        return true;

    // The child check stops recursion: a child that cannot make windows skips instead of starting
    // another child.
    if (isXChild() || ! juce::File ("/usr/bin/Xvfb").existsAsFile())
        skipReason = "no X server";
    else
        runCurrentTestUnderX (skipReason, screen);

    return false;
}

bool runUnderWindowManager (juce::String& skipReason, const juce::String& screen)
{
    skipReason.clear();

    // Tests the marker rather than for a display, so a desktop session still gets the private
    // server.
    if (isXChild())
        return true;

    if (! juce::File ("/usr/bin/Xvfb").existsAsFile())
        skipReason = "no X server";
    else if (! juce::File ("/usr/bin/openbox").existsAsFile())
        skipReason = "no openbox (scripts/deps --tests installs it)";
    else
        runCurrentTestUnderX (skipReason, screen, {}, true);

    return false;
}
} // namespace veltrane::test
