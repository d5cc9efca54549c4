/*
 * Drives the pointer and keyboard through XTest, looking up each X function by name when it is
 * needed. Clicks, wheel notches and typing are built from moveTo, button and key, each of which
 * sends its request and then flushes. None of them waits for the framework to handle the input, so
 * a test that needs to see one step before the next has to pump messages in between. Off Linux
 * these primitives are empty, so the composed methods do nothing.
 */
#include "FakeInput.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
 #include <dlfcn.h>
 #include <X11/Xlib.h>
#endif

namespace veltrane::test
{
namespace
{
    // The input constructed last; destroying an older one leaves this alone, since the destructor
    // clears it only when it points at itself.
    FakeInput* current = nullptr;
}

FakeInput* FakeInput::inUse() noexcept { return current; }

#if JUCE_LINUX
namespace
{
    template <typename Function>
    Function symbol (void* library, const char* name)
    {
        // With glibc a null handle means RTLD_DEFAULT, so dlsym would search the whole program
        // instead of failing.
        return library != nullptr ? reinterpret_cast<Function> (dlsym (library, name)) : nullptr;
    }

    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    using Flush = int (*) (void*);
    using KeysymToKeycode = unsigned char (*) (void*, unsigned long);
    using KeycodeToKeysym = unsigned long (*) (void*, unsigned char, int);
    using FakeMotion = int (*) (void*, int, int, int, unsigned long);
    using FakeButton = int (*) (void*, unsigned int, int, unsigned long);
    using FakeKey = int (*) (void*, unsigned int, int, unsigned long);
    using SendEvent = int (*) (void*, unsigned long, int, long, XEvent*);
    using Sync = int (*) (void*, int);
    using ErrorHandler = int (*) (Display*, XErrorEvent*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
}

FakeInput::FakeInput()
{
    x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    xtst = dlopen ("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);

    // Without XTest no connection is opened, so isAvailable() is false. The null name makes Xlib
    // read DISPLAY.
    if (auto open = symbol<OpenDisplay> (x11, "XOpenDisplay"); open != nullptr && xtst != nullptr)
        display = open (nullptr);

    current = this;
}

FakeInput::~FakeInput()
{
    if (current == this)
        current = nullptr;

    // The connection closes before the libraries unload, because closing it runs their code.
    if (display != nullptr)
        if (auto close = symbol<CloseDisplay> (x11, "XCloseDisplay"))
            close (display);

    if (xtst != nullptr)
        dlclose (xtst);

    if (x11 != nullptr)
        dlclose (x11);
}

// Xlib buffers requests on the client side; unflushed, they could stay there while the test waits
// for their effect.
void FakeInput::flush()
{
    if (auto f = symbol<Flush> (x11, "XFlush"))
        f (display);
}

void FakeInput::wakeFramework()
{
    auto send = symbol<SendEvent> (x11, "XSendEvent");
    auto sync = symbol<Sync> (x11, "XSync");
    auto setErrorHandler = symbol<SetErrorHandler> (x11, "XSetErrorHandler");

    if (send == nullptr || sync == nullptr || setErrorHandler == nullptr || display == nullptr)
        return;

    // A window can be on its way out on the server; Xlib's own handler would end the process.
    const auto previous = setErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* component = desktop.getComponent (i);

        if (auto* peer = component->getPeer(); peer != nullptr && component->isVisible())
        {
            // Sent with an empty event mask, the event goes to the client that created the window.
            // That is the framework's own connection, whose socket then has data to read.
            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.window = (::Window) peer->getNativeHandle();
            event.xclient.message_type = 1; // an atom the framework does not look for
            event.xclient.format = 32;
            send (display, event.xclient.window, 0, 0, &event);
        }
    }

    // Errors arrive asynchronously. XSync waits until the server has handled the sends, so an
    // error for a vanished window still meets the ignoring handler and not the restored one.
    sync (display, 0);
    setErrorHandler (previous);
}

void FakeInput::moveTo (juce::Point<int> p)
{
    if (auto motion = symbol<FakeMotion> (xtst, "XTestFakeMotionEvent"); motion != nullptr && display != nullptr)
    {
        // XTest takes the server's pixels: at a scale of 2, with the display at the origin,
        // logical (100, 50) becomes (200, 100). Screen -1 means the one the pointer is on.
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

bool FakeInput::needsShiftFor (unsigned long keysym) const
{
    // The server's own keymap says: a keysym in the key's second column needs Shift.
    auto toKeycode = symbol<KeysymToKeycode> (x11, "XKeysymToKeycode");
    auto toKeysym = symbol<KeycodeToKeysym> (x11, "XKeycodeToKeysym");

    if (toKeycode == nullptr || toKeysym == nullptr || display == nullptr)
        return false;

    // On a US layout 'A' shares a key with 'a': column 0 holds 'a' and column 1 'A', so 'A' needs
    // Shift and 'a' does not. A keysym on no key gives keycode 0 and false.
    const auto keycode = toKeycode (display, keysym);
    return keycode != 0 && toKeysym (display, keycode, 0) != keysym && toKeysym (display, keycode, 1) == keysym;
}
#else
FakeInput::FakeInput() { current = this; }
FakeInput::~FakeInput() { if (current == this) current = nullptr; }
void FakeInput::flush() {}
void FakeInput::wakeFramework() {}
void FakeInput::moveTo (juce::Point<int>) {}
void FakeInput::button (unsigned int, bool) {}
void FakeInput::key (unsigned long, bool, unsigned long) {}
bool FakeInput::needsShiftFor (unsigned long) const { return false; }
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
    // The second click has no move before it, so both land on the same spot with no wait between
    // them.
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

    // The server holds back this connection's later requests during a delay, so the modifiers'
    // releases need none of their own. Control with 'b' gives Control down, b down, 150 ms, b up,
    // Control up.
    key (keysym, true);
    key (keysym, false, 150);

    for (auto held : heldKeysyms)
        key (held, false);
}

void FakeInput::typeText (const juce::String& text)
{
    for (auto c : text)
    {
        // Printable ASCII keysyms are the characters' own codes.
        const auto keysym = (unsigned long) c;
        const auto needsShift = needsShiftFor (keysym);

        // Shift is held for one character at a time, so "Ab" on a US layout lets it go before the
        // 'b'.
        if (needsShift)
            key (shiftKey, true);

        key (keysym, true);
        key (keysym, false, 20);

        if (needsShift)
            key (shiftKey, false);
    }
}

} // namespace veltrane::test
