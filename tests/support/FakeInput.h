#pragma once

#include <juce_graphics/juce_graphics.h>

namespace veltrane::test
{
/** Input through the XTest extension of the display in DISPLAY, the way a user's mouse and
    keyboard make it; Linux only. Positions are logical screen coordinates. The X libraries
    are loaded at run time, so the tests build without their development files. */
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
    void click (juce::Point<int> screenPosition, unsigned int number = 1);
    void doubleClick (juce::Point<int> screenPosition);

    /** One notch of a vertical wheel (the framework's delta 50 / 256 per notch). */
    void wheelNotch (bool up);

    /** A key goes down or up (an X keysym), after the server has waited delayMs. */
    void key (unsigned long keysym, bool down, unsigned long delayMs = 0);

    /** Presses and releases a key (an X keysym: escapeKey, 'b') with the modifier keys given
        (controlKey, shiftKey) held down around it. Returns at once; the server lets the keys
        go 150 ms later, so the framework, which reads the keyboard's state when it handles
        the press, still sees the modifiers down. */
    void typeKey (unsigned long keysym, std::initializer_list<unsigned long> heldKeysyms = {});

    /** Types printable ASCII text key by key, with Shift held where the server's keymap puts
        the character on a key's shifted level, as a user's fingers would. */
    void typeText (const juce::String& text);

    static constexpr unsigned long leftKey = 0xff51, upKey = 0xff52, rightKey = 0xff53, downKey = 0xff54;
    static constexpr unsigned long shiftKey = 0xffe1, controlKey = 0xffe3, escapeKey = 0xff1b, returnKey = 0xff0d;
    static constexpr unsigned long backspaceKey = 0xff08, tabKey = 0xff09, deleteKey = 0xffff, altKey = 0xffe9;

    /** The framework reads its X connection only when the socket has data, but any query of
        the pointer's position (its own tooltip timer, a test's isMouseOver) can pull waiting
        events into Xlib's queue, where they would sit until the next event arrives. Sends
        the windows an event that means nothing to them, so the queue is drained. pumpMessages
        calls this on the input in use. */
    void wakeFramework();

    /** The input of the running test, or null. */
    static FakeInput* inUse() noexcept;

private:
    void flush();
    bool needsShiftFor (unsigned long keysym) const;

    void* x11 = nullptr;
    void* xtst = nullptr;
    void* display = nullptr;

    JUCE_DECLARE_NON_COPYABLE (FakeInput)
};
} // namespace veltrane::test
