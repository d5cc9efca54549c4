#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A row of mutually exclusive segments (the stage's axis switch, the settings sheet's
    choices). A press selects the segment under the mouse and reports it, also when it was
    already selected; owners may write `selected` themselves and repaint. A press moves no
    keyboard focus. */
namespace cstl::ui
{
class Segmented : public juce::Component,
                  public juce::SettableTooltipClient
{
public:
    explicit Segmented (juce::StringArray texts);

    /** The segment under a horizontal position: clamped to the ends, -1 with no items. */
    int getSegmentAt (float x) const;

    //==============================================================================
    std::function<void (int)> onChange;

    juce::StringArray items;
    int selected = 0;
    int hoverIndex = -1;

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Segmented)
};
} // namespace cstl::ui
