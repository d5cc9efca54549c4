#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The header's A/B switch: two halves, the lit one underlined in the accent gradient. Every
    click flips it and reports the new state; the editor also writes `isB` when the shown
    version changes elsewhere. A click moves no keyboard focus. */
namespace cstl::ui
{
class ABSwitch : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    ABSwitch();

    std::function<void (bool)> onChange; // called with the new state after a click
    bool isB = false;                    // false: "A" lit, true: "B" lit

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ABSwitch)
};
} // namespace cstl::ui
