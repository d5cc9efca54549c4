#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A borderless button that shows one of the line icons: the header's bypass, settings,
    copy, undo and redo buttons and the panels' small tool buttons. Clicking does not toggle
    it; owners set its toggle state, which lights the icon in the accent gradient. It never
    takes the keyboard focus, so Return and Space stay with the window's shortcuts. */
namespace cstl::ui
{
class IconButton : public juce::Button
{
public:
    IconButton (const juce::String& buttonName, int icon);

    /** Draws the icon bright for a moment, to confirm an action that shows nothing else. */
    void flash();

    /** The icon area of a button of this size: a square column centred in it, inset by
        0.24 of the height on every side. */
    static juce::Rectangle<float> getIconArea (float width, float height);

    //==============================================================================
    int iconType;
    bool toggledAccent = true; // toggled on: stroke the icon with the accent gradient
    bool flashing = false;
    float strokeScale = 1.6f;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};
} // namespace cstl::ui
