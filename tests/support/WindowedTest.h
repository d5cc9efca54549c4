#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** Tests that need a window system: real windows, focus and input events as the framework
    delivers them. Without a display, a windowed test runs itself again in a child of the test
    program on a private Xvfb, and FakeInput sends real pointer events to that server. */
namespace veltrane::test
{
/** What a windowed test should do: run here, or stop (it already ran in a child, whose result
    has been recorded, or it cannot run and skipReason says why). */
struct WindowedRun
{
    bool runHere = false;
    juce::String skipReason;
};

WindowedRun prepareWindowedTest();

/** Pointer events sent through the X server's test extension, as a user's mouse makes them.
    Positions are logical screen coordinates. */
class FakeInput
{
public:
    FakeInput();
    ~FakeInput();

    bool isOpen() const noexcept { return display != nullptr; }

    void moveTo (juce::Point<int> screenPosition);
    void press (int button = 1);
    void release (int button = 1);
    void click (juce::Point<int> screenPosition, int button = 1);
    void doubleClick (juce::Point<int> screenPosition);

    /** One notch of a vertical wheel (the framework's delta 50 / 256 per notch). */
    void wheelNotch (bool up);

    /** Presses and releases a key, given as an X keysym (XK_Escape, XK_b), with the modifier
        keys given (XK_Control_L, XK_Shift_L) held down around it. Returns at once; the
        server lets the keys go 150 ms later. */
    void typeKey (unsigned long keySym, std::initializer_list<unsigned long> heldKeySyms = {});

private:
    void* display = nullptr;

    JUCE_DECLARE_NON_COPYABLE (FakeInput)
};
} // namespace veltrane::test

/** First statement of a windowed test's body. */
#define VELTRANE_NEEDS_WINDOWS()                                                                                   \
    do                                                                                                             \
    {                                                                                                              \
        const auto windowedRun = ::veltrane::test::prepareWindowedTest();                                         \
        if (windowedRun.skipReason.isNotEmpty())                                                                   \
            GTEST_SKIP() << windowedRun.skipReason;                                                                \
        if (! windowedRun.runHere)                                                                                 \
            return;                                                                                                \
    } while (false)
