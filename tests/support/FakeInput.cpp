#include "FakeInput.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
 #include <dlfcn.h>
#endif

namespace veltrane::test
{
#if JUCE_LINUX
namespace
{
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

    if (auto open = symbol<OpenDisplay> (x11, "XOpenDisplay"); open != nullptr && xtst != nullptr)
        display = open (nullptr);
}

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

void FakeInput::flush()
{
    if (auto f = symbol<Flush> (x11, "XFlush"))
        f (display);
}

void FakeInput::moveTo (juce::Point<int> p)
{
    if (auto motion = symbol<FakeMotion> (xtst, "XTestFakeMotionEvent"); motion != nullptr && display != nullptr)
    {
        const auto physical = juce::Desktop::getInstance().getDisplays().logicalToPhysical (p);
        motion (display, -1, physical.x, physical.y, 0);
    }

    flush();
}

void FakeInput::button (unsigned int number, bool down)
{
    if (auto fake = symbol<FakeButton> (xtst, "XTestFakeButtonEvent"); fake != nullptr && display != nullptr)
        fake (display, number, down ? 1 : 0, 0);

    flush();
}

void FakeInput::key (unsigned long keysym, bool down, unsigned long delayMs)
{
    auto toKeycode = symbol<KeysymToKeycode> (x11, "XKeysymToKeycode");

    if (auto fake = symbol<FakeKey> (xtst, "XTestFakeKeyEvent"); fake != nullptr && toKeycode != nullptr && display != nullptr)
        fake (display, toKeycode (display, keysym), down ? 1 : 0, delayMs);

    flush();
}
#else
FakeInput::FakeInput() {}
FakeInput::~FakeInput() {}
void FakeInput::flush() {}
void FakeInput::moveTo (juce::Point<int>) {}
void FakeInput::button (unsigned int, bool) {}
void FakeInput::key (unsigned long, bool, unsigned long) {}
#endif

void FakeInput::click (unsigned int number)
{
    button (number, true);
    button (number, false);
}

void FakeInput::click (juce::Point<int> screenPosition, unsigned int number)
{
    moveTo (screenPosition);
    click (number);
}

void FakeInput::doubleClick (juce::Point<int> screenPosition)
{
    click (screenPosition);
    click();
}

void FakeInput::wheelNotch (bool up)
{
    // X reports wheel notches as presses and releases of buttons 4 (up) and 5 (down).
    click (up ? 4u : 5u);
}

void FakeInput::typeKey (unsigned long keysym, std::initializer_list<unsigned long> heldKeysyms)
{
    for (auto held : heldKeysyms)
        key (held, true);

    key (keysym, true);
    key (keysym, false, 150);

    for (auto held : heldKeysyms)
        key (held, false);
}
} // namespace veltrane::test
