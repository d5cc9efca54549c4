#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Reports mouse presses anywhere in the application's windows, except on its owner, while it
    is watching. A drop-down that closes on a press outside itself watches through one of these
    instead of becoming a desktop-wide mouse listener itself: the framework hands a component
    that is such a listener each of its own events a second time, so a wheel notch would scroll
    it twice and a click run its action twice. */
namespace cstl::ui
{
class DesktopPressWatcher : private juce::MouseListener
{
public:
    DesktopPressWatcher (juce::Component& owner, std::function<void (const juce::MouseEvent&)> onPressElsewhere);
    ~DesktopPressWatcher() override;

    /** Starts or stops listening to the desktop; either is harmless when already so. */
    void setWatching (bool shouldWatch);
    bool isWatching() const noexcept { return watching; }

private:
    void mouseDown (const juce::MouseEvent&) override;

    juce::Component& owner;
    std::function<void (const juce::MouseEvent&)> onPressElsewhere;
    bool watching = false;

    JUCE_DECLARE_NON_COPYABLE (DesktopPressWatcher)
};
} // namespace cstl::ui
