#include "WindowedTest.h"

#include "PrivateXServer.h"
#include "UiTestKit.h"

#include <cstdlib>

#if JUCE_LINUX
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

    PrivateXServer server;

    if (! server.start (reason))
        return false;

    setenv ("DISPLAY", server.getDisplayName().toRawUTF8(), 1);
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

    if (previousAsanOptions.isNotEmpty())
        setenv ("ASAN_OPTIONS", previousAsanOptions.toRawUTF8(), 1);
    else
        unsetenv ("ASAN_OPTIONS");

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
#else
FakeInput::FakeInput() = default;
FakeInput::~FakeInput() = default;
void FakeInput::moveTo (juce::Point<int>) {}
void FakeInput::press (int) {}
void FakeInput::release (int) {}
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
