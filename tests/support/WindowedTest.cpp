#include "WindowedTest.h"

#if JUCE_LINUX
 // After JUCE: the X headers define names such as KeyPress and None as macros.
 #include <X11/Xlib.h>
 #include <X11/extensions/XTest.h>
#endif

namespace veltrane::test
{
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
