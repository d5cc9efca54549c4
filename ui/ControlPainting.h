#pragma once

#include <juce_graphics/juce_graphics.h>

/** Painting shared by the small controls: the dark base of their sunken surfaces, the
    raised, lit cell of the segmented and A/B switches, and the frame of the drop-down lists. */
namespace cstl::ui
{
/** Base colour of the sunken surface under value boxes, LED buttons and switches. */
const juce::Colour controlSurface { 0xff0c0d0f };

/** The sunken track of a switch over the whole component (w x h). */
void fillSwitchTrack (juce::Graphics& g, float width, float height);

/** The raised cell of the selected segment: a soft vertical gradient, corner radius 3.5. */
void fillLitCell (juce::Graphics& g, juce::Rectangle<float> cell);

/** A drop-down list's body over the whole component (w x h): its shadow, the fill with
    corner radius 7, and a faint outline. */
void fillDropDownFrame (juce::Graphics& g, int width, int height, juce::Colour fill);
} // namespace cstl::ui
