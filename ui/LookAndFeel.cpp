/*
 * Paints and measures the framework's stock widgets, which call these overrides whenever they use
 * this look. Apart from the colour table filled by the constructor, the only state is the public
 * scale, and only the tooltip code reads it. Measuring and drawing come in pairs that must agree:
 * getIdealPopupMenuItemSize with drawPopupMenuItem, getTooltipBounds with drawTooltip, and the
 * alert box constants with drawAlertBox. Changing a margin in one half alone cuts off text or
 * leaves gaps.
 */
#include "ui/LookAndFeel.h"

#include "ui/Icons.h"
#include "ui/Theme.h"

namespace cstl::ui
{
namespace
{
    // Used both as the popup menu's background colour id and as the fill in
    // drawPopupMenuBackground, so the two stay equal.
    const juce::Colour menuBackground { 0xff17181c };
    const juce::Colour wellColour { 0xff08090a };
    // Shared by the groove of the linear slider and the ring under the knob's value arc.
    const juce::Colour trackColour { 0xff070809 };

    // The text of an alert box starts right of the room that the framework's layout keeps
    // for an icon; the icon sits inside that room.
    constexpr float alertIconRoom = 80.0f;
    // The icon and the text of an alert box both start at this height, so their tops line up.
    constexpr float alertTextTop = 24.0f;
    constexpr float alertIconSize = 30.0f;
    // Given to the framework for its layout and also subtracted from the text's room in
    // drawAlertBox, so the space kept free there follows the real button height.
    constexpr int alertButtonHeight = 28;
    constexpr int alertButtonMinWidth = 88;

    // Replaces the colour's alpha, it does not scale it. The cast picks the byte version of
    // withAlpha; the float version expects 0 to 1. So 0x80 is 128 of 255, about half. Keep alpha
    // within 0 to 255, since the cast wraps larger values.
    juce::Colour withAlphaByte (juce::Colour colour, int alpha)
    {
        return colour.withAlpha ((juce::uint8) alpha);
    }

    // Round caps reach past both ends of a path by half the thickness, so a stroke made with this
    // is slightly longer than its end points say.
    juce::PathStrokeType roundStroke (float thickness)
    {
        return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
    }

    // Angles are in radians, clockwise from twelve o'clock, as in the rotary slider's own angles.
    // The last argument starts a new sub-path at the arc; without it the empty path would begin
    // with a line from the origin.
    juce::Path makeArc (float cx, float cy, float radius, float fromAngle, float toAngle)
    {
        juce::Path arc;
        arc.addCentredArc (cx, cy, radius, radius, 0.0f, fromAngle, toAngle, true);
        return arc;
    }
} // namespace

// These are defaults of this look: a widget that sets one of the ids on itself still wins. Some
// ids, such as those for the caret, the text selection and label editing, are read by the
// framework's own code and not by the overrides below, so they matter even though nothing here
// looks them up.
LookAndFeel::LookAndFeel()
{
    setColour (juce::ResizableWindow::backgroundColourId, colours::windowBackground);
    setColour (juce::Label::textColourId, colours::text);
    setColour (juce::TextButton::buttonColourId, colours::buttonFill);
    setColour (juce::TextButton::textColourOffId, colours::text);
    setColour (juce::TextButton::textColourOnId, colours::text);
    setColour (juce::PopupMenu::backgroundColourId, menuBackground);
    setColour (juce::PopupMenu::textColourId, colours::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, colours::menuHighlight);
    setColour (juce::PopupMenu::highlightedTextColourId, colours::text);
    setColour (juce::TextEditor::backgroundColourId, colours::backgroundDeep);
    setColour (juce::TextEditor::textColourId, colours::text);
    setColour (juce::TextEditor::highlightColourId, withAlphaByte (juce::Colours::white, 0x2e));
    setColour (juce::TextEditor::highlightedTextColourId, colours::text);
    setColour (juce::TextEditor::outlineColourId, colours::hairline);
    setColour (juce::TextEditor::focusedOutlineColourId, colours::hairlineStrong);
    setColour (juce::CaretComponent::caretColourId, colours::textBright);
    setColour (juce::TooltipWindow::textColourId, colours::text);
    setColour (juce::ScrollBar::thumbColourId, colours::hairlineStrong);
    setColour (juce::Label::backgroundWhenEditingColourId, colours::backgroundDeep);
    setColour (juce::Label::textWhenEditingColourId, colours::text);
    setColour (juce::Label::outlineWhenEditingColourId, colours::hairlineStrong);
    setColour (juce::AlertWindow::backgroundColourId, colours::windowBackground);
    setColour (juce::AlertWindow::textColourId, colours::text);
    setColour (juce::AlertWindow::outlineColourId, colours::hairlineStrong);
}

LookAndFeel::~LookAndFeel() = default;

//==============================================================================
void LookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                 bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                 bool isMouseOver, bool)
{
    // Only the thumb is painted, 4 pixels thick and centred across the bar: a vertical bar 12 wide
    // at x 0 gets it from x 4 to 8. The start position is already in the scrollbar's coordinates,
    // so no x or y is added along the bar.
    const auto thumb = isScrollbarVertical
                           ? juce::Rectangle<int> (x + width / 2 - 2, thumbStartPosition, 4, thumbSize)
                           : juce::Rectangle<int> (thumbStartPosition, y + height / 2 - 2, thumbSize, 4);

    g.setColour (isMouseOver ? colours::textDim : colours::hairlineStrong);
    g.fillRoundedRectangle (thumb.toFloat(), 2.0f);
}

//==============================================================================
void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    // Corner radius: a height of 15 gives 0.3 * 14 = 4.2, and 28 gives 8.1, cut to 6. The inner
    // jmax keeps it from going negative at height 0.
    const auto k = juce::jmin (0.3f * juce::jmax (h - 1.0f, 0.0f), 6.0f);
    // Inset by half a pixel, so that the 1 pixel outline drawn on this same rectangle at the end
    // fills whole pixels and is not cut off at the component's edge.
    const juce::Rectangle<float> body (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f));

    // Hovering lightens the top of the gradient and pressing lightens the bottom, from 0.35 darker
    // to 0.2. The two are independent, so a button that is pressed under the mouse shows both.
    const auto top = shouldDrawButtonAsHighlighted ? colours::buttonFill.brighter (0.08f) : colours::buttonFill;
    const auto bottom = colours::buttonFill.darker (shouldDrawButtonAsDown ? 0.2f : 0.35f);
    g.setGradientFill (juce::ColourGradient (top, 0.5f, 0.5f, bottom, 0.5f, body.getBottom(), false));
    g.fillRoundedRectangle (body, k);

    // The light line along the top runs only between the rounded corners. When the button is so
    // narrow that they leave no straight edge, it is left out, as its width would not be positive.
    if (body.getRight() - k > k + 0.5f)
    {
        g.setColour (withAlphaByte (juce::Colours::white, 0x0f));
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (k + 0.5f, 1.0f, body.getRight() - k, 2.0f));
    }

    g.setColour (withAlphaByte (juce::Colours::black, 0x80));
    g.drawRoundedRectangle (body, k, 1.0f);
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // A height of 24 gives 11.52; 28 would give 13.44 and is capped at 13. The framework also uses
    // this font to measure buttons, so a change here alters the widths found in createAlertWindow.
    return makeFont (juce::jmin (0.48f * (float) buttonHeight, 13.0f), true);
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour (button.isEnabled() ? colours::text : colours::textDim);
    g.setFont (getTextButtonFont (button, button.getHeight()));
    // Only one line is allowed, so a long text is squeezed or shortened and does not wrap. The
    // margins are 8 pixels a side, and the width stops at 0 for buttons narrower than 16.
    g.drawFittedText (button.getButtonText(),
                      { 8, 0, juce::jmax (button.getWidth() - 16, 0), button.getHeight() },
                      juce::Justification::centred, 1);
}

void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                    bool shouldDrawButtonAsHighlighted, bool)
{
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    const auto m = juce::jmin (w, h);
    // The box sits in the middle of a square of side m at the right end, and the text gets the
    // rest. For 200 by 24, m is 24, the box starts at x 179 and y 3, and the text has 176 pixels.
    const juce::Rectangle<float> box (w - m + (m - 18.0f) / 2.0f, (h - 18.0f) / 2.0f, 18.0f, 18.0f);

    fillSurface (g, box, 4.0f, wellColour);

    // The hover ring belongs to the unticked box only; a ticked box looks the same with or without
    // the mouse over it.
    if (button.getToggleState())
    {
        juce::Path tick;
        tick.startNewSubPath (box.getX() + 4.5f, box.getY() + 9.5f);
        tick.lineTo (box.getX() + 7.8f, box.getY() + 13.0f);
        tick.lineTo (box.getX() + 14.0f, box.getY() + 5.0f);
        g.setColour (colours::textBright);
        g.strokePath (tick, roundStroke (1.8f));
    }
    else if (shouldDrawButtonAsHighlighted)
    {
        g.setColour (withAlphaByte (juce::Colours::white, 0x1f));
        g.drawRoundedRectangle (box, 4.0f, 1.0f);
    }

    g.setColour (button.isEnabled() ? colours::text : colours::textDim);
    g.setFont (makeFont (13.5f, false));
    g.drawFittedText (button.getButtonText(),
                      juce::Rectangle<float> (0.0f, 0.0f, w - m, h).toNearestInt(),
                      juce::Justification::centredLeft, 1);
}

//==============================================================================
void LookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    fillSurface (g, { 0.0f, 0.0f, (float) width, (float) height }, 5.0f, colours::backgroundDeep);
}

void LookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Passing true also counts focus held by a child of the editor. Without focus there is no
    // outline at all, and this override does not read the outline colour ids.
    if (! editor.hasKeyboardFocus (true))
        return;

    g.setColour (withAlphaByte (juce::Colours::white, 0x33));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 5.0f, 1.0f);
}

//==============================================================================
void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (menuBackground);
    g.setColour (withAlphaByte (juce::Colours::white, 0x14));
    g.drawRect (0, 0, width, height, 1);
}

void LookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                     bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                     bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                                     const juce::Drawable*, const juce::Colour* textColour)
{
    // A separator is just a line at half height, inset 12 pixels on each side. It returns here, so
    // text, marks and highlight never apply to it.
    if (isSeparator)
    {
        g.setColour (withAlphaByte (juce::Colours::white, 0x12));
        g.fillRect (area.getX() + 12, area.getY() + area.getHeight() / 2, juce::jmax (area.getWidth() - 24, 0), 1);
        return;
    }

    const juce::Rectangle<int> row (area.getX() + 4, area.getY() + 1,
                                    juce::jmax (area.getWidth() - 8, 0), juce::jmax (area.getHeight() - 2, 0));

    // An inactive row gets no highlight even when the menu reports it as highlighted.
    if (isHighlighted && isActive)
    {
        g.setColour (withAlphaByte (juce::Colours::white, 0x12));
        g.fillRoundedRectangle (row.toFloat(), 4.0f);
    }

    // The row splits into a mark column and a text column. In an area 200 wide at x 0, the row
    // spans 4 to 196, inner is 168, the marks take 16 to 32 and the text zone 32 to 184, with the
    // text itself from 36. On narrow rows the mark column shrinks first to inner, so the text
    // zone's width cannot go below 0.
    const auto inner = juce::jmax (row.getWidth() - 24, 0);
    const juce::Rectangle<int> markZone (area.getX() + 16, row.getY(), juce::jmin (inner, 16), row.getHeight());
    const juce::Rectangle<int> textZone (markZone.getRight(), row.getY(), inner - markZone.getWidth(), row.getHeight());

    // The optional colour is shown as a 9 pixel dot and does not tint the text. It takes the mark
    // column, so a ticked row with a colour shows the colour and no tick.
    if (textColour != nullptr)
    {
        g.setColour (*textColour);
        g.fillEllipse ((float) markZone.getX() + (float) (markZone.getWidth() - 9) / 2.0f,
                       (float) row.getY() + (float) (row.getHeight() - 9) / 2.0f, 9.0f, 9.0f);
    }
    else if (isTicked)
    {
        drawGlowDot (g, markZone.toFloat().getCentre(), 3.2f, true, true);
    }

    g.setColour (isActive ? colours::text : colours::textDim);
    g.setFont (getPopupMenuFont());
    g.drawFittedText (text, { textZone.getX() + 4, row.getY(), juce::jmax (textZone.getWidth() - 4, 0), row.getHeight() },
                      juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        g.setColour (colours::textDim);
        g.setFont (makeFont (12.0f, false));
        g.drawText (shortcutKeyText, textZone, juce::Justification::centredRight, true);
    }

    if (hasSubMenu)
    {
        // The tip of the arrow, 4 pixels inside the right edge of the text zone; both strokes run
        // back 3.5 pixels to the left from it.
        const auto r = (float) (textZone.getRight() - 4);
        const auto c = (float) (row.getY() + row.getHeight() / 2);

        juce::Path arrow;
        arrow.startNewSubPath (r - 3.5f, c - 4.0f);
        arrow.lineTo (r, c);
        arrow.lineTo (r - 3.5f, c + 4.0f);
        g.setColour (colours::textMid);
        g.strokePath (arrow, juce::PathStrokeType (1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

void LookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                              const juce::String& sectionName)
{
    // The 16 pixel inset matches the left edge of the mark column in drawPopupMenuItem, so headers
    // line up with the dots, not with the item texts.
    drawLabelText (g, sectionName,
                   juce::Rectangle<int> (area.getX() + 16, area.getY(), juce::jmax (area.getWidth() - 32, 0), area.getHeight()).toFloat(),
                   juce::Justification::bottomLeft, 10.0f, colours::textDim, true);
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return makeFont (13.5f, false);
}

void LookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                             int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 9;
        return;
    }

    idealHeight = juce::jmax (standardMenuItemHeight, 28);
    // drawPopupMenuItem spends 36 pixels left of the text and 16 right of it, 52 in all. The other
    // 4 are spare and cover the fraction that the cast drops: a text 100.7 wide asks for 156 and
    // gets 104 pixels.
    idealWidth = (int) getTextWidth (getPopupMenuFont(), text) + 56;
}

juce::Font LookAndFeel::getLabelFont (juce::Label& label)
{
    return label.getFont();
}

//==============================================================================
void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                    float sliderPos, float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    // Drawn as a horizontal slider whatever its style, as the style and the minimum and maximum
    // positions are ignored. With y 0 and height 24, the groove runs from 10 to 14 and the thumb
    // is centred at 12.
    const auto left = (float) x;
    const auto trackY = (float) y + ((float) height - 4.0f) / 2.0f;

    g.setColour (trackColour);
    g.fillRoundedRectangle (left, trackY, (float) width, 4.0f, 2.0f);

    g.setColour (slider.isEnabled() ? withAlphaByte (colours::textBright, 0xd9) : colours::textDim);
    // sliderPos is a pixel position, not a proportion. The filled part runs from the left end to
    // it, and a position left of the track gives a width of 0.
    g.fillRoundedRectangle (juce::jmin (sliderPos, left), trackY, juce::jmax (sliderPos - left, 0.0f), 4.0f, 2.0f);

    const auto c = (float) y + (float) height / 2.0f;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a4d55), sliderPos, c - 7.0f,
                                             juce::Colour (0xff1c1d21), sliderPos, c + 7.0f, false));
    g.fillEllipse (sliderPos - 7.0f, c - 7.0f, 14.0f, 14.0f);

    g.setColour (juce::Colours::white.withAlpha (slider.isMouseOverOrDragging() ? 0.35f : 0.15f));
    // The radius is half a pixel less than the thumb's 7, so the 1 pixel ring ends exactly at the
    // thumb's edge.
    g.drawEllipse (sliderPos - 6.5f, c - 6.5f, 13.0f, 13.0f, 1.0f);
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                    float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                    juce::Slider& slider)
{
    // Everything is sized from r, the radius of the largest circle that fits, centred in the area.
    // With r 40, t is 2.8, the arc lies at 32, the body at 32 - 5.32 = 26.68 and the cap at about
    // 24. Below an r of about 31, t stays at 2.2, so the ring does not thin out on small knobs.
    const auto r = (float) juce::jmin (width, height) / 2.0f;
    const auto cx = (float) x + ((float) width - 2.0f * r) / 2.0f + r;
    const auto cy = (float) y + ((float) height - 2.0f * r) / 2.0f + r;
    const auto t = juce::jmax (0.07f * r, 2.2f);
    const auto arcRadius = 0.8f * r;
    const auto bodyRadius = arcRadius - 1.9f * t;
    const auto capRadius = 0.9f * bodyRadius;
    const auto start = rotaryStartAngle;
    const auto end = rotaryEndAngle;
    // The angle of the current value: proportion 0 gives start, 1 gives end and 0.5 gives mid,
    // from which a bipolar knob measures.
    const auto a = start + sliderPosProportional * (end - start);
    const auto mid = (start + end) / 2.0f;
    const auto enabled = slider.isEnabled();
    const auto hover = slider.isMouseOverOrDragging();
    const auto valueColour = enabled ? colours::textBright : colours::textDim;

    const auto& properties = slider.getProperties();
    const auto bipolar = (bool) properties.getWithDefault ("bipolar", false);
    const auto ticks = (int) properties.getWithDefault ("ticks", 11);

    // Angle 0 points straight up and grows clockwise, the same convention as makeArc. The cosine
    // is subtracted because y grows downwards on the screen.
    auto pointAt = [cx, cy] (float angle, float radius)
    {
        return juce::Point<float> (cx + std::sin (angle) * radius, cy - std::cos (angle) * radius);
    };

    // The small tolerance keeps a dot lit when the value sits exactly on it.
    if (ticks > 1)
    {
        for (int i = 0; i < ticks; ++i)
        {
            // The dots are spread over ticks - 1 gaps, so the first sits on start and the last on
            // end. The test for more than one tick also keeps this divisor from being 0.
            const auto tickAngle = start + (float) i * (end - start) / (float) (ticks - 1);
            // With 11 dots and the value at 0.8, a normal knob lights dots 0 to 8, and a bipolar
            // one lights 5 to 8, from the middle to the value. At 0.5 the bipolar knob lights only
            // dot 5. A disabled knob lights none.
            const auto lit = enabled
                             && (bipolar ? (juce::jmin (mid, a) - 0.001f <= tickAngle && tickAngle <= juce::jmax (mid, a) + 0.001f)
                                         : tickAngle <= a + 0.001f);

            g.setColour (lit ? colours::textMid : withAlphaByte (colours::textDim, 0x8c));
            g.fillEllipse (juce::Rectangle<float> (2.0f, 2.0f).withCentre (pointAt (tickAngle, r - 1.5f)));
        }
    }

    g.setColour (trackColour);
    // The groove is 1.5 wider than the value arc drawn over it, which leaves a dark rim along both
    // sides.
    g.strokePath (makeArc (cx, cy, arcRadius, start, end), roundStroke (t + 1.5f));

    const auto from = bipolar ? mid : start;

    // At the resting point no arc is drawn, because the round caps would turn even an arc of
    // almost no length into a visible dot.
    if (std::abs (a - from) > 0.002f)
    {
        // The angles are sorted because a bipolar value below the middle lies before from.
        const auto valueArc = makeArc (cx, cy, arcRadius, juce::jmin (a, from), juce::jmax (a, from));

        if (enabled)
        {
            g.setColour (withAlphaByte (valueColour, 0x1f));
            g.strokePath (valueArc, roundStroke (2.6f * t));
        }

        g.setColour (valueColour.withAlpha (0.9f));
        g.strokePath (valueArc, roundStroke (t));
    }

    // The shadow under the body. The ellipse is centred at the gradient's centre, 0.25 of the body
    // radius below the knob's, and the gradient reaches full transparency at 1.2 radii. The
    // ellipse extends 1.25 sideways and 1.3 up and down, so no hard edge shows. Change these
    // factors together.
    g.setGradientFill (juce::ColourGradient (withAlphaByte (juce::Colours::black, 0x99), cx, cy + 0.25f * bodyRadius,
                                             juce::Colours::transparentBlack, cx, cy + 1.45f * bodyRadius, true));
    g.fillEllipse (cx - 1.25f * bodyRadius, cy - 1.05f * bodyRadius, 2.5f * bodyRadius, 2.6f * bodyRadius);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a3d44), cx, cy - bodyRadius,
                                             juce::Colour (0xff0d0e10), cx, cy + bodyRadius, false));
    g.fillEllipse (cx - bodyRadius, cy - bodyRadius, 2.0f * bodyRadius, 2.0f * bodyRadius);

    // The cap covers all but the outer tenth of the body, which remains as a rim. Its gradient is
    // radial from a point up and to the left, so the cap seems lit from there; hovering lightens
    // only that inner colour.
    g.setGradientFill (juce::ColourGradient (juce::Colour (hover ? 0xff3b3e46 : 0xff34373e),
                                             cx - 0.3f * capRadius, cy - 0.75f * capRadius,
                                             juce::Colour (0xff17181c), cx + 0.35f * capRadius, cy + 0.95f * capRadius,
                                             true));
    g.fillEllipse (cx - capRadius, cy - capRadius, 2.0f * capRadius, 2.0f * capRadius);
    g.setColour (withAlphaByte (juce::Colours::white, 0x12));
    g.drawEllipse (cx - capRadius + 0.5f, cy - capRadius + 0.5f, 2.0f * capRadius - 1.0f, 2.0f * capRadius - 1.0f, 1.0f);

    // The pointer is a line along the value's angle, from 0.4 to 0.84 of the cap radius, so it
    // reaches neither the centre nor the cap's edge.
    const auto inner = pointAt (a, 0.4f * capRadius);
    const auto outer = pointAt (a, 0.84f * capRadius);
    const auto pointerWidth = juce::jmax (0.085f * capRadius, 2.0f);

    juce::Path pointer;
    pointer.startNewSubPath (inner);
    pointer.lineTo (outer);

    // The order makes the pointer look sunk into the cap: a dark stroke, a faint white one moved
    // 0.8 down, then a slightly narrower dark one that hides most of the white and leaves a thin
    // light edge below. The pointer itself goes on last.
    g.setColour (withAlphaByte (juce::Colours::black, 0x8c));
    g.strokePath (pointer, roundStroke (pointerWidth + 2.2f));
    g.setColour (withAlphaByte (juce::Colours::white, 0x0f));
    g.strokePath (pointer, roundStroke (pointerWidth + 2.2f), juce::AffineTransform::translation (0.0f, 0.8f));
    g.setColour (withAlphaByte (juce::Colours::black, 0x8c));
    g.strokePath (pointer, roundStroke (pointerWidth + 1.6f));

    if (enabled)
    {
        g.setColour (colours::textBright.withAlpha (0.08f));
        g.strokePath (pointer, roundStroke (2.6f * pointerWidth));
    }

    // Runs from the full value colour at the tip to alpha 199 at the inner end, so the tip is the
    // brightest part.
    g.setGradientFill (juce::ColourGradient (valueColour, outer, withAlphaByte (valueColour, 199), inner, false));
    g.strokePath (pointer, roundStroke (pointerWidth));
}

//==============================================================================
void LookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging)
{
    g.setColour (juce::Colours::white.withAlpha (isMouseOver || isMouseDragging ? 0.4f : 0.16f));

    // Three parallel diagonals, each 4 pixels further from the corner. At 16 by 16 they run from
    // (12, 14) to (14, 12), from (8, 14) to (14, 8) and from (4, 14) to (14, 4).
    for (int i = 0; i < 3; ++i)
        g.drawLine ((float) (w - 4 - 4 * i), (float) (h - 2), (float) (w - 2), (float) (h - 4 - 4 * i), 1.0f);
}

//==============================================================================
juce::TextLayout LookAndFeel::layoutTooltip (const juce::String& text) const
{
    // Both getTooltipBounds and drawTooltip build their layout here, so the text wraps in the
    // drawing just as it did in the measuring. That holds only while scale stays the same between
    // the two calls.
    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::left);
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.setLineSpacing (2.0f * scale);
    attributed.append (text, makeFont (14.5f * scale, false), colours::text);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (attributed, 340.0f * scale);
    return layout;
}

juce::Rectangle<int> LookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                    juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTooltip (tipText);
    // The margins are 12 a side across and 8 down, times scale, the same as in drawTooltip. At
    // scale 1 a text 200.4 wide gives ceil (224.4) + 2 = 227, which leaves it 203 pixels; rounding
    // up and the extra 2 keep it from being cut.
    const auto width = (int) std::ceil (24.0f * scale + layout.getWidth()) + 2;
    const auto height = (int) std::ceil (16.0f * scale + layout.getHeight()) + 2;

    // With the mouse at y 1050, a tip 36 high and the area ending at 1080, the bottom would be
    // 1108. It then moves to 1050 - 36 - 12 = 1002 and ends 12 pixels above the mouse.
    juce::Rectangle<int> bounds (screenPos.x + 14, screenPos.y + 22, width, height);

    // No room below the mouse: open above it instead.
    if (bounds.getBottom() > parentArea.getBottom())
        bounds.setY (screenPos.y - height - 12);

    // Also handles the sides, which were not checked above, and shrinks a tip that is larger than
    // the whole area.
    return bounds.constrainedWithin (parentArea);
}

void LookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto w = (float) width;
    const auto h = (float) height;

    g.setColour (juce::Colour (0xf21b1c21));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 5.0f);
    g.setColour (withAlphaByte (juce::Colours::white, 0x1a));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 5.0f, 1.0f);

    layoutTooltip (text).draw (g, { 12.0f * scale, 8.0f * scale,
                                    juce::jmax (w - 24.0f * scale, 0.0f), juce::jmax (h - 16.0f * scale, 0.0f) });
}

//==============================================================================
juce::AlertWindow* LookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                   const juce::String& button1, const juce::String& button2,
                                                   const juce::String& button3, juce::MessageBoxIconType iconType,
                                                   int numButtons, juce::Component* associatedComponent)
{
    // The base class creates the box and its buttons; this only resizes the buttons and changes
    // the look. The caller receives the box and becomes its owner, as with the base version.
    auto* box = LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, iconType,
                                                   numButtons, associatedComponent);

    // The base sized the buttons with the default look's fonts.
    juce::Array<juce::TextButton*> buttons;

    for (auto* child : box->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.add (button);

    // Called on this object, so the widths come from getTextButtonFont above. The loop below then
    // raises any width under 88 to that minimum.
    const auto widths = getWidthsForTextButtons (*box, buttons);

    for (int i = 0; i < buttons.size(); ++i)
        buttons.getUnchecked (i)->setSize (juce::jmax (widths[i], alertButtonMinWidth), getAlertWindowButtonHeight());

    // This comes last because the new layout places the buttons by their current sizes. The box
    // does not own the look, so this object has to outlive it.
    box->setLookAndFeel (this); // lays the box out again
    return box;
}

juce::Rectangle<float> LookAndFeel::getAlertIconArea (juce::MessageBoxIconType iconType)
{
    if (iconType == juce::MessageBoxIconType::NoIcon)
        return {};

    // Centred in the 80 pixel icon room, then moved 4 left: (80 - 30) / 2 - 4 = 21. The icon spans
    // x 21 to 51 and leaves 29 pixels before the text.
    return { (alertIconRoom - alertIconSize) / 2.0f - 4.0f, alertTextTop, alertIconSize, alertIconSize };
}

void LookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                juce::TextLayout& textLayout)
{
    const auto bounds = alert.getLocalBounds().toFloat();
    paintBackground (g, bounds);

    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRect (bounds, 1.0f);

    const auto type = alert.getAlertType();
    // Without an icon the text keeps the left edge that the framework worked out; with one it
    // starts at alertIconRoom instead.
    auto textLeft = (float) textArea.getX();

    if (type != juce::MessageBoxIconType::NoIcon)
    {
        // The same symbol serves each type that has an icon; only the colour sets a warning apart.
        g.setColour (type == juce::MessageBoxIconType::WarningIcon ? colours::accent : colours::textMid);
        drawIcon (g, icons::help, getAlertIconArea (type), 1.6f);
        textLeft = alertIconRoom;
    }

    // The height leaves room for the buttons: a box 200 high gives 200 - 24 - 28 - 20 = 128, so
    // the text ends at 152, with 48 pixels below it.
    textLayout.draw (g, { textLeft, alertTextTop, juce::jmax (bounds.getWidth() - textLeft - 10.0f, 0.0f),
                          juce::jmax (bounds.getHeight() - alertTextTop - (float) alertButtonHeight - 20.0f, 0.0f) });
}

int LookAndFeel::getAlertWindowButtonHeight() { return alertButtonHeight; }
juce::Font LookAndFeel::getAlertWindowTitleFont() { return makeFont (16.0f, true); }
juce::Font LookAndFeel::getAlertWindowMessageFont() { return makeFont (14.0f); }
juce::Font LookAndFeel::getAlertWindowFont() { return makeFont (13.0f); }
} // namespace cstl::ui
