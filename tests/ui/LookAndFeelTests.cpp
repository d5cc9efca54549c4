/*
 * Checks how LookAndFeel measures and draws menus, knobs, sliders, scrollbars, tooltips, toggle
 * buttons and alert boxes. Draw methods are called straight into an offscreen picture, and the
 * Snapshot is probed for single pixels or for the bounds of its ink; the toggle button and the
 * alert box are components rendered whole. renderMenuRow and renderKnob fix the picture size, so
 * the expected coordinates hold only for that size. On an opaque ground a translucent colour is
 * blended with over before it is compared; on a clear ground it is compared with its own alpha.
 * Each test gets a fresh LookAndFeel, directly or through these helpers.
 */
#include "ui/LookAndFeel.h"
#include "ui/Theme.h"

#include "support/UiTestKit.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

using namespace cstl::ui;
using veltrane::test::alphaByte;
using veltrane::test::coloursNear;
using veltrane::test::over;
using veltrane::test::renderComponent;
using veltrane::test::renderDrawing;
using veltrane::test::Snapshot;

namespace
{

// Does double duty: the colour the palette test expects for menus, and the opaque ground under
// each menu row, against which ink is detected.
const juce::Colour menuBackground { 0xff17181c };
} // namespace

//==============================================================================
TEST (LookAndFeel, SetsTheFrameworkColoursFromThePalette)
{
    LookAndFeel lnf;

    const struct { int id; const char* name; juce::Colour colour; } table[] = {
        { juce::ResizableWindow::backgroundColourId, "window background", colours::windowBackground },
        { juce::Label::textColourId, "label text", colours::text },
        { juce::TextButton::buttonColourId, "button", colours::buttonFill },
        { juce::TextButton::textColourOffId, "button text off", colours::text },
        { juce::TextButton::textColourOnId, "button text on", colours::text },
        { juce::PopupMenu::backgroundColourId, "menu background", menuBackground },
        { juce::PopupMenu::textColourId, "menu text", colours::text },
        { juce::PopupMenu::highlightedBackgroundColourId, "menu highlight", colours::menuHighlight },
        { juce::PopupMenu::highlightedTextColourId, "menu highlighted text", colours::text },
        { juce::TextEditor::backgroundColourId, "editor background", colours::backgroundDeep },
        { juce::TextEditor::textColourId, "editor text", colours::text },
        { juce::TextEditor::highlightColourId, "editor selection", juce::Colour (0x2effffff) },
        { juce::TextEditor::highlightedTextColourId, "editor selected text", colours::text },
        { juce::TextEditor::outlineColourId, "editor outline", colours::hairline },
        { juce::TextEditor::focusedOutlineColourId, "editor focused outline", colours::hairlineStrong },
        { juce::CaretComponent::caretColourId, "caret", colours::textBright },
        { juce::TooltipWindow::textColourId, "tooltip text", colours::text },
        { juce::ScrollBar::thumbColourId, "scrollbar thumb", colours::hairlineStrong },
        { juce::Label::backgroundWhenEditingColourId, "label editing background", colours::backgroundDeep },
        { juce::Label::textWhenEditingColourId, "label editing text", colours::text },
        { juce::Label::outlineWhenEditingColourId, "label editing outline", colours::hairlineStrong },
    };

    // Comparing ARGB values includes the alpha, which matters for translucent entries such as the
    // editor selection.
    for (const auto& row : table)
        EXPECT_EQ (lnf.findColour (row.id).getARGB(), row.colour.getARGB()) << row.name;

    EXPECT_FLOAT_EQ (lnf.scale, 1.0f);
}

TEST (LookAndFeel, FontsFollowTheTheme)
{
    LookAndFeel lnf;
    juce::TextButton button;

    // The font is 0.48 of the button height, capped at 13: 27 gives 12.96, while 28 would give
    // 13.44 and is cut to 13.
    const struct { int buttonHeight; float fontHeight; } table[] = { { 20, 9.6f }, { 27, 12.96f }, { 28, 13.0f }, { 60, 13.0f } };

    for (const auto& row : table)
    {
        const auto font = lnf.getTextButtonFont (button, row.buttonHeight);
        EXPECT_NEAR (font.getHeight(), row.fontHeight, 1.0e-4f) << row.buttonHeight;
        EXPECT_EQ (font.getTypefaceStyle(), makeFont (13.0f, true).getTypefaceStyle());
    }

    EXPECT_FLOAT_EQ (lnf.getPopupMenuFont().getHeight(), 13.5f);
    EXPECT_EQ (lnf.getPopupMenuFont().getTypefaceStyle(), makeFont (13.5f).getTypefaceStyle());

    juce::Label label;
    label.setFont (makeFont (21.0f, true));
    // A label keeps the font it was given; 21 is a size the other fonts here don't use, so a
    // substituted font would show.
    EXPECT_EQ (lnf.getLabelFont (label), label.getFont());
}

//==============================================================================
TEST (PopupMenu, ItemSizes)
{
    LookAndFeel lnf;
    const juce::String text ("Save as default for new instances");
    // Truncated to whole pixels before the fixed 56 is added, so the expected widths below are
    // exact integers.
    const auto textWidth = (int) getTextWidth (lnf.getPopupMenuFont(), text);

    // A separator ignores both its text and the standard height. Other items are at least 28 high:
    // 0 and 24 are raised to 28, 34 is kept. The 56 beside the text is 36 before it, where the row
    // drawing starts its text, and 20 after it.
    const struct { bool separator; int standardHeight; int width, height; } table[] = {
        { true, 0, 50, 9 },
        { true, 40, 50, 9 },
        { false, 0, textWidth + 56, 28 },
        { false, 24, textWidth + 56, 28 },
        { false, 34, textWidth + 56, 34 },
    };

    for (const auto& row : table)
    {
        // Impossible start values, so an output the method failed to set can't pass for a result.
        int width = -1, height = -1;
        lnf.getIdealPopupMenuItemSize (text, row.separator, row.standardHeight, width, height);
        EXPECT_EQ (width, row.width) << row.separator << " " << row.standardHeight;
        EXPECT_EQ (height, row.height) << row.separator << " " << row.standardHeight;
    }
}

namespace
{
// The variable arguments of drawPopupMenuItem, with defaults for a plain, active, empty row. A
// test sets only what it is about, so the ink it finds comes from that part alone.
struct MenuRow
{
    bool separator = false, active = true, highlighted = false, ticked = false, subMenu = false;
    juce::String text, shortcut;
    std::optional<juce::Colour> colour;
};

// Draws one 200 by 28 row without opening a menu. Tests that measure glyphs or the arrow pass a
// larger scale for finer steps; probe coordinates stay in row units at any scale.
Snapshot renderMenuRow (const MenuRow& row, float scale = 1.0f)
{
    LookAndFeel lnf;
    return renderDrawing (200, 28, scale, [&] (juce::Graphics& g)
    {
        // A null pointer tells the method that the item has no colour of its own; otherwise it
        // points into row, which outlives the drawing.
        const auto* colour = row.colour ? &*row.colour : nullptr;
        lnf.drawPopupMenuItem (g, { 0, 0, 200, 28 }, row.separator, row.active, row.highlighted, row.ticked,
                               row.subMenu, row.text, row.shortcut, nullptr, colour);
    }, menuBackground);
}
} // namespace

TEST (PopupMenu, HighlightedRowIsInsetByFourAndOne)
{
    // The highlight is white at 18 of 255, so its visible colour depends on the ground and has to
    // be blended first.
    const auto highlight = over (menuBackground, alphaByte (juce::Colours::white, 0x12));

    MenuRow row;
    row.text = "Hi";
    row.highlighted = true;
    const auto lit = renderMenuRow (row);

    // The inset leaves a lit area from (4, 1) to (196, 27). The probes lie just inside and just
    // outside it, and x = 150 keeps clear of the text, which starts near 36.
    EXPECT_TRUE (coloursNear (lit.pixel (150, 2), highlight, 1));
    EXPECT_TRUE (coloursNear (lit.pixel (195, 14), highlight, 1));
    EXPECT_TRUE (coloursNear (lit.pixel (2, 14), menuBackground, 0));
    EXPECT_TRUE (coloursNear (lit.pixel (197, 14), menuBackground, 0));
    EXPECT_TRUE (coloursNear (lit.pixel (150, 0), menuBackground, 0));
    EXPECT_TRUE (coloursNear (lit.pixel (150, 27), menuBackground, 0));

    // An inactive row must not light up even when it is flagged as highlighted.
    row.active = false;
    EXPECT_TRUE (coloursNear (renderMenuRow (row).pixel (150, 2), menuBackground, 0));
}

TEST (PopupMenu, TextStartsAfterTheMarkZone)
{
    LookAndFeel lnf;
    MenuRow row;
    row.text = "Show preset folder";
    const auto snap = renderMenuRow (row, 2.0f);
    const auto ink = snap.inkBounds (menuBackground, 8);

    // 200-px row: mark zone 16 px at x 16, text zone from 32, text 4 px in.
    EXPECT_GE (ink.getX(), 35.5f);
    // The first glyph may have a little blank space at its left, so the ink can start slightly
    // after 36.
    EXPECT_LE (ink.getX(), 38.0f);
    EXPECT_LE (ink.getRight(), 36.0f + getTextWidth (lnf.getPopupMenuFont(), row.text) + 0.5f);
    EXPECT_NEAR (ink.getCentreY(), 14.0f, 2.0f);
}

TEST (PopupMenu, ShortcutIsRightAlignedInTheTextZone)
{
    // The text stays empty, so the shortcut is the only ink in the row.
    MenuRow row;
    row.shortcut = "Ctrl+Z";
    const auto ink = renderMenuRow (row, 2.0f).inkBounds (menuBackground, 8);

    // The text zone ends at 184, which is 200 less 16. The upper limit allows half a unit for
    // smoothing, the lower one the blank space beside the last glyph.
    EXPECT_LE (ink.getRight(), 184.5f);
    EXPECT_GE (ink.getRight(), 181.0f);
}

TEST (PopupMenu, TickIsAGlowDotAndAColourItemShowsItsColourInstead)
{
    MenuRow row;
    row.ticked = true;
    const auto ticked = renderMenuRow (row);

    // The dot sits at the centre of the mark zone (24, 14) and glows a few pixels around it.
    EXPECT_GT (ticked.pixel (24, 14).getRed(), 0xa0);
    // Six pixels below the centre the ground must still be tinted; that is what tells the glow
    // from a plain dot.
    EXPECT_FALSE (coloursNear (ticked.pixel (24, 20), menuBackground, 1));

    const juce::Colour swatch (0xff33cc66);
    // The colour wins whether or not the item is ticked: the centre is the exact swatch, and the
    // point that glowed above is untouched background.
    for (auto isTicked : { false, true })
    {
        row.ticked = isTicked;
        row.colour = swatch;
        const auto coloured = renderMenuRow (row);
        EXPECT_TRUE (coloursNear (coloured.pixel (24, 14), swatch, 0)) << isTicked;
        EXPECT_TRUE (coloursNear (coloured.pixel (24, 20), menuBackground, 0)) << isTicked;
        // The 9-px swatch centred on (24, 14) has its edges on half pixels. Partly covered pixels
        // count as ink, so the bounds grow to whole pixels: (19, 9), 10 by 10.
        EXPECT_EQ (coloured.inkBounds (menuBackground), juce::Rectangle<float> (19.5f, 9.5f, 9.0f, 9.0f).getSmallestIntegerContainer().toFloat());
    }
}

TEST (PopupMenu, SeparatorIsAHairlineAcrossTheMiddle)
{
    MenuRow row;
    row.separator = true;
    // Text is set on purpose: if it were drawn, the ink bounds below would be taller than one
    // pixel.
    row.text = "ignored";
    const auto snap = renderMenuRow (row);

    // The line keeps 12 px from both ends, 200 - 24 = 176, and fills the pixel row just below the
    // middle of 28.
    EXPECT_EQ (snap.inkBounds (menuBackground), juce::Rectangle<float> (12, 14, 176, 1));
    EXPECT_TRUE (coloursNear (snap.pixel (100, 14), over (menuBackground, alphaByte (juce::Colours::white, 0x12)), 1));
}

TEST (PopupMenu, SubMenuArrowPointsRightAtTheEndOfTheTextZone)
{
    MenuRow row;
    row.subMenu = true;
    // Scale 4 gives steps of a quarter unit, needed for an arrow only a few units wide.
    const auto ink = renderMenuRow (row, 4.0f).inkBounds (menuBackground, 4);

    // Tip at (180, 14), arms 3.5 back and 4 up and down; the mitred tip pokes out about a pixel.
    EXPECT_NEAR (ink.getX(), 176.0f, 0.8f);
    EXPECT_NEAR (ink.getRight(), 181.0f, 0.8f);
    EXPECT_NEAR (ink.getCentreY(), 14.0f, 0.3f);
    // The arms span 8 units, and the thickness of the stroke adds about one more.
    EXPECT_NEAR (ink.getHeight(), 9.0f, 1.0f);
}

TEST (PopupMenu, SectionHeaderIsUpperCaseAtTheBottomLeft)
{
    LookAndFeel lnf;
    // No ground is passed here, so the picture starts clear and whatever is drawn counts as ink.
    const auto snap = renderDrawing (200, 30, 2.0f, [&] (juce::Graphics& g)
    {
        lnf.drawPopupMenuSectionHeader (g, { 0, 0, 200, 30 }, "Presets");
    });

    const auto ink = snap.inkBounds();
    // Measured in capitals although the method is given "Presets", so the width also proves the
    // change of case.
    const auto width = getTextWidth (makeFont (10.0f, true).withExtraKerningFactor (0.09f), "PRESETS");

    EXPECT_NEAR (ink.getX(), 16.0f, 1.5f);
    // Extra kerning is a share of the font height, 0.09 of 10 = 0.9 per letter. The last letter's
    // share is trailing space without ink, so it is taken off.
    EXPECT_NEAR (ink.getWidth(), width - 0.9f, 2.0f);
    EXPECT_GT (ink.getY(), 15.0f);
    EXPECT_LE (ink.getBottom(), 30.0f);
}

//==============================================================================
namespace
{
// Angles are in radians clockwise from straight up, as JUCE's rotary sliders use them. The two
// ends lie 135 degrees either side of the top, a sweep of 270 degrees.
constexpr float startAngle = -2.35619449f;   // seven o'clock
constexpr float endAngle = 2.35619449f;      // five o'clock

// The table below fills this by position, as in { 0.75f, true }, and leaves enabled and ticks at
// their defaults; reordering the fields would change those rows without warning.
struct Knob
{
    float position = 0.25f;
    bool bipolar = false;
    bool enabled = true;
    int ticks = 11;
};

// 44 px square: r 22, arc radius 17.6, body 13.42, cap 12.078, ticks at 20.5.
Snapshot renderKnob (const Knob& knob)
{
    LookAndFeel lnf;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setEnabled (knob.enabled);
    // Bipolar mode and the tick count have no slider setting of their own; they reach the drawing
    // as named properties. The position is passed directly, so the slider's value plays no part.
    slider.getProperties().set ("bipolar", knob.bipolar);
    slider.getProperties().set ("ticks", knob.ticks);

    return renderDrawing (44, 44, 4.0f, [&] (juce::Graphics& g)
    {
        lnf.drawRotarySlider (g, 0, 0, 44, 44, knob.position, startAngle, endAngle, slider);
    });
}

// Turns an angle and a distance from the centre into a point. Sine goes to x and negative cosine
// to y, so angle 0 is straight up: radius 20.5 gives (22, 1.5).
juce::Colour pixelAtAngle (const Snapshot& snap, float angle, float radius)
{
    return snap.pixel (22.0f + std::sin (angle) * radius, 22.0f - std::cos (angle) * radius);
}

float angleOf (float position) { return startAngle + position * (endAngle - startAngle); }
// Eleven ticks make ten gaps, so tick i sits at position i / 10 and tick 5 straight up. It fits
// only knobs with the default tick count.
float tickAngle (int i) { return startAngle + (float) i * (endAngle - startAngle) / 10.0f; }

// Reads the ticks back from the picture, in order from the start angle, so that a whole pattern
// can be compared at once. A tick counts as lit when it is close to textMid; an absent tick and a
// dim one both read as unlit.
std::vector<bool> litTicks (const Snapshot& snap)
{
    std::vector<bool> lit;
    for (int i = 0; i < 11; ++i)
        lit.push_back (coloursNear (pixelAtAngle (snap, tickAngle (i), 20.5f), colours::textMid, 10));
    return lit;
}

// The groove under the value, shared by the knob's arc and the linear slider. It is opaque, so
// translucent fills can be blended over it for the expected colours.
const juce::Colour track { 0xff070809 };
} // namespace

TEST (Knob, PointerRunsFromFourTenthsToEightyFourHundredthsOfTheCap)
{
    // 0.9 * (17.6 - 4.18) = 12.078, so the pointer runs from about 4.8 to 10.1 units from the
    // centre.
    const auto cap = 0.9f * (17.6f - 1.9f * 2.2f);
    // The default knob stands at 0.25, and the angle on the next line has to match it.
    const auto snap = renderKnob ({});
    const auto a = angleOf (0.25f);

    EXPECT_GT (pixelAtAngle (snap, a, 0.62f * cap).getGreen(), 0xc0);           // on the pointer
    EXPECT_GT (pixelAtAngle (snap, a, 0.84f * cap - 0.6f).getGreen(), 0xc0);    // near its outer end
    EXPECT_LT (pixelAtAngle (snap, a, 0.84f * cap + 2.0f).getGreen(), 0x60);    // past it: the dark cap
    EXPECT_LT (pixelAtAngle (snap, a, 0.4f * cap - 2.0f).getGreen(), 0x60);     // the middle stays dark
    EXPECT_LT (pixelAtAngle (snap, a + 1.5f, 0.62f * cap).getGreen(), 0x60);    // elsewhere on the cap
}

TEST (Knob, ValueArcAndTicksFollowTheValue)
{
    // Unipolar knobs light from the start, bipolar ones from the middle tick towards the value. A
    // tick lights once the value reaches it: 0.25 is 2.5 gaps, so ticks 0 to 2; bipolar 0.2 falls
    // exactly on tick 2, so ticks 2 to 5. At the middle, only tick 5 remains.
    const struct { const char* label; Knob knob; std::vector<bool> lit; float litArcAngle, darkArcAngle; } table[] = {
        { "unipolar at 0.25", { 0.25f, false }, { 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0 }, angleOf (0.1f), angleOf (0.5f) },
        { "unipolar at 1", { 1.0f, false }, { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 }, angleOf (0.8f), 0.0f },
        { "bipolar at 0.75", { 0.75f, true }, { 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0 }, angleOf (0.62f), angleOf (0.3f) },
        { "bipolar at 0.2", { 0.2f, true }, { 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0 }, angleOf (0.35f), angleOf (0.7f) },
        { "bipolar at the middle", { 0.5f, true }, { 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0 }, 0.0f, angleOf (0.55f) },
    };

    for (const auto& row : table)
    {
        const auto snap = renderKnob (row.knob);
        EXPECT_EQ (litTicks (snap), row.lit) << row.label;

        // An angle of 0.0 leaves the probe out, as in the last row, where the value arc has no
        // length.
        if (row.litArcAngle != 0.0f)
        {
            EXPECT_GT (pixelAtAngle (snap, row.litArcAngle, 17.6f).getGreen(), 0xc0) << row.label;
        }

        if (row.darkArcAngle != 0.0f)
        {
            EXPECT_TRUE (coloursNear (pixelAtAngle (snap, row.darkArcAngle, 17.6f), track, 2)) << row.label;
        }
    }
}

TEST (Knob, UnlitTicksAreDimAndFewerThanTwoTicksDrawNone)
{
    const auto top = [] (int ticks)
    {
        // The default position of 0.25 lights only the first three ticks, so the middle one shows
        // its unlit colour.
        Knob knob;
        knob.ticks = ticks;
        return renderKnob (knob).pixel (22.0f, 1.5f);   // the middle tick, straight up
    };

    // The ground is clear here, so the pixel keeps the tick's own alpha, and that is compared too.
    EXPECT_TRUE (coloursNear (top (11), alphaByte (colours::textDim, 0x8c), 3));
    EXPECT_EQ (top (1).getAlpha(), 0);
    EXPECT_EQ (top (0).getAlpha(), 0);
}

TEST (Knob, DisabledKnobHasNoGlowNoLitTicksAndADimValue)
{
    Knob knob;
    knob.position = 0.75f;
    knob.enabled = false;
    const auto snap = renderKnob (knob);

    EXPECT_EQ (litTicks (snap), std::vector<bool> (11, false));
    // Position 0.5 lies inside the value arc, which runs up to 0.75. The dim value is translucent,
    // so the track shows through slightly.
    EXPECT_TRUE (coloursNear (pixelAtAngle (snap, angleOf (0.5f), 17.6f), over (track, colours::textDim.withAlpha (0.9f)), 3));

    // Without the glow the value arc's halo is gone: just outside the track it is clear.
    EXPECT_EQ (pixelAtAngle (snap, angleOf (0.55f), 17.6f + 2.6f).getAlpha(), 0);
    // The same point does glow on an enabled knob, which shows that the check above probes the
    // right place. Position 0.55 is halfway between ticks 5 and 6; at radius 20.2 a tick would
    // otherwise be in the way.
    knob.enabled = true;
    EXPECT_GT (pixelAtAngle (renderKnob (knob), angleOf (0.55f), 17.6f + 2.6f).getAlpha(), 0);

    // Scans the picture of the disabled knob, still held in snap, pixel by pixel at full
    // resolution, so the pointer is covered as well. The alpha limit leaves out faint edge pixels.
    int bright = 0;
    for (int y = 0; y < snap.image.getHeight(); ++y)
        for (int x = 0; x < snap.image.getWidth(); ++x)
            if (snap.image.getPixelAt (x, y).getGreen() > 0x90 && snap.image.getPixelAt (x, y).getAlpha() > 0x80)
                ++bright;

    EXPECT_EQ (bright, 0);
}

//==============================================================================
TEST (LinearSlider, FilledPartIsBrightWhenEnabledAndDimWhenDisabled)
{
    for (auto enabled : { true, false })
    {
        LookAndFeel lnf;
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        slider.setEnabled (enabled);

        const auto snap = renderDrawing (200, 20, 1.0f, [&] (juce::Graphics& g)
        {
            // The track runs from 10 to 190 with the value at 100, so x = 50 is in the filled part
            // and x = 150 in the empty one, both well away from the thumb.
            lnf.drawLinearSlider (g, 10, 0, 180, 20, 100.0f, 10.0f, 190.0f, juce::Slider::LinearHorizontal, slider);
        });

        // The enabled fill is translucent and must be blended over the track; the disabled one is
        // textDim as it is.
        const auto fill = enabled ? over (track, alphaByte (colours::textBright, 0xd9)) : colours::textDim;
        EXPECT_TRUE (coloursNear (snap.pixel (50, 10), fill, 2)) << enabled;
        EXPECT_TRUE (coloursNear (snap.pixel (150, 10), track, 0)) << enabled;
        EXPECT_EQ (snap.pixel (50, 5).getAlpha(), 0) << enabled;   // the track is 4 px high
    }
}

TEST (ScrollBar, DrawsOnlyAFourPixelThumb)
{
    LookAndFeel lnf;
    juce::ScrollBar bar (true);

    for (auto mouseOver : { false, true })
    {
        const auto snap = renderDrawing (10, 100, 1.0f, [&] (juce::Graphics& g)
        {
            // The thumb starts at 20 and is 30 long; the last flag says that the mouse button is
            // not down.
            lnf.drawScrollbar (g, bar, 0, 0, 10, 100, true, 20, 30, mouseOver, false);
        });

        // The ink is exactly the thumb, centred across the 10-px bar, so no track or background is
        // drawn. Hovering changes its colour, not its size.
        EXPECT_EQ (snap.inkBounds(), juce::Rectangle<float> (3, 20, 4, 30));
        EXPECT_TRUE (coloursNear (snap.pixel (5, 35), mouseOver ? colours::textDim : colours::hairlineStrong, 1));
    }
}

//==============================================================================
TEST (Tooltip, OpensBelowRightOfTheMouseSizedToItsText)
{
    LookAndFeel lnf;
    const juce::String tip ("Pan position");
    const juce::Rectangle<int> screen (0, 0, 1920, 1080);
    const auto bounds = lnf.getTooltipBounds (tip, { 100, 100 }, screen);

    const auto textWidth = getTextWidth (makeFont (14.5f), tip);
    // The offset from the mouse is 14 to the right and 22 down.
    EXPECT_EQ (bounds.getPosition(), juce::Point<int> (114, 122));
    // 24 is the 12-px margin on both sides; the height likewise has 8 above and below one line of
    // 14.5. Both get 2 px extra.
    EXPECT_NEAR ((float) bounds.getWidth(), std::ceil (24.0f + textWidth) + 2.0f, 1.0f);
    EXPECT_NEAR ((float) bounds.getHeight(), 16.0f + 14.5f + 2.0f, 2.5f);
}

TEST (Tooltip, StaysOnTheScreenNearItsEdges)
{
    LookAndFeel lnf;
    const juce::String tip ("Spread of the selected tracks");
    const juce::Rectangle<int> screen (0, 0, 1920, 1080);
    // In the middle of the screen nothing is corrected, so this is the natural size to compare
    // with.
    const auto size = lnf.getTooltipBounds (tip, { 100, 100 }, screen).withZeroOrigin();

    const auto nearBottom = lnf.getTooltipBounds (tip, { 100, 1070 }, screen);
    // 1070 + 22 is already below the screen, so the tooltip flips to 12 px above the mouse; x
    // keeps its usual offset.
    EXPECT_EQ (nearBottom.getY(), 1070 - size.getHeight() - 12);
    EXPECT_EQ (nearBottom.getX(), 114);

    const auto nearRight = lnf.getTooltipBounds (tip, { 1910, 100 }, screen);
    // At the right edge it slides left until it fits instead of flipping, and y is unchanged.
    EXPECT_EQ (nearRight.getRight(), 1920);
    EXPECT_EQ (nearRight.getY(), 122);

    const auto corner = lnf.getTooltipBounds (tip, { 1915, 1075 }, screen);
    EXPECT_TRUE (screen.contains (corner));
    // Both corrections apply here, and they may only move the tooltip, not shrink it.
    EXPECT_EQ (corner.withZeroOrigin(), size);
}

TEST (Tooltip, ScalesAndWrapsWithTheEditor)
{
    LookAndFeel lnf;
    const juce::Rectangle<int> screen (0, 0, 3840, 2160);
    const juce::String shortTip ("Gain match");
    const juce::String longTip ("Keeps the loudness of the track steady while its spread changes, so that a wider "
                                "image does not simply sound louder than a narrow one.");

    const auto single = lnf.getTooltipBounds (shortTip, {}, screen);
    const auto wrapped = lnf.getTooltipBounds (longTip, {}, screen);
    // Text wraps at 340; 24 is the margins, and 3 covers the extra pixels and rounding.
    EXPECT_LE (wrapped.getWidth(), 24 + 340 + 3);
    EXPECT_GE (wrapped.getHeight(), single.getHeight() + 14);   // at least one more line

    // The scale is read at each call, so the same object can be measured before and after the
    // change.
    lnf.scale = 2.0f;
    const auto singleAt2 = lnf.getTooltipBounds (shortTip, {}, screen);
    const auto wrappedAt2 = lnf.getTooltipBounds (longTip, {}, screen);

    // The 2 extra pixels don't scale, so they are taken off both sides before doubling; the
    // tolerance covers sizes rounded to whole pixels.
    EXPECT_NEAR (singleAt2.getWidth() - 2, 2 * (single.getWidth() - 2), 3);
    EXPECT_NEAR (singleAt2.getHeight() - 2, 2 * (single.getHeight() - 2), 3);
    EXPECT_LE (wrappedAt2.getWidth(), 2 * (24 + 340) + 3);
    EXPECT_NEAR (wrappedAt2.getHeight() - 2, 2 * (wrapped.getHeight() - 2), 4);
    EXPECT_EQ (singleAt2.getPosition(), juce::Point<int> (14, 22));   // the offsets from the mouse do not scale
}

TEST (Tooltip, TextSitsInsideTheMargins)
{
    LookAndFeel lnf;
    const juce::String tip ("Sides high-pass frequency");
    const auto bounds = lnf.getTooltipBounds (tip, {}, { 0, 0, 1000, 1000 });
    // The drawing gets exactly the measured size, so the checks below fail if measuring and
    // drawing disagree about the margins.
    const auto w = bounds.getWidth(), h = bounds.getHeight();

    const auto snap = renderDrawing (w, h, 2.0f, [&] (juce::Graphics& g) { lnf.drawTooltip (g, tip, w, h); });
    const juce::Colour fill (0xf21b1c21);

    // x = 6 lies between the outline and the text margin at 12, where only the fill is visible.
    EXPECT_TRUE (coloursNear (snap.pixel (6, (float) h / 2), fill, 1));
    EXPECT_EQ (snap.pixel (0, 0).getAlpha() < fill.getAlpha(), true);   // rounded corner

    // Text ink differs strongly from the fill; the outline only faintly.
    const auto ink = snap.inkBounds (fill, 40, bounds.withZeroOrigin().toFloat().reduced (3.0f));
    EXPECT_GE (ink.getX(), 12.0f);
    EXPECT_LE (ink.getX(), 14.0f);
    EXPECT_GE (ink.getY(), 8.0f);
    EXPECT_LE (ink.getRight(), (float) w - 12.0f + 1.0f);
    EXPECT_LE (ink.getBottom(), (float) h - 8.0f);
}

//==============================================================================
TEST (ToggleButton, DrawsItsTickInABoxAtTheRightEnd)
{
    LookAndFeel lnf;
    juce::ToggleButton toggle ("Snap to grid");
    toggle.setLookAndFeel (&lnf);
    toggle.setBounds (0, 0, 140, 24);

    // m = 24: the 18-px box at (119, 3); the tick's corner at (126.8, 16), its right end at (133, 8).
    const auto off = renderComponent (toggle, 2.0f);
    toggle.setToggleState (true, juce::dontSendNotification);
    const auto on = renderComponent (toggle, 2.0f);

    // The corner of the tick is matched closely, its thin right end only loosely, because
    // smoothing mixes it with the box.
    EXPECT_TRUE (coloursNear (on.pixel (126.8f, 15.9f), colours::textBright, 12));
    EXPECT_TRUE (coloursNear (on.pixel (132.6f, 8.4f), colours::textBright, 40));
    // The same point is dark when off, so the bright pixels come from the tick and not from the
    // box.
    EXPECT_LT (off.pixel (126.8f, 15.9f).getGreen(), 0x30);

    // The zone starts at 116 to keep the label out; against a clear ground with tolerance 0, the
    // faintest box pixel counts.
    EXPECT_EQ (on.inkBounds ({}, 0, { 116, 0, 24, 24 }), juce::Rectangle<float> (119, 3, 18, 18));

    // The label fits left of the box, starting at the left edge.
    const auto label = on.inkBounds ({}, 0, { 0, 0, 116, 24 });
    EXPECT_LT (label.getX(), 2.0f);
    EXPECT_NEAR (label.getWidth(), getTextWidth (makeFont (13.5f), toggle.getButtonText()), 2.0f);

    // The button refers to the LookAndFeel without owning it, so it is detached before both are
    // destroyed.
    toggle.setLookAndFeel (nullptr);
}

//==============================================================================
// An alert box is a desktop window of its own: it needs a window system to be made.
TEST (AlertBox, TheReplaceBoxIsPaintedInTheKitsLookWithItsIconInsideTheBox)
{
    VELTRANE_RUN_UNDER_X();

    LookAndFeel lnf;
    // The caller owns the returned window. Declared after lnf, the box is destroyed first, while
    // the LookAndFeel it uses still exists.
    std::unique_ptr<juce::AlertWindow> box (lnf.createAlertWindow ("Save preset", "\"Mix.cstlp\" already exists. Replace it?",
                                                                   "Replace", "Cancel", {},
                                                                   juce::MessageBoxIconType::QuestionIcon, 2, nullptr));
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (&box->getLookAndFeel(), &lnf);

    // The kit's fonts, and its buttons.
    auto& look = box->getLookAndFeel();
    const struct { juce::Font actual, expected; const char* name; } fonts[] = {
        { look.getAlertWindowTitleFont(), makeFont (16.0f, true), "title" },
        { look.getAlertWindowMessageFont(), makeFont (14.0f), "message" },
    };

    for (const auto& f : fonts)
    {
        EXPECT_EQ (f.actual.getTypefaceName(), f.expected.getTypefaceName()) << f.name;
        EXPECT_EQ (f.actual.getTypefaceStyle(), f.expected.getTypefaceStyle()) << f.name;
        EXPECT_FLOAT_EQ (f.actual.getHeight(), f.expected.getHeight()) << f.name;
    }

    // Collects the box's own buttons among its children; the pointers stay valid only as long as
    // the box does.
    juce::Array<juce::TextButton*> buttons;

    for (auto* child : box->getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child))
            buttons.add (b);

    ASSERT_EQ (buttons.size(), 2);

    const auto shot = renderComponent (*box);
    const auto w = box->getWidth();
    const auto h = box->getHeight();
    // The bare background at the same size, the reference for the frame and the icon: whatever
    // differs from it was drawn by the box.
    const auto plain = renderDrawing (w, h, 1.0f, [&] (juce::Graphics& g) { paintBackground (g, { 0.0f, 0.0f, (float) w, (float) h }); });

    // The editor's window background, framed by a hairline along every edge.
    EXPECT_TRUE (coloursNear (shot.pixel ((float) w - 5.0f, 5.0f), plain.pixel ((float) w - 5.0f, 5.0f)));

    // The hairline is translucent, so each point is blended over the background at that very spot.
    // The two corners expect a single blend, so edges that overlapped there would come out too
    // strong.
    for (const auto& [x, y] : { std::pair (0, h / 2), std::pair (w - 1, h / 2), std::pair (w / 2, 0), std::pair (w / 2, h - 1),
                                std::pair (0, 0), std::pair (w - 1, h - 1) })
        EXPECT_TRUE (coloursNear (shot.pixel ((float) x, (float) y), over (plain.pixel ((float) x, (float) y), colours::hairlineStrong)))
            << x << ", " << y;

    // The icon is drawn in the strip left of the text, clear of the box's edges.
    const juce::Rectangle<int> strip (1, 1, 78, h - 2);
    // Clipping moves the origin to the strip's corner, so its position is added back to return to
    // box coordinates.
    const auto icon = veltrane::test::differenceBounds (shot.image.getClippedImage (strip), plain.image.getClippedImage (strip), 24)
                          + strip.getPosition();
    // An empty rectangle has no meaningful position, so the icon's presence is checked before its
    // place.
    EXPECT_FALSE (icon.isEmpty()) << "no icon";
    EXPECT_TRUE (strip.reduced (6).contains (icon)) << icon.toString();

    // The title in the kit's text colour, and the buttons with the kit's button face.
    const auto title = juce::Rectangle<float> (80.0f, 20.0f, (float) w - 90.0f, 24.0f);
    EXPECT_TRUE (coloursNear (shot.brightestPixel (title), colours::text, 6));

    for (auto* b : buttons)
    {
        EXPECT_EQ (b->getHeight(), 28) << b->getButtonText();
        // Close to the button's top left corner, clear of the label in its middle.
        const auto face = shot.pixel ((float) b->getX() + 4.0f, (float) b->getY() + 5.0f);
        EXPECT_TRUE (coloursNear (face, colours::buttonFill, 10)) << b->getButtonText();
    }
}
