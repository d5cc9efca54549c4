/*
 * Checks a theme's colours, font choice, label text and drawing helpers against fixed values. The
 * drawing tests share one path: a lambda paints into an off-screen image through renderDrawing,
 * and the Snapshot that comes back is read pixel by pixel or as the bounds of its ink. Expected
 * colours are worked out separately, often by laying translucent black or white over a base
 * colour, and compared within a small tolerance for rounding and antialiasing. Font selection is
 * tested with made-up lists of families and styles, apart from one test that needs Open Sans on
 * the machine.
 */
#include "ui/Theme.h"

#include "support/UiTestKit.h"

#include <gtest/gtest.h>

using namespace cstl::ui;
using veltrane::test::alphaByte;
using veltrane::test::coloursNear;
using veltrane::test::over;
using veltrane::test::renderDrawing;
using veltrane::test::Snapshot;

//==============================================================================
TEST (Palette, HoldsTheNamedColours)
{
    // The values are ARGB with alpha in the first byte. The two hairlines are therefore white at
    // 0x12 and 0x22 out of 0xff, meant to be laid over another colour, while the rest are opaque.
    const struct { const char* name; juce::Colour colour; juce::uint32 argb; } table[] = {
        { "gradientStart", colours::gradientStart, 0xffd70aef },
        { "text", colours::text, 0xffe8e9ec },
        { "backgroundDeep", colours::backgroundDeep, 0xff0b0c0e },
        { "textDim", colours::textDim, 0xff6c717b },
        { "accent", colours::accent, 0xfff0a33a },
        { "menuHighlight", colours::menuHighlight, 0xff262930 },
        { "buttonFill", colours::buttonFill, 0xff2c2f36 },
        { "hairline", colours::hairline, 0x12ffffff },
        { "textBright", colours::textBright, 0xfff3f5ff },
        { "textMid", colours::textMid, 0xffa3a8b1 },
        { "gradientEnd", colours::gradientEnd, 0xfffcda11 },
        { "windowBackground", colours::windowBackground, 0xff141519 },
        { "hairlineStrong", colours::hairlineStrong, 0x22ffffff },
        { "backgroundTop", colours::backgroundTop, 0xff1d1f24 },
        { "knobLabel", colours::knobLabel, 0xff8d929c },
    };

    for (const auto& row : table)
        EXPECT_EQ (row.colour.getARGB(), row.argb) << row.name;
}

//==============================================================================
TEST (FontPicking, PrefersTheWindowsFamiliesThenOpenSansThenTheDefaultSans)
{
    const auto defaultSans = juce::Font::getDefaultSansSerifFontName();
    // Listed out of order of preference on purpose of the check: the expected picks below do not
    // follow the position in this list.
    const juce::StringArray all { "Arial", "Segoe UI", "Segoe UI Variable Display", "Segoe UI Variable Text", "Open Sans" };

    // Text and display sizes are chosen separately. With just the display family and plain Segoe
    // UI installed, text uses Segoe UI and display text the variable family; with just the text
    // family, both use that one.
    const struct { const char* label; juce::StringArray installed; juce::String text, display; } table[] = {
        { "all present", all, "Segoe UI Variable Text", "Segoe UI Variable Display" },
        { "text only", { "Segoe UI Variable Text", "Segoe UI" }, "Segoe UI Variable Text", "Segoe UI Variable Text" },
        { "display only", { "Segoe UI Variable Display", "Segoe UI" }, "Segoe UI", "Segoe UI Variable Display" },
        { "plain Segoe UI", { "Segoe UI", "Open Sans" }, "Segoe UI", "Segoe UI" },
        { "Linux with Open Sans", { "DejaVu Sans", "Open Sans" }, "Open Sans", "Open Sans" },
        { "none", { "DejaVu Sans", "Noto Mono" }, defaultSans, defaultSans },
        { "empty list", {}, defaultSans, defaultSans },
        { "names compare with case", { "segoe ui variable text", "open sans" }, defaultSans, defaultSans },
    };

    for (const auto& row : table)
    {
        // The first argument asks for the display family. Passing the list of installed names
        // keeps the result independent of the machine.
        EXPECT_EQ (pickFontFamily (false, row.installed), row.text) << row.label;
        EXPECT_EQ (pickFontFamily (true, row.installed), row.display) << row.label;
    }
}

TEST (FontPicking, SemiboldFallsBackToTheFamilysBoldFace)
{
    // The style name comes back in the spelling the family uses, "Semibold" or "SemiBold". Bold is
    // chosen if neither is there, and an empty list still gives "Semibold", so the result is a
    // usable name in each case.
    const struct { juce::StringArray styles; juce::String expected; } table[] = {
        { { "Regular", "Semibold", "Bold" }, "Semibold" },
        { { "Regular", "SemiBold" }, "SemiBold" },
        { { "Book", "Bold", "Oblique" }, "Bold" },
        { {}, "Semibold" },
    };

    for (const auto& row : table)
        EXPECT_EQ (pickSemiboldStyle (row.styles), row.expected) << row.styles.joinIntoString (",");
}

TEST (Fonts, UseOpenSansWithARealSemiboldFaceWhereNoWindowsFamilyIsInstalled)
{
    // Stops the test at once if the family is missing, since the checks after it would then
    // describe some substitute font. They also expect that none of the preferred Windows families
    // is installed.
    ASSERT_TRUE (juce::Font::findAllTypefaceNames().contains ("Open Sans")) << "fonts-open-sans is not installed";

    const auto regular = makeFont (14.0f, false);
    const auto semibold = makeFont (14.0f, true);

    EXPECT_EQ (pickFontFamily (false), "Open Sans");
    EXPECT_EQ (regular.getTypefacePtr()->getName(), "Open Sans");
    // Asks the resolved typeface for its style, not the font for the style it requested, so a
    // silent substitution would show up.
    EXPECT_EQ (regular.getTypefacePtr()->getStyle(), "Regular");
    EXPECT_EQ (semibold.getTypefacePtr()->getStyle(), "Semibold");
    EXPECT_EQ (makeDisplayFont (30.0f).getTypefacePtr()->getName(), "Open Sans");
    EXPECT_FLOAT_EQ (semibold.getHeight(), 14.0f);

    // The semibold face is really heavier: more ink for the same text.
    const juce::String text ("Sides high-pass");

    // Adds up the ink of all pixel columns for white text, which gives one number for how heavy a
    // face looks. Text and area are the same for both fonts, so the face is the one thing that
    // varies.
    auto inkOf = [&text] (const juce::Font& font)
    {
        const auto snap = renderDrawing (160, 24, 1.0f, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::white);
            g.setFont (font);
            g.drawText (text, juce::Rectangle<float> (0, 0, 160, 24), juce::Justification::centredLeft, false);
        });

        float total = 0.0f;
        for (int x = 0; x < snap.image.getWidth(); ++x)
            total += snap.inkInColumn ((float) x);
        return total;
    };

    const auto regularInk = inkOf (regular);
    // Guards the comparison below: if nothing were drawn, both sums would be near zero and their
    // ratio would mean little.
    EXPECT_GT (regularInk, 50.0f);
    EXPECT_GT (inkOf (semibold), regularInk * 1.1f);
}

TEST (Fonts, HeightsAreLimitedByTheFramework)
{
    // JUCE holds font heights between 0.1 and 10000, so zero and oversized requests end at those
    // limits.
    EXPECT_FLOAT_EQ (makeFont (0.0f).getHeight(), 0.1f);
    EXPECT_FLOAT_EQ (makeFont (20000.0f, true).getHeight(), 10000.0f);
}

//==============================================================================
TEST (LabelText, EmphasisedTextIsUpperCaseWithWiderSpacing)
{
    // Starts at x = 10 and not at 0, so text drawn from the image's edge instead of the area's
    // edge would be noticed.
    const juce::Rectangle<float> area (10, 0, 300, 20);

    auto inkOf = [&area] (const juce::String& text, bool emphasised)
    {
        return renderDrawing (320, 20, 2.0f, [&] (juce::Graphics& g)
        {
            drawLabelText (g, text, area, juce::Justification::centredLeft, 10.0f, juce::Colours::white, emphasised);
        }).inkBounds();
    };

    const auto emphasised = inkOf ("spatial", true);
    const auto plain = inkOf ("spatial", false);

    // Ink spans the advance width minus the side bearings of the first and last glyph.
    const auto upperWidth = getTextWidth (makeFont (10.0f, true).withExtraKerningFactor (0.09f), "SPATIAL");
    const auto plainWidth = getTextWidth (makeFont (10.0f, true).withExtraKerningFactor (0.03f), "spatial");

    EXPECT_NEAR (emphasised.getX(), area.getX(), 1.5f);
    EXPECT_NEAR (emphasised.getWidth(), upperWidth - 0.09f * 10.0f, 2.0f);
    EXPECT_NEAR (plain.getWidth(), plainWidth - 0.03f * 10.0f, 2.0f);
    EXPECT_GT (emphasised.getWidth(), plain.getWidth() + 3.0f);
}

TEST (LabelText, TooLongTextIsCutWithoutAnEllipsis)
{
    // The area is 40 px wide in a 200 px image, so text running past the area would still land in
    // the image and be measured.
    const juce::Rectangle<float> area (0, 0, 40, 16);
    const auto snap = renderDrawing (200, 16, 1.0f, [&] (juce::Graphics& g)
    {
        drawLabelText (g, "a rather long caption", area, juce::Justification::centredLeft, 10.0f, juce::Colours::white, false);
    });

    const auto ink = snap.inkBounds();
    EXPECT_FALSE (ink.isEmpty());
    // One pixel of allowance for antialiasing at the cut edge.
    EXPECT_LE (ink.getRight(), area.getRight() + 1.0f);
}

//==============================================================================
TEST (Grain, StartsWithTheKnownPixelsAndStaysFaint)
{
    const auto grain = makeGrainTexture();

    ASSERT_EQ (grain.getWidth(), 256);
    ASSERT_EQ (grain.getHeight(), 256);
    EXPECT_EQ (grain.getFormat(), juce::Image::ARGB);

    // Pins the start of the pixel sequence, so a change in how the grain is generated fails here.
    // Each pixel is black or white, and just its low alpha makes it faint.
    const struct { int x; juce::Colour base; int alpha; } firstPixels[] = {
        { 0, juce::Colours::black, 7 },
        { 1, juce::Colours::white, 3 },
        { 2, juce::Colours::white, 2 },
        { 3, juce::Colours::white, 3 },
    };

    for (const auto& p : firstPixels)
    {
        const auto pixel = grain.getPixelAt (p.x, 0);
        EXPECT_EQ ((int) pixel.getAlpha(), p.alpha) << "x " << p.x;
        // Alpha was checked above, so it is set to full here to compare the colour alone. Black
        // and white survive JUCE's premultiplied storage exactly even at alpha 2, which allows a
        // tolerance of 0.
        EXPECT_TRUE (coloursNear (pixel.withAlpha (1.0f), p.base, 0)) << "x " << p.x;
    }

    int maxAlpha = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            maxAlpha = juce::jmax (maxAlpha, (int) grain.getPixelAt (x, y).getAlpha());

    // At most 8 of 255, about 3 percent, and the exact match also shows that this strength does
    // occur.
    EXPECT_EQ (maxAlpha, 8);
}

TEST (Grain, IsOneImageForEveryCallAndTheSameInEveryBuild)
{
    const auto first = getGrainTexture();
    const auto second = getGrainTexture();

    // JUCE images are handles to shared pixel data, so equal pointers mean both calls returned the
    // same image and not two equal copies.
    EXPECT_EQ (first.getPixelData(), second.getPixelData());
    // A freshly built texture must match the shared one pixel for pixel, so the generator cannot
    // depend on time or on earlier calls.
    EXPECT_EQ (veltrane::test::countDifferentPixels (first, makeGrainTexture()), 0);
}

TEST (Background, GrainRepeatsEvery256PhysicalPixelsAtEveryScale)
{
    for (auto scale : { 1.0f, 2.0f })
    {
        // Keeps the image 600 physical pixels wide at both scales, 600 or 300 logical, so 600 -
        // 256 = 344 columns can be compared with their repeat.
        const auto logicalWidth = (int) (600.0f / scale);
        const auto snap = renderDrawing (logicalWidth, 20, scale, [&] (juce::Graphics& g)
        {
            paintBackground (g, juce::Rectangle<float> (0, 0, (float) logicalWidth, 20));
        });

        const auto& image = snap.image;
        int repeatMismatches = 0, neighbourPairsDiffering = 0;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            // Compares within one row because the background gradient runs from top to bottom;
            // along a row, the grain is the only thing that changes.
            for (int x = 0; x + 256 < image.getWidth(); ++x)
                if (image.getPixelAt (x, y) != image.getPixelAt (x + 256, y))
                    ++repeatMismatches;

            // A grain pixel per physical pixel: even-odd neighbours differ as often as any.
            for (int x = 0; x + 1 < 256; x += 2)
                if (image.getPixelAt (x, y) != image.getPixelAt (x + 1, y))
                    ++neighbourPairsDiffering;
        }

        EXPECT_EQ (repeatMismatches, 0) << "scale " << scale;
        // Each row has 128 pairs, and more than a third must differ. If a grain pixel were
        // stretched to two physical pixels at scale 2, both halves of a pair would match and the
        // count would fall to 0.
        EXPECT_GT (neighbourPairsDiffering, image.getHeight() * 128 / 3) << "scale " << scale;
        EXPECT_TRUE (image.getPixelAt (0, 0).isOpaque());
    }
}

TEST (Background, GradientRunsFromTheTopColourToTheWindowColour)
{
    const auto snap = renderDrawing (256, 200, 1.0f, [] (juce::Graphics& g)
    {
        paintBackground (g, juce::Rectangle<float> (0, 0, 256, 200));
    });

    // The grain moves a channel by at most a couple of steps.
    EXPECT_TRUE (coloursNear (snap.pixel (10, 0), colours::backgroundTop, 3));
    EXPECT_TRUE (coloursNear (snap.pixel (10, 199), colours::windowBackground, 3));
}

TEST (Background, BelowAQuarterScaleTheGrainIsScaledByFour)
{
    // At 0.125 one tile spans 1024 logical = 128 physical pixels.
    const auto snap = renderDrawing (2400, 80, 0.125f, [] (juce::Graphics& g)
    {
        paintBackground (g, juce::Rectangle<float> (0, 0, 2400, 80));
    });

    int mismatches = 0;
    for (int x = 0; x + 128 < snap.image.getWidth(); ++x)
        if (! coloursNear (snap.image.getPixelAt (x, 5), snap.image.getPixelAt (x + 128, 5), 1))
            ++mismatches;

    EXPECT_EQ (mismatches, 0);
}

//==============================================================================
namespace
{
// Both are neutral greys, so the tests can read the green channel alone as brightness. The card
// and surface tests paint grey shapes on this canvas.
const juce::Colour canvas { 0xff202020 };
const juce::Colour grey { 0xff606060 };

// How much brighter the highlight row is than the row just below it.
int highlightStep (const Snapshot& snap, float x, float row)
{
    // A positive result means that the given row is lighter than the one below. Comparing
    // neighbours keeps the fill's slow gradient out of the result, as it changes little from one
    // row to the next.
    return (int) snap.pixel (x, row).getGreen() - (int) snap.pixel (x, row + 1.0f).getGreen();
}
} // namespace

TEST (Card, DrawsItsTopHighlightOnlyWhenWiderThanBothCorners)
{
    // The corner radius is 8, so both corners take 16 px. A width of 17 leaves one pixel between
    // them and gets the highlight; exactly 16 leaves none.
    const struct { float width; bool highlight; } table[] = { { 100, true }, { 17, true }, { 16, false }, { 10, false } };

    for (const auto& row : table)
    {
        const juce::Rectangle<float> area (20.0f, 20.0f, row.width, 60.0f);
        const auto snap = renderDrawing (160, 120, 1.0f, [&] (juce::Graphics& g) { drawCard (g, area, 8.0f, grey); }, canvas);

        // The card starts at y = 20, so row 21 is its second pixel row, just inside the outline.
        const auto step = highlightStep (snap, area.getCentreX(), 21.0f);
        if (row.highlight)
        {
            EXPECT_GE (step, 4) << "width " << row.width;
        }
        else
        {
            EXPECT_LE (step, 1) << "width " << row.width;   // the outline may darken it a little
        }
    }
}

TEST (Card, HasAGradientFillAnOutlineAndAShadowBelow)
{
    const juce::Rectangle<float> area (20, 20, 100, 60);
    const auto snap = renderDrawing (160, 130, 1.0f, [&] (juce::Graphics& g) { drawCard (g, area, 8.0f, grey); }, canvas);

    // The fill runs from slightly lighter than the given colour to slightly darker. Rows 23 and 78
    // lie near its ends but clear of the outline and the highlight.
    EXPECT_TRUE (coloursNear (snap.pixel (70, 23), grey.brighter (0.06f), 3));
    EXPECT_TRUE (coloursNear (snap.pixel (70, 78), grey.darker (0.12f), 3));
    EXPECT_LT (snap.pixel (20, 50).getGreen(), snap.pixel (23, 50).getGreen());   // outline
    EXPECT_LT (snap.pixel (70, 86).getGreen(), canvas.getGreen());                // shadow, offset down
    // 45 px below the card's bottom edge the shadow has ended, so the canvas must be untouched,
    // with no tolerance.
    EXPECT_TRUE (coloursNear (snap.pixel (70, 125), canvas, 0));
}

TEST (Surface, IsShadedFromTheTopAndHighlightedAtTheBottom)
{
    const juce::Rectangle<float> area (20, 20, 100, 60);
    const auto snap = renderDrawing (160, 100, 1.0f, [&] (juce::Graphics& g) { fillSurface (g, area, 6.0f, grey); }, canvas);

    EXPECT_TRUE (coloursNear (snap.pixel (70, 50), grey, 0));                                  // below the shade
    // Black at 0x8c covers about 55 percent, so the grey of 96 drops to about 43 here. The
    // tolerance is wider because the shade is already fading at the second row.
    EXPECT_TRUE (coloursNear (snap.pixel (70, 21), over (grey, alphaByte (juce::Colours::black, 0x8c)), 6));
    EXPECT_LT (snap.pixel (70, 27).getGreen(), grey.getGreen());                               // shade fading out
    // The nesting gives the order of the layers: black at 0x80 takes the grey from 96 to about 48,
    // then the white highlight at 0x0b lifts it to about 57. Swapping the two would give a
    // different colour.
    EXPECT_TRUE (coloursNear (snap.pixel (70, 79), over (over (grey, alphaByte (juce::Colours::black, 0x80)),
                                                         alphaByte (juce::Colours::white, 0x0b)), 3));
    EXPECT_TRUE (coloursNear (snap.pixel (10, 50), canvas, 0));
}

TEST (Surface, DrawsNoHighlightWhenNoWiderThanBothCorners)
{
    // A width of 12 equals two corners of 6, the largest width without a highlight. The bottom row
    // then stays at about 48 instead of 57, a gap that the tolerance of 3 keeps apart.
    const juce::Rectangle<float> area (20, 20, 12, 60);
    const auto snap = renderDrawing (60, 100, 1.0f, [&] (juce::Graphics& g) { fillSurface (g, area, 6.0f, grey); }, canvas);

    EXPECT_TRUE (coloursNear (snap.pixel (26, 79), over (grey, alphaByte (juce::Colours::black, 0x80)), 3));
}

TEST (Surface, LeavesTheClipAsItWas)
{
    renderDrawing (60, 60, 1.0f, [] (juce::Graphics& g)
    {
        // The clip is compared inside the drawing callback, around the call itself, so a caller
        // can go on painting in the same Graphics without being cut to the surface.
        const auto before = g.getClipBounds();
        fillSurface (g, { 10, 10, 20, 20 }, 4.0f, grey);
        EXPECT_EQ (g.getClipBounds(), before);
    });
}

//==============================================================================
TEST (GlowDot, GlowReachesTwoPointSixRadii)
{
    const juce::Point<float> centre (70, 70);
    // With a radius of 20 the glow ends at 2.6 x 20 = 52 px. The sampled distances of 30, 45 and
    // 53 all lie outside the dot, so its own fill does not mix in.
    const auto snap = renderDrawing (140, 140, 1.0f, [&] (juce::Graphics& g) { drawGlowDot (g, centre, 20.0f, true, false); });
    const auto dim = renderDrawing (140, 140, 1.0f, [&] (juce::Graphics& g) { drawGlowDot (g, centre, 20.0f, true, true); });

    // The glow fades linearly from 0.32 (0.1 when dim) at the centre to nothing at 52 px.
    const struct { float distance; float alpha; float dimAlpha; } table[] = {
        { 30.0f, 0.32f * (1.0f - 30.0f / 52.0f), 0.1f * (1.0f - 30.0f / 52.0f) },
        { 45.0f, 0.32f * (1.0f - 45.0f / 52.0f), 0.1f * (1.0f - 45.0f / 52.0f) },
        { 53.0f, 0.0f, 0.0f },
    };

    for (const auto& row : table)
    {
        const auto x = centre.x + row.distance;
        // At 30 px the expected alpha is 0.32 x (1 - 30 / 52), about 0.135, or about 0.042 when
        // dim. At 53 px both must be gone.
        EXPECT_NEAR (snap.pixel (x, centre.y).getFloatAlpha(), row.alpha, 0.015f) << row.distance;
        EXPECT_NEAR (dim.pixel (x, centre.y).getFloatAlpha(), row.dimAlpha, 0.015f) << row.distance;
    }

    // At such a low alpha one step of rounding in a stored channel grows to about 7 once the
    // colour is made opaque, which is why the tolerance is 12.
    EXPECT_TRUE (coloursNear (snap.pixel (centre.x + 30, centre.y).withAlpha (1.0f), colours::gradientStart, 12));
}

TEST (GlowDot, LitDotRunsFromVioletToYellowWithASheen)
{
    const juce::Point<float> centre (70, 70);
    const float radius = 20.0f;
    const auto snap = renderDrawing (140, 140, 1.0f, [&] (juce::Graphics& g) { drawGlowDot (g, centre, radius, true, false); });

    // 0.6 radii along both axes is about 0.85 radii from the centre, so both samples are inside
    // the dot and near opposite ends of its diagonal gradient.
    const auto bottomLeft = snap.pixel (centre.x - 0.6f * radius, centre.y + 0.6f * radius);
    const auto topRight = snap.pixel (centre.x + 0.6f * radius, centre.y - 0.6f * radius);
    EXPECT_TRUE (bottomLeft.isOpaque());
    // The yellow end has far more green and the violet end far more blue, so the two comparisons
    // together fix the direction of the gradient.
    EXPECT_GT (topRight.getGreen(), bottomLeft.getGreen() + 100);
    EXPECT_GT (bottomLeft.getBlue(), topRight.getBlue() + 100);

    // The sheen, 0.76 radii across, sits up and left of the centre.
    const juce::Point<float> sheen (centre.x - 0.15f * radius, centre.y - 0.2f * radius);
    // The gradient position depends on x minus y: -0.15 + 0.2 and 0.2 - 0.15 both give 0.05. The
    // two points are about 0.49 radii apart, more than the sheen's 0.38 radius, so this one shows
    // the fill without the sheen.
    const juce::Point<float> mirror (centre.x + 0.2f * radius, centre.y + 0.15f * radius);   // same gradient position
    EXPECT_TRUE (coloursNear (snap.pixel (sheen.x, sheen.y),
                              over (snap.pixel (mirror.x, mirror.y), alphaByte (juce::Colours::white, 0x59)), 6));
}

TEST (GlowDot, SmallDotGlowCoversTenPointFourPixels)
{
    // Rendered at four times the size so that the faint outer edge can be placed to about a
    // quarter of a pixel. The glow is 2 x 2.6 x 4 = 20.8 px across.
    const auto snap = renderDrawing (40, 40, 4.0f, [] (juce::Graphics& g) { drawGlowDot (g, { 20, 20 }, 4.0f, true, false); });
    const auto ink = snap.inkBounds();

    EXPECT_NEAR (ink.getWidth(), 20.8f, 0.6f);
    EXPECT_NEAR (ink.getCentreX(), 20.0f, 0.3f);
    EXPECT_NEAR (ink.getCentreY(), 20.0f, 0.3f);
}

TEST (GlowDot, OffDotIsDarkWithAFaintRimAndNoGlow)
{
    const juce::Point<float> centre (20, 20);
    const auto snap = renderDrawing (40, 40, 1.0f, [&] (juce::Graphics& g) { drawGlowDot (g, centre, 6.0f, false, false); });

    EXPECT_TRUE (coloursNear (snap.pixel (20, 20), juce::Colour (0xff08090a), 0));
    EXPECT_GT (snap.pixel (20, 14).getRed(), 0x08 + 5);     // the white rim on the top row
    // The ink is exactly the dot's own square, from 20 - 6 = 14 and 12 px wide; a glow would have
    // made it larger.
    EXPECT_EQ (snap.inkBounds(), juce::Rectangle<float> (14, 14, 12, 12));
}
