/*
 * Checks the value box as a label: its font, colours and editing rules, then what its own paint()
 * puts on screen. The drawing tests render that method alone and compare pixels with colours or a
 * surface composed from the theme. Between them they cover the enabled, disabled and being-edited
 * states.
 */
#include "ui/ControlPainting.h"
#include "ui/Theme.h"
#include "ui/ValueBox.h"

#include "support/UiTestKit.h"

#include <gtest/gtest.h>

using namespace cstl::ui;
using veltrane::test::coloursNear;
using veltrane::test::over;
using veltrane::test::renderDrawing;

namespace
{
// Calls paint() directly, which leaves out child components. An open editor is a child of the
// label, so its pixels can't hide or add to what the box draws itself.
veltrane::test::Snapshot paintBoxOnly (ValueBox& box)
{
    return renderDrawing (box.getWidth(), box.getHeight(), 4.0f, [&box] (juce::Graphics& g) { box.paint (g); });
}
} // namespace

TEST (ValueBox, IsACentredSemiboldLabelEditedByDoubleClick)
{
    ValueBox box;

    EXPECT_TRUE (box.getText().isEmpty());
    EXPECT_EQ (box.getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_FLOAT_EQ (box.getFont().getHeight(), 12.5f);
    EXPECT_EQ (box.getFont().getTypefaceStyle(), makeFont (12.5f, true).getTypefaceStyle());
    EXPECT_EQ (box.findColour (juce::Label::textColourId), colours::text);
    EXPECT_FALSE (box.isEditableOnSingleClick());
    EXPECT_TRUE (box.isEditableOnDoubleClick());
    EXPECT_FALSE (box.doesLossOfFocusDiscardChanges());
    EXPECT_EQ (box.getTooltip(), "Double-click to type a value");
}

TEST (ValueBox, DrawsItsTextAndDimsItWhenDisabled)
{
    juce::Component knob;
    ValueBox box;
    knob.addAndMakeVisible (box);
    box.setBounds (0, 0, 78, 20);
    box.setText ("-3.5 dB", juce::dontSendNotification);

    const auto enabled = paintBoxOnly (box).brightestPixel();
    EXPECT_TRUE (coloursNear (enabled, over (controlSurface, colours::text), 6));

    // Only the parent is disabled: a JUCE component counts as disabled when its parent is, so the
    // box must dim without being told.
    knob.setEnabled (false);
    const auto disabled = paintBoxOnly (box).brightestPixel();
    EXPECT_TRUE (coloursNear (disabled, over (controlSurface, colours::text.withMultipliedAlpha (0.5f)), 6));
}

TEST (ValueBox, DrawsNoTextWhileItsEditorIsOpen)
{
    ValueBox box;
    box.setBounds (0, 0, 78, 20);
    box.setText ("120%", juce::dontSendNotification);

    const auto surfaceOnly = renderDrawing (78, 20, 4.0f, [] (juce::Graphics& g)
    {
        fillSurface (g, { 0.0f, 0.0f, 78.0f, 20.0f }, 4.0f, controlSurface);
    });

    // Proves that the text does change pixels, without which the zero difference below would mean
    // nothing.
    EXPECT_GT (veltrane::test::countDifferentPixels (paintBoxOnly (box).image, surfaceOnly.image), 0);

    box.showEditor();
    ASSERT_TRUE (box.isBeingEdited());
    EXPECT_EQ (veltrane::test::countDifferentPixels (paintBoxOnly (box).image, surfaceOnly.image), 0);

    // True discards what the editor holds, so the text stays as it was.
    box.hideEditor (true);
}
