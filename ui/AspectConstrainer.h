#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps the editor window at its aspect ratio within its size limits while the user drags
    an edge or corner. The owner sets the limits and the fixed aspect ratio on the base; with
    no ratio (0 or less) width and height are clamped on their own. The edge opposite the
    one being dragged stays where it was. */
namespace cstl::ui
{
class AspectConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    AspectConstrainer() = default;

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                      bool isStretchingBottom, bool isStretchingRight) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AspectConstrainer)
};
} // namespace cstl::ui
