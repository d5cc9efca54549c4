#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace veltrane::test
{
/** The pixels of a window on screen as the X server holds them (not as the component would
    paint them): what a user of that display sees of the component's window. An invalid image
    when there is no X display, no libX11 or the window is not on screen. On Windows the
    window's client area as the screen shows it, through GDI; elsewhere always invalid. Needs only JUCE, so the host
    test program can use it too. */
juce::Image grabWindowPixels (juce::Component& windowComponent);
} // namespace veltrane::test
