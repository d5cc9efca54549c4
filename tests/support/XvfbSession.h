#pragma once

#include <juce_graphics/juce_graphics.h>

/** Tests that need a window system: real windows, real keyboard focus, and input that the
    X server delivers (pointer moves, clicks, the wheel, keys) the way a user's would. */
namespace veltrane::test
{
/** True when the framework sees a display. */
bool haveDisplay();

enum class XRun
{
    here,       // a display exists: run the test's body in this process
    inChild,    // the test ran (and reported) in a child process on a private Xvfb
    skipped     // no X server could be had; the reason says why
};

/** Without a display, starts a private Xvfb (with the atoms that JUCE 7.0.5 expects a window
    manager to have made) and runs the current test again in a child of this program on it. */
XRun runCurrentTestUnderX (juce::String& reason);

/** Input through the XTest extension of the display in DISPLAY; Linux only. Positions are
    in screen pixels. */
class FakeInput
{
public:
    FakeInput();
    ~FakeInput();

    /** False when there is no display or no XTest library. */
    bool isAvailable() const noexcept { return display != nullptr; }

    void moveTo (juce::Point<int> screenPosition);
    void button (unsigned int number, bool down);  // 1 left, 3 right, 4/5 wheel up/down, 6/7 left/right
    void click (unsigned int number = 1);
    void key (unsigned long keysym, bool down);

    /** Presses and releases a key with modifier keys (keysyms) held around it. */
    void tap (unsigned long keysym, std::initializer_list<unsigned long> modifiers = {});

    static constexpr unsigned long leftKey = 0xff51, upKey = 0xff52, rightKey = 0xff53, downKey = 0xff54;
    static constexpr unsigned long shiftKey = 0xffe1, controlKey = 0xffe3, escapeKey = 0xff1b, returnKey = 0xff0d;

private:
    void flush();

    void* x11 = nullptr;
    void* xtst = nullptr;
    void* display = nullptr;

    JUCE_DECLARE_NON_COPYABLE (FakeInput)
};
} // namespace veltrane::test

/** Runs the rest of the test on a window system: here when there is one, else in a child
    process on a private Xvfb (this process then returns), else the test is skipped. */
#define VELTRANE_RUN_UNDER_X()                                                    \
    do                                                                            \
    {                                                                             \
        juce::String xReason_;                                                    \
        const auto xRun_ = veltrane::test::runCurrentTestUnderX (xReason_);       \
        if (xRun_ == veltrane::test::XRun::skipped)                               \
            GTEST_SKIP() << xReason_;                                             \
        if (xRun_ == veltrane::test::XRun::inChild)                               \
            return;                                                               \
    } while (false)
