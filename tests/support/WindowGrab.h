#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace veltrane::test
{
/** The pixels of a window on screen as the window system holds them (not as the component
    would paint them): what a user of that display sees of the component's window; from the
    X server on Linux, from the window's device context on Windows once the window and its
    children have painted what they hold (wine reports no vertical blank, on which JUCE's
    Windows windows flush their repaints). An invalid image when there is no display or the
    window is not on screen. Needs only JUCE, so the host test program can use it too. */
juce::Image grabWindowPixels (juce::Component& windowComponent);
} // namespace veltrane::test
