#pragma once

#include "XServer.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** Tests that need a window system: real windows, focus and input events as the framework
    delivers them. A windowed test opens with VELTRANE_NEEDS_WINDOWS(), which runs it again in
    a child on a private Xvfb when there is no display (XServer.h); FakeInput sends real
    pointer events to the server the test runs on. */
namespace veltrane::test
{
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

/** First statement of a windowed test's body: goes on here when windows can be made, else
    runs the test in a child on a private Xvfb (or skips) and returns. */
#define VELTRANE_NEEDS_WINDOWS()                                                                                   \
    do                                                                                                             \
    {                                                                                                              \
        juce::String windowedSkipReason;                                                                           \
        if (! ::veltrane::test::runHereOrUnderX (windowedSkipReason))                                              \
        {                                                                                                          \
            if (windowedSkipReason.isNotEmpty())                                                                   \
                GTEST_SKIP() << windowedSkipReason;                                                                \
            return;                                                                                                \
        }                                                                                                          \
    } while (false)
