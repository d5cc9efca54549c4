/*
 * Forwards desktop-wide mouse presses to one callback, with watching recording whether this object
 * is registered.
 */
#include "ui/DesktopPressWatcher.h"

namespace cstl::ui
{
DesktopPressWatcher::DesktopPressWatcher (juce::Component& ownerToIgnore,
                                          std::function<void (const juce::MouseEvent&)> onPress)
    : owner (ownerToIgnore), onPressElsewhere (std::move (onPress))
{
}

DesktopPressWatcher::~DesktopPressWatcher()
{
    // Unregisters, so the desktop never calls a destroyed listener.
    setWatching (false);
}

void DesktopPressWatcher::setWatching (bool shouldWatch)
{
    if (shouldWatch == watching)
        return;

    watching = shouldWatch;

    if (watching)
        juce::Desktop::getInstance().addGlobalMouseListener (this);
    else
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

// Only the owner itself is skipped: a press on its child component carries that child as
// eventComponent and is reported.
void DesktopPressWatcher::mouseDown (const juce::MouseEvent& e)
{
    // The owner hears of its own presses directly.
    if (e.eventComponent != &owner && onPressElsewhere != nullptr)
        onPressElsewhere (e);
}
} // namespace cstl::ui
