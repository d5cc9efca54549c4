#pragma once

#include <juce_core/juce_core.h>

/** Windowed tests on a private X server: a test that needs real windows, focus or event
    delivery runs itself again in a child process on a PrivateXServer, with a screen of the
    size it asks for. Linux only; elsewhere the windowing system of the machine is used.
    Needs only JUCE, not the plug-in, so the host test program can use it too. */
namespace veltrane::test
{
/** True when the framework sees at least one display. Needs the GUI initialised. */
bool haveDisplay();

/** True when windows can be made: a display exists, and under wine an X display too (without
    one wine reports a display but makes no windows). */
bool canMakeWindows();

/** True in the child that runCurrentTestUnderX started. */
bool isXChild();

/** Starts an Xvfb with one screen ("1280x800x24": width x height x depth), runs the current
    test again in a child of this program on it, with the extra environment variables, and
    expects the child to pass. False, with the reason, when no X server could be had or the
    child found no display (the caller then skips). */
bool runCurrentTestUnderX (juce::String& reason, const juce::String& screen = "1280x800x24",
                           const juce::StringPairArray& environment = {}, bool withWindowManager = false);

/** The opening of a windowed test. True when windows can be made here and the test goes on.
    Otherwise the test runs in a child on a private Xvfb and this returns false, with an empty
    skipReason when the child ran (its result is recorded) and the reason to skip when not. */
bool runHereOrUnderX (juce::String& skipReason, const juce::String& screen = "1280x800x24");

/** The opening of a test of what a window manager does to the windows: true in the child,
    which runs on a private Xvfb with openbox managing it (never on the desktop of the
    machine, whose window manager may be any or none). Otherwise runs that child and returns
    false, with the reason to skip when there was no Xvfb or openbox to be had. */
bool runUnderWindowManager (juce::String& skipReason, const juce::String& screen = "1280x800x24");
} // namespace veltrane::test

/** Opens a windowed test with one of the openings above: the rest of the body runs here when
    the opening says so; else the child's result is recorded (this process returns) or the
    test skips with the reason. */
#define VELTRANE_OPEN_WINDOWED_TEST(opening, screen)                           \
    do                                                                         \
    {                                                                          \
        juce::String xSkipReason_;                                             \
        if (! ::veltrane::test::opening (xSkipReason_, screen))                \
        {                                                                      \
            if (xSkipReason_.isNotEmpty())                                     \
                GTEST_SKIP() << xSkipReason_;                                  \
            return;                                                            \
        }                                                                      \
    } while (false)

/** First statement of a windowed test's body, with a screen of that size;
    VELTRANE_RUN_UNDER_X() asks for the default screen. */
#define VELTRANE_RUN_UNDER_X_ON(screen) VELTRANE_OPEN_WINDOWED_TEST (runHereOrUnderX, screen)
#define VELTRANE_RUN_UNDER_X() VELTRANE_RUN_UNDER_X_ON ("1280x800x24")

/** First statement of a test that needs a window manager around its windows. */
#define VELTRANE_RUN_UNDER_WINDOW_MANAGER_ON(screen) VELTRANE_OPEN_WINDOWED_TEST (runUnderWindowManager, screen)

/** For windowed tests that put the pointer on a hand cursor: JUCE 7.0.5 makes its X11 hand
    cursor from an embedded GIF, and its GIF reader indexes out of bounds doing it, so the
    sanitizers stop the process inside the framework. Those tests skip there. */
#if defined(__SANITIZE_ADDRESS__) && JUCE_MAJOR_VERSION < 8
 #define VELTRANE_SKIP_WHERE_THE_HAND_CURSOR_TRIPS_SANITIZERS() \
     GTEST_SKIP() << "the framework's own cursor code trips the sanitizers"
#else
 #define VELTRANE_SKIP_WHERE_THE_HAND_CURSOR_TRIPS_SANITIZERS() \
     do {} while (false)
#endif
