#pragma once

#include "support/FakeInput.h"
#include "support/UiTestKit.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace veltrane::test
{
/** The centre of a component on the screen, through every transform above it. */
inline juce::Point<int> screenCentreOf (juce::Component& c)
{
    return c.localPointToGlobal (c.getLocalBounds().getCentre());
}

/** A left click at a point of a component (its centre when none is given), as a user makes
    it, each step seen by the framework before the next: sent all at once, a move, press and
    release now and then reached no component. True once the component has seen the press
    and the release; false when the pointer never got there. */
[[nodiscard]] inline bool clickOn (FakeInput& input, juce::Component& c, std::optional<juce::Point<int>> local = {})
{
    const juce::Component::SafePointer<juce::Component> safe (&c);
    input.moveTo (c.localPointToGlobal (local.value_or (c.getLocalBounds().getCentre())));
    const auto over = pumpUntil ([&] { return safe == nullptr || safe->isMouseOver(); }, 3000);
    input.button (1, true);
    const auto down = pumpUntil ([&] { return safe == nullptr || safe->isMouseButtonDown(); }, 3000);
    input.button (1, false);
    const auto up = pumpUntil ([&] { return ! juce::Desktop::getInstance().getMainMouseSource().isDragging(); }, 3000);
    return over && down && up;
}
} // namespace veltrane::test
