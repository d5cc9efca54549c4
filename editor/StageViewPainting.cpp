/*
 * Painting runs back to front in paint(): the room, then each circle with its glow and handles,
 * then a separate pass for the labels, then the lasso, the messages and the top fade. What differs
 * per track is read from a Visual, while hover, focus and selection come from the view and alter
 * only rings, handles, labels and badges. The larger pieces have two routes: usePaintCache hands
 * the drawing code to paintCache as a callback, otherwise the same code paints straight to the
 * target, so a change to that code reaches both routes.
 */
#include "editor/StageView.h"

#include "ui/Icons.h"
#include "ui/Theme.h"

#include <cmath>

// The stage's painting: the room, the circles in draw order, the labels without overlaps,
// the lasso, the empty-stage text, the banner and the top fade. Nothing here changes state.

namespace
{
    using namespace cstl::ui;

    const juce::Colour badgeDisc (16, 17, 20);

    void fillGuide (juce::Graphics& g, float x, juce::Rectangle<float> stage, int alpha)
    {
        // Alpha counts from 0 to 255 here, so the 51 used for the outer guides is a fifth of full
        // white. The line runs 14 pixels past the stage at both ends, hence the 28 in the height.
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) alpha));
        g.fillRect (x, stage.getY() - 14.0f, 1.0f, stage.getHeight() + 28.0f);
    }

    void drawGrid (juce::Graphics& g, float w, float h, float opacity)
    {
        // At 0.01 or less no line is drawn at all. Opacity above 1 counts as 1, so a line's alpha
        // stays at or below 0.11.
        if (opacity < 0.0f || juce::jmin (opacity, 1.0f) <= 0.01f)
            return;

        constexpr float thickness = 0.8f;
        g.setColour (juce::Colours::white.withAlpha (juce::jmin (opacity, 1.0f) * 0.11f));

        // The back wall covers 27% to 73% of the width and 26% to 70% of the height, which leaves
        // the floor slightly deeper than the ceiling. Both corner arrays run clockwise from the
        // top left; the frames below pair them by index, so their order must match.
        const juce::Rectangle<float> back (0.27f * w, 0.26f * h, 0.46f * w, 0.44f * h);
        const juce::Point<float> corners[] = { { 0.0f, 0.0f }, { w, 0.0f }, { w, h }, { 0.0f, h } };
        const juce::Point<float> backCorners[] = { back.getTopLeft(), back.getTopRight(), back.getBottomRight(), back.getBottomLeft() };

        // Depth frames crowd towards the back wall like floor tiles in perspective.
        for (int i = 1; i <= 7; ++i)
        {
            // t is the way from the room's edge (0) to the back wall (1). Frame 1 lands at about
            // 0.22, frame 4 at 0.73 and frame 7 at 0.98, so the gaps shrink with depth.
            const auto t = 1.0f - std::pow (1.0f - (float) i / 8.0f, 1.9f);
            juce::Path frame;

            for (int c = 0; c < 4; ++c)
            {
                const auto corner = corners[c] + (backCorners[c] - corners[c]) * t;

                if (c == 0)
                    frame.startNewSubPath (corner);
                else
                    frame.lineTo (corner);
            }

            frame.closeSubPath();
            g.strokePath (frame, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        }

        // Floor and ceiling lines join equal fractions of the front edge and the back wall. With w
        // = 1200 and j = 3, f is 0.25 and the line goes from x = 300 to 324 + 0.25 * 552 = 462.
        for (int j = 0; j <= 12; ++j)
        {
            const auto f = (float) j / 12.0f;
            g.drawLine (f * w, h, back.getX() + f * back.getWidth(), back.getBottom(), thickness);
            g.drawLine (f * w, 0.0f, back.getX() + f * back.getWidth(), back.getY(), thickness);
        }

        for (int k = 0; k <= 8; ++k)
        {
            const auto f = (float) k / 8.0f;
            g.drawLine (0.0f, f * h, back.getX(), back.getY() + f * back.getHeight(), thickness);
            g.drawLine (w, f * h, back.getRight(), back.getY() + f * back.getHeight(), thickness);
        }

        // The same twelfths as the floor and ceiling lines, so each of those continues across the
        // back wall. The wall's own edges, 0 and 12, are left out.
        for (int l = 1; l <= 11; ++l)
        {
            const auto x = back.getX() + (float) l / 12.0f * back.getWidth();
            g.drawLine (x, back.getY(), x, back.getBottom(), thickness);
        }

        // Eighths again, to meet the ends of the side wall lines.
        for (int m = 1; m <= 7; ++m)
        {
            const auto y = back.getY() + (float) m / 8.0f * back.getHeight();
            g.drawLine (back.getX(), y, back.getRight(), y, thickness);
        }
    }

    struct AxisMark
    {
        const char* text;
        float value;
    };

    // The text is not derived from the value, so the two must be edited together. Values are in
    // the unit that the position function passed to drawAxis expects: decibels here, hertz in the
    // next table.
    constexpr AxisMark levelMarks[] = { { "+12 dB", 12.0f }, { "+6", 6.0f }, { "0 dB", 0.0f }, { "-12", -12.0f }, { "-30", -30.0f }, { "-60", -60.0f } };
    constexpr AxisMark frequencyMarks[] = { { "5k", 5000.0f }, { "1k", 1000.0f }, { "200", 200.0f }, { "40 Hz", 40.0f } };

    // N is deduced from the table, so tables of different lengths can be passed without a count.
    template <size_t N>
    void drawAxis (juce::Graphics& g, juce::Rectangle<float> stage, const AxisMark (&marks)[N], float (*toPosition) (float))
    {
        for (const auto& mark : marks)
        {
            // toPosition gives a fraction measured from the bottom of the stage: 0.75 on a stage
            // 400 pixels high puts the mark 300 pixels above its lower edge.
            const auto y = stage.getBottom() - stage.getHeight() * toPosition (mark.value);
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 31));
            g.fillRect (stage.getRight() + 4.0f, y, 5.0f, 1.0f);
            drawLabelText (g, mark.text, { stage.getRight() + 12.0f, y - 7.0f, 60.0f, 14.0f },
                           juce::Justification::centredLeft, 9.5f, colours::textDim, false);
        }
    }

    // Returns the colour the circle is drawn in: washed out while bypassed.
    juce::Colour drawnColour (const StageView::Visual& v, bool bypassed)
    {
        // Glow, bar, handles and body all take their colour from this result, so a bypass dims
        // them together.
        const juce::Colour c (v.colour);
        return bypassed ? c.withMultipliedSaturation (0.2f).withMultipliedBrightness (0.55f) : c;
    }

    // The circle itself: its shadow, the lit body, a highlight and a dark rim.
    void drawBody (juce::Graphics& g, juce::Point<float> centre, float r, juce::Colour c)
    {
        const auto x = centre.x, y = centre.y;

        // The shadow's centre lies 0.6 r below the circle's and fades out over a distance of r.
        // The ellipse filled with it is slightly larger than that, so no hard edge shows.
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 128), x, y + 0.6f * r,
                                                 juce::Colours::transparentBlack, x, y + 1.6f * r, true));
        g.fillEllipse (x - 1.1f * r, y - 0.6f * r, 2.2f * r, 2.3f * r);

        // The light comes from the upper left. The gradient is about 1.64 r long and the farthest
        // point of the circle is about 1.61 r from its start, so the darkest tone is reached just
        // at the lower right rim.
        g.setGradientFill (juce::ColourGradient (c.brighter (0.45f), x - 0.35f * r, y - 0.5f * r,
                                                 c.darker (0.55f), x + 0.5f * r, y + 0.9f * r, true));
        g.fillEllipse (x - r, y - r, 2.0f * r, 2.0f * r);

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 46));
        g.fillEllipse (x - 0.45f * r, y - 0.62f * r, 0.55f * r, 0.32f * r);

        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 89));
        g.drawEllipse (x - r, y - r, 2.0f * r, 2.0f * r, 1.0f);
    }

    // A Visual does not carry its index, so the hovered one is recognised by its entry. A negative
    // index means no hover and has to be ruled out before getVisual is called with it.
    bool isHoveredPart (const StageView& view, const StageView::Visual& v, StageView::Part part)
    {
        const auto hover = view.getHover();
        return hover.index >= 0 && hover.part == part && view.getVisual (hover.index).entry == v.entry;
    }
}

//==============================================================================
void StageView::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // The key holds what the room's look depends on: the size, the grid opacity and the mode,
    // which picks the axis. Anything else that drawRoom comes to depend on belongs here too, or a
    // stored room could be shown after it has gone out of date.
    const StagePaintCache::RoomKey roomKey { getWidth(), getHeight(), 0.0f, uiShared.settings.gridOpacity(), isLevelMode() };
    if (usePaintCache)
        paintCache.drawRoom (g, roomKey, [this] (juce::Graphics& rg) { drawRoom (rg); });
    else
        drawRoom (g);

    const auto order = getDrawOrder();

    for (const auto i : order)
        drawVisual (g, visuals.getReference (i), i == hover.index);

    // Labels front to back; one that would overlap a label already drawn is left out,
    // unless it is hovered or focused.
    juce::Array<juce::Rectangle<float>> kept;

    // The labels have their own pass after all circles, so no circle can cover a name. Going from
    // the last index down gives the frontmost circle first claim on the space.
    for (int n = order.size(); --n >= 0;)
    {
        const auto i = order[n];
        const auto& v = visuals.getReference (i);
        const auto* p = v.getProcessor();

        if (p == nullptr)
            continue;

        const auto name = p->getTrackName();
        // Font size and weight must match those in drawLabel, or the width tested here would not
        // be that of the name drawn.
        const auto nameWidth = usePaintCache ? paintCache.getNameLine (makeFont (13.5f, true), name).width : getNameWidth (name);
        const auto labelWidth = juce::jmin (nameWidth + 6.0f, 160.0f);
        // For a circle of radius 20 at y = 100 the box spans 56 to 72, ending 8 pixels above the
        // circle's top at 80. The width is capped at 160, the width drawLabel gives the text.
        const juce::Rectangle<float> box (v.x - labelWidth / 2.0f, v.y - v.radius - 24.0f, labelWidth, 16.0f);
        const auto overlaps = std::any_of (kept.begin(), kept.end(), [&box] (const auto& k) { return k.intersects (box); });

        // A label forced in by hover or focus also claims its space, so labels further back give
        // way to it. Those in front are already painted and stay.
        if (! overlaps || i == hover.index || p == focused)
        {
            kept.add (box);
            drawLabel (g, v, i == hover.index);
        }
    }

    if (lassoActive && lassoRect.getWidth() > 0.0f && lassoRect.getHeight() > 0.0f)
    {
        g.setColour (colours::textBright.withAlpha ((juce::uint8) 20));
        g.fillRect (lassoRect);
        g.setColour (colours::textBright.withAlpha ((juce::uint8) 140));
        g.drawRect (lassoRect, 1.0f);
    }

    if (visuals.isEmpty())
        drawLabelText (g, "No Veltrane instance yet", { 0.0f, 0.0f, w, h }, juce::Justification::centred, 12.0f, colours::textMid, true);

    // The veil darkens everything painted so far, circles and labels included, by about 42%; the
    // text goes on top, centred in a strip at most 34 pixels high.
    if (bannerVisible)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 107));
        g.fillRect (0.0f, 0.0f, w, h);
        drawLabelText (g, bannerText, { 16.0f, 0.0f, juce::jmax (w - 16.0f, 0.0f), juce::jmin (h, 34.0f) },
                       juce::Justification::centredLeft, 11.0f, colours::accent, true);
    }

    const auto topFade = [w, h] (juce::Graphics& fg)
    {
        fg.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 128), 0.0f, 0.0f,
                                                  juce::Colours::transparentBlack, 0.0f, 16.0f, false));
        fg.fillRect (0.0f, 0.0f, w, juce::jmin (h, 16.0f));
    };

    // The layer is only as tall as the fade, 16 pixels or the view's height if that is less, and
    // must keep covering all that topFade fills.
    if (usePaintCache)
        paintCache.drawLayer (g, { getWidth(), juce::jmin (getHeight(), 16) }, topFade);
    else
        topFade (g);
}

void StageView::drawRoom (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (colours::backgroundDeep);
    g.fillRect (0.0f, 0.0f, w, h);

    // A faint light rising from the bottom middle.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 9), 0.5f * w, h,
                                             juce::Colours::white.withAlpha ((juce::uint8) 0), 0.5f * w, 0.3f * h, true));
    // The light's radius is 0.7 h: in a view 500 pixels high it has faded to nothing 350 pixels
    // from the bottom middle, and the rest of this fill adds nothing.
    g.fillRect (0.0f, 0.0f, w, h);

    drawGrid (g, w, h, uiShared.settings.gridOpacity());

    const auto stageBounds = getStageBounds();
    fillGuide (g, stageBounds.getX(), stageBounds, 51);
    fillGuide (g, stageBounds.getRight(), stageBounds, 51);
    fillGuide (g, stageBounds.getX() + stageBounds.getWidth() / 2.0f, stageBounds, 23);

    const struct { const char* text; float x; } letters[] = {
        { "L", stageBounds.getX() }, { "C", stageBounds.getCentreX() }, { "R", stageBounds.getRight() }
    };

    // Each letter is centred on its guide. The guides end 14 pixels below the stage and the
    // letters start at 18, so they do not touch.
    for (const auto& letter : letters)
        drawLabelText (g, letter.text, { letter.x - 20.0f, stageBounds.getBottom() + 18.0f, 40.0f, 16.0f },
                       juce::Justification::centred, 12.0f, colours::textMid, true);

    // Table and position function go together: decibel marks need levelToPosition, hertz marks
    // frequencyToPosition.
    if (isLevelMode())
        drawAxis (g, stageBounds, levelMarks, levelToPosition);
    else
        drawAxis (g, stageBounds, frequencyMarks, frequencyToPosition);
}

void StageView::drawVisual (juce::Graphics& g, const Visual& v, bool hovered)
{
    auto* p = v.getProcessor();

    if (p == nullptr)
        return;

    const auto x = v.x, y = v.y, r = v.radius, ho = v.handleOffset;
    const auto bypassed = v.isBypassed();
    const auto c = drawnColour (v, bypassed);

    // Glow: wider with more side energy, brighter with more level; a wider one is a little
    // fainter, and a silent track keeps a faint one.
    const auto s = juce::jlimit (0.0f, 1.0f, 2.0f * v.sideShare);
    // The root makes small side shares visible early. A share of 0.125 gives s = 0.25 and q = 0.5,
    // so the glow is 4.8 r by 3.9 r; it ranges from 1.6 r both ways at no side energy to 8 r by
    // 6.2 r at a share of 0.5 or more.
    const auto q = std::sqrt (s);
    const auto gw = (q * 6.4f + 1.6f) * r;
    const auto gh = (q * 4.6f + 1.6f) * r;
    // The glow's area relative to the smallest one, 1.6 * 1.6 = 2.56, so it starts at 1. At the
    // widest it is about 19.4, and its 0.12th power, about 1.43, divides the alpha: a full level
    // drops from the 0.95 cap to about 0.7.
    const auto norm = (gh / r) * (gw / r) / 2.56f;
    const auto a = juce::jlimit (0.0f, 0.95f, (v.levelGlow * 0.96f + 0.04f) * (bypassed ? 0.3f : 1.0f) / std::pow (norm, 0.12f));
    if (usePaintCache)
        paintCache.drawGlow (g, { x, y }, r, gw, gh, c, a);
    else
        drawGlowGradient (g, { x, y }, r, gw, gh, c, a);

    const auto placement = v.moving ? StagePaintCache::Placement::moving : StagePaintCache::Placement::still;

    // Mono tracks get neither bar nor handles, only glow, body and ring.
    if (! trackState::isMono (*p))
    {
        const auto barColour = c.withAlpha ((juce::uint8) 230);
        const auto bar = [barColour] (juce::Graphics& bg, juce::Point<float> centre, float halfLength)
        {
            bg.setColour (barColour);
            bg.fillRoundedRectangle (centre.x - halfLength, centre.y - 1.0f, 2.0f * halfLength, 2.0f, 1.0f);
        };

        // The cache may decline by returning false, and the piece is then drawn directly. Handles
        // and body follow the same pattern, which is why their callbacks take centre and size as
        // arguments.
        if (! usePaintCache || ! paintCache.drawBar (g, { x, y }, ho, barColour, placement, bar))
            bar (g, { x, y }, ho);

        for (const auto part : { leftHandle, rightHandle })
        {
            const auto handleHovered = isHoveredPart (*this, v, part);
            const auto ring = handleHovered ? c.brighter (0.5f) : c;
            const auto handle = [ring] (juce::Graphics& hg, juce::Point<float> centre, float hr)
            {
                const juce::Rectangle<float> bounds (centre.x - hr, centre.y - hr, 2.0f * hr, 2.0f * hr);
                // The disc is filled first so that the bar does not show through the ring.
                hg.setColour (colours::backgroundDeep);
                hg.fillEllipse (bounds);
                hg.setColour (ring);
                hg.drawEllipse (bounds, 1.6f);
            };

            const juce::Point<float> centre (part == leftHandle ? x - ho : x + ho, y);
            const auto hr = handleHovered ? 5.5f : 4.2f;

            if (! usePaintCache || ! paintCache.drawHandle (g, centre, hr, ring, placement, handle))
                handle (g, centre, hr);
        }
    }

    const auto body = [c] (juce::Graphics& bg, juce::Point<float> centre, float radius) { drawBody (bg, centre, radius, c); };

    // Painted after the bar and handles, the body hides whatever part of them lies within the
    // circle.
    if (! usePaintCache || ! paintCache.drawCircle (g, { x, y }, r, c, placement, body))
        body (g, { x, y }, r);

    // One ring at most: focus wins over selection, selection over hover. A selection of a single
    // track gets no ring of its own.
    if (p == focused)
    {
        g.setColour (colours::textBright.withAlpha ((juce::uint8) 230));
        g.drawEllipse (x - r - 3.5f, y - r - 3.5f, 2.0f * r + 7.0f, 2.0f * r + 7.0f, 1.4f);
    }
    else if (selection.size() >= 2 && selection.contains (p))
    {
        g.setColour (colours::textBright.withAlpha ((juce::uint8) 128));
        g.drawEllipse (x - r - 3.5f, y - r - 3.5f, 2.0f * r + 7.0f, 2.0f * r + 7.0f, 1.2f);
    }
    else if (hovered)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 89));
        g.drawEllipse (x - r - 3.0f, y - r - 3.0f, 2.0f * r + 6.0f, 2.0f * r + 6.0f, 1.0f);
    }
}

void StageView::drawLabel (juce::Graphics& g, const Visual& v, bool hovered)
{
    const auto* p = v.getProcessor();

    if (p == nullptr)
        return;

    const auto x = v.x, y = v.y, r = v.radius;
    const auto bypassed = v.isBypassed();
    const auto name = p->getTrackName();

    // Bypass is tested first, so a bypassed track's name stays dim even when focused or hovered.
    const auto nameAlpha = bypassed ? 115 : (p == focused || hovered ? 255 : 209);
    const juce::Colour nameColours[] = { juce::Colours::black.withAlpha ((juce::uint8) 153), colours::text.withAlpha ((juce::uint8) nameAlpha) };
    const auto font = makeFont (13.5f, true);

    // The shadow a pixel below, then the name; laid out once per name, as the framework would.
    for (int pass = 0; pass < 2; ++pass)
    {
        const juce::Rectangle<float> box (x - 80.0f, y - r - (pass == 0 ? 24.0f : 25.0f), 160.0f, 18.0f);
        g.setColour (nameColours[pass]);

        if (! usePaintCache)
        {
            g.setFont (font);
            g.drawText (name, box, juce::Justification::centred, true);
        }
        else if (g.clipRegionIntersects (box.getSmallestIntegerContainer()))
        {
            // The stored glyphs are placed relative to the box, so moving them to its corner
            // serves both passes. Boxes outside the area being repainted skip the lookup.
            paintCache.getNameLine (font, name).glyphs.draw (g, juce::AffineTransform::translation (box.getX(), box.getY()));
        }
    }

    // A bypassed track shows its badge at full strength without hover; otherwise hover shows it
    // fully, and without hover labelAlpha decides.
    const auto strength = bypassed ? 1.0f : juce::jmax (hovered ? 1.0f : 0.0f, v.labelAlpha);

    if (strength <= 0.01f)
        return;

    const auto b = getBadgeBounds (v);
    // Disc and icon share a centre 7 pixels in from the badge's corner: -3 + 20 / 2 for the disc,
    // 1.5 + 11 / 2 for the icon. Resizing one means shifting its offset too.
    const juce::Rectangle<float> disc (b.getX() - 3.0f, b.getY() - 3.0f, 20.0f, 20.0f);

    g.setColour (badgeDisc.withAlpha ((juce::uint8) juce::roundToInt (strength * 224.0f)));
    g.fillEllipse (disc);
    g.setColour (juce::Colours::white.withAlpha (strength * 0.1f));
    g.drawEllipse (disc, 1.0f);

    // The accent colour of a bypassed track takes precedence over the hover colour.
    const auto iconColour = bypassed ? colours::accent : (isHoveredPart (*this, v, badge) ? colours::text : colours::textMid);
    g.setColour (iconColour.withMultipliedAlpha (strength));
    drawIcon (g, icons::power, { b.getX() + 1.5f, b.getY() + 1.5f, 11.0f, 11.0f }, 1.6f);
}
