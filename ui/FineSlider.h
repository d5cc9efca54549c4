#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The plug-in's slider. A left-button drag on a knob or a horizontal slider moves the value
    by the distance the mouse travelled since the last event, so holding Shift at any moment
    makes the following steps ten times finer without a jump. It also notes when the user
    last touched it, so owners can tell the user's changes from the host's. Everything else
    is the framework slider's. */
namespace cstl::ui
{
class FineSlider : public juce::Slider
{
public:
    FineSlider() = default;

    /** juce::Time::getMillisecondCounter() at the last press, wheel move or typed value. */
    juce::uint32 lastInteractionMs = 0;

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    void startedDragging() override;
    void stoppedDragging() override;

private:
    bool relativeDrag = false;
    juce::Point<float> lastDragPosition;
    double dragProportion = 0.0;
    int openDrags = 0; // drag notifications (and with them change gestures) currently open

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FineSlider)
};
} // namespace cstl::ui
