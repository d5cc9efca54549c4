#pragma once

#include <juce_graphics/juce_graphics.h>

/** The plug-in's line icons, numbered 0 to 18, built as paths in a 24 x 24 design box
    and stroked in the current colour. Controls refer to icons by these numbers. */
namespace cstl::ui
{
namespace icons
{
    enum : int
    {
        copy = 0,
        chevronLeft = 1,
        chevronRight = 2,
        power = 3,
        gear = 4,
        expand = 5,
        collapse = 6,
        key = 7,
        threeLines = 8,
        undo = 9,
        redo = 10,
        padlockClosed = 11,
        padlockOpen = 12,
        cross = 13,
        link = 14,
        instances = 15,
        plus = 16,
        minus = 17,
        help = 18,
        count = 19
    };
} // namespace icons

/** The outline of an icon in its 24 x 24 design box; empty for an unknown number. */
juce::Path makeIconPath (int icon);

/** Strokes the icon in the graphics context's current colour or fill, scaled to fit the
    shorter side of the area and centred in it. The stroke is max(scale, 0.8) x strokeScale
    wide, where scale is the box's size over 24. */
void drawIcon (juce::Graphics& g, int icon, juce::Rectangle<float> area, float strokeScale);
} // namespace cstl::ui
