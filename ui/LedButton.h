#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** An on/off pill: a glowing LED that shows the toggle state, then the button text in small
    capitals. Clicking does not toggle it; the owner sets the state after acting on the click.
    It never takes the keyboard focus. */
namespace cstl::ui
{
class LedButton : public juce::Button
{
public:
    explicit LedButton (const juce::String& buttonText);

    /** Where the LED and the text go in a button of this size (the pill is inset half a pixel). */
    struct Layout
    {
        juce::Point<float> ledCentre;
        float ledRadius = 0.0f;
        juce::Rectangle<float> textArea;
        float textHeight = 0.0f;
    };

    static Layout getLayout (float width, float height);

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LedButton)
};
} // namespace cstl::ui
