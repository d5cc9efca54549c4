#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The header's preset field: the current preset's name (with " *" when it was changed since
    it was loaded) between a previous and a next arrow. A press on an arrow steps through the
    presets, a press anywhere else opens the preset list; the owner's callbacks do the work. */
namespace cstl::ui
{
class PresetField : public juce::Component,
                    public juce::SettableTooltipClient
{
public:
    PresetField();

    /** Which part of the field a point is in: the arrow zones are 30 px wide at each end (a
        field 30 px wide or narrower is all left arrow). */
    enum Zone
    {
        none = 0,
        middle = 1,
        left = 2,
        right = 3
    };

    Zone getZoneAt (juce::Point<int> position) const;

    //==============================================================================
    std::function<void()> onOpen;
    std::function<void()> onPrev;
    std::function<void()> onNext;

    /** The owner writes these and then repaints the field. */
    juce::String presetName { "Default" };
    bool modified = false;

    int hoverZone = none;

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetField)
};
} // namespace cstl::ui
