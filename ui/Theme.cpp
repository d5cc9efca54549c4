/*
 * Chooses the fonts and paints the shared surfaces of the interface. Font requests go through one
 * cached choice of family and style names, made on first use by matching preference lists against
 * what is installed; a font of the wanted height is then built from those names. The drawing
 * helpers layer gradients, one-pixel lines and outlines in a fixed order, later layers covering
 * earlier ones. The background adds a noise tile that is generated once from a fixed seed and then
 * shared.
 */
#include "ui/Theme.h"

#include "ui/FontCompat.h"

namespace cstl::ui
{
namespace
{
    const juce::StringArray& getInstalledFamilies()
    {
        // Scanning the font folders is slow, and the set cannot change under a running host.
        static const juce::StringArray families = juce::Font::findAllTypefaceNames();
        return families;
    }

    // The outer loop runs over the preferences, so their order wins over the order in which the
    // font lists its styles. The match ignores case and returns the font's own spelling. With no
    // match the first preference is returned, even though the family does not list it, so the
    // preference list must not be empty.
    juce::String pickStyle (const juce::StringArray& styles, std::initializer_list<const char*> preferred)
    {
        for (auto* name : preferred)
            for (auto& style : styles)
                if (style.equalsIgnoreCase (name))
                    return style;

        return *preferred.begin();
    }

    // A family name the framework maps to a real one (the default sans) has no styles of
    // its own: ask the typeface it resolves to.
    juce::StringArray getStylesOf (const juce::String& family)
    {
        auto styles = juce::Font::findAllTypefaceStyles (family);

        // The height of 12 has no effect on the result, since just the resolved family name is
        // used.
        if (styles.isEmpty())
            styles = juce::Font::findAllTypefaceStyles (
                fontcompat::getResolvedFamily (fontcompat::makeFont (family, {}, 12.0f)));

        return styles;
    }

    // Holds names rather than fonts, so one choice serves all heights. Both families are the same
    // when the separate display family is not installed.
    struct FontChoice
    {
        juce::String textFamily, displayFamily;
        juce::String textRegular, textSemibold, displayRegular;
    };

    const FontChoice& getFontChoice()
    {
        // A function-local static is initialised once, even if several threads ask for it at the
        // same time. Fonts installed later are not noticed until the process restarts.
        static const FontChoice choice = []
        {
            FontChoice c;
            c.textFamily = pickFontFamily (false);
            c.displayFamily = pickFontFamily (true);

            const auto textStyles = getStylesOf (c.textFamily);
            c.textRegular = pickStyle (textStyles, { "Regular", "Book", "Normal", "Roman" });
            c.textSemibold = pickSemiboldStyle (textStyles);
            c.displayRegular = pickStyle (getStylesOf (c.displayFamily), { "Regular", "Book", "Normal", "Roman" });
            return c;
        }();

        return choice;
    }

    // Colour::withAlpha takes either a byte from 0 to 255 or a float from 0 to 1. The cast selects
    // the byte version, so 0x73 means 115 of 255.
    juce::Colour withAlphaByte (juce::Colour colour, int alpha)
    {
        return colour.withAlpha ((juce::uint8) alpha);
    }

    // A one-pixel-high line between the rounded corners of a w-wide area, when there is room.
    void fillHighlightLine (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius, float top)
    {
        // An area from x = 10 to 110 with radius 9 gets a line from 19 to 101. One no wider than
        // twice the radius gets none.
        const auto left = area.getX() + cornerRadius;
        const auto right = area.getRight() - cornerRadius;

        if (right > left)
            g.fillRect (juce::Rectangle<float>::leftTopRightBottom (left, top, right, top + 1.0f));
    }

    // A one-pixel stroke is centred on its path, so moving the path in by half a pixel keeps the
    // stroke inside the area and on whole pixels. A 100 x 40 area at the origin becomes 99 x 39 at
    // 0.5, 0.5, and sizes below one pixel stop at zero.
    juce::Rectangle<float> insetOutline (juce::Rectangle<float> area)
    {
        return { area.getX() + 0.5f, area.getY() + 0.5f,
                 juce::jmax (area.getWidth() - 1.0f, 0.0f), juce::jmax (area.getHeight() - 1.0f, 0.0f) };
    }
} // namespace

//==============================================================================
juce::String pickFontFamily (bool display, const juce::StringArray& installedFamilies)
{
    // The comparison is case-sensitive and needs the whole family name.
    auto has = [&installedFamilies] (const char* name) { return installedFamilies.contains (name, false); };

    // Without the display family, titles fall through to the same list as text.
    if (display && has ("Segoe UI Variable Display"))
        return "Segoe UI Variable Display";

    for (auto* name : { "Segoe UI Variable Text", "Segoe UI", "Open Sans" })
        if (has (name))
            return name;

    return juce::Font::getDefaultSansSerifFontName();
}

juce::String pickFontFamily (bool display)
{
    return pickFontFamily (display, getInstalledFamilies());
}

juce::String pickSemiboldStyle (const juce::StringArray& familyStyles)
{
    // The variants cover the different spellings fonts use. A family with "Regular" and "Bold"
    // gives "Bold"; an empty list gives "Semibold".
    return pickStyle (familyStyles, { "Semibold", "Semi Bold", "Demibold", "Demi Bold", "Bold" });
}

juce::Font makeFont (float height, bool semibold)
{
    const auto& choice = getFontChoice();
    return fontcompat::makeFont (choice.textFamily, semibold ? choice.textSemibold : choice.textRegular, height);
}

juce::Font makeDisplayFont (float height)
{
    const auto& choice = getFontChoice();
    return fontcompat::makeFont (choice.displayFamily, choice.displayRegular, height);
}

float getTextWidth (const juce::Font& font, const juce::String& text)
{
    return fontcompat::getStringWidth (font, text);
}

//==============================================================================
void drawCard (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius, juce::Colour base)
{
    // Drawn first so the card covers its middle. The shadow reaches beyond area, so the caller's
    // clip must leave room around the card for it to show.
    juce::DropShadow (withAlphaByte (juce::Colours::black, 0x73), 14, { 0, 4 })
        .drawForRectangle (g, area.toNearestInt());

    g.setGradientFill (juce::ColourGradient (base.brighter (0.06f), area.getX(), area.getY(),
                                             base.darker (0.12f), area.getX(), area.getBottom(), false));
    g.fillRoundedRectangle (area, cornerRadius);

    g.setColour (withAlphaByte (juce::Colours::white, 0x12));
    // Dropping the fraction puts the line on one whole pixel row instead of blurring it over two.
    // With a top of 20.6 it fills 21 to 22, just inside the outline's row.
    fillHighlightLine (g, area, cornerRadius, (float) (int) area.getY() + 1.0f);

    g.setColour (withAlphaByte (juce::Colours::black, 0x66));
    g.drawRoundedRectangle (insetOutline (area), cornerRadius, 1.0f);
}

void fillSurface (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius, juce::Colour base)
{
    g.setColour (base);
    g.fillRoundedRectangle (area, cornerRadius);

    // Restores the caller's clip on return. The clip is needed because the shade below is filled
    // as a plain rectangle and would otherwise show outside the rounded corners.
    juce::Graphics::ScopedSaveState saved (g);

    juce::Path shape;
    shape.addRoundedRectangle (area, cornerRadius);
    g.reduceClipRegion (shape);

    // The shade covers 30 percent of the height but at most 14 pixels: 9 for a height of 30, and
    // 14 rather than 18 for a height of 60. Below that point the gradient stays transparent.
    const auto shadeEnd = area.getY() + juce::jmin (0.3f * area.getHeight(), 14.0f);
    g.setGradientFill (juce::ColourGradient (withAlphaByte (juce::Colours::black, 0x8c), area.getX(), area.getY(),
                                             juce::Colours::transparentBlack, area.getX(), shadeEnd, false));
    g.fillRect (area);

    g.setColour (withAlphaByte (juce::Colours::black, 0x80));
    g.drawRoundedRectangle (insetOutline (area), cornerRadius, 1.0f);

    g.setColour (withAlphaByte (juce::Colours::white, 0x0b));
    // Drawn after the outline, so it lightens the outline's bottom row: with a bottom edge of 50
    // it fills 49 to 50.
    fillHighlightLine (g, area, cornerRadius, (float) (int) area.getBottom() - 1.0f);
}

void drawGlowDot (juce::Graphics& g, juce::Point<float> centre, float radius, bool on, bool dim)
{
    const auto d = 2.0f * radius;
    const juce::Rectangle<float> dot (centre.x - radius, centre.y - radius, d, d);

    if (! on)
    {
        g.setColour (juce::Colour (0xff08090a));
        g.fillEllipse (dot);
        g.setColour (withAlphaByte (juce::Colours::white, 0x12));
        g.drawEllipse (insetOutline (dot), 1.0f);
        return;
    }

    // The glow fades to zero alpha exactly at the ellipse's edge, so no rim shows. A radius of 5
    // gives a glow 26 pixels across, which the caller's clip must allow for. The dim flag weakens
    // this glow and leaves the dot itself unchanged.
    const auto glowRadius = 2.6f * radius;
    g.setGradientFill (juce::ColourGradient (colours::gradientStart.withAlpha (dim ? 0.1f : 0.32f), centre,
                                             colours::gradientStart.withAlpha (0.0f), centre.translated (glowRadius, 0.0f),
                                             true));
    g.fillEllipse (juce::Rectangle<float> (2.0f * glowRadius, 2.0f * glowRadius).withCentre (centre));

    g.setGradientFill (juce::ColourGradient (colours::gradientStart, dot.getBottomLeft(),
                                             colours::gradientEnd, dot.getTopRight(), false));
    g.fillEllipse (dot);

    g.setColour (withAlphaByte (juce::Colours::white, 0x59));
    // The highlight sits up and to the left of the middle: for a radius of 5 it is 3.8 wide, with
    // its centre 0.75 left of and 1 above the dot's.
    g.fillEllipse (centre.x - 0.53f * radius, centre.y - 0.58f * radius, 0.76f * radius, 0.76f * radius);
}

void drawLabelText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                    juce::Justification justification, float height, juce::Colour colour, bool emphasised)
{
    // The kerning factor is a proportion of the font height, so 0.09 at height 9.5 adds about 0.86
    // pixels per character. To measure a label, use the same kerning and the upper-case text.
    g.setFont (makeFont (height, true).withExtraKerningFactor (emphasised ? 0.09f : 0.03f));
    g.setColour (colour);
    g.drawText (emphasised ? text.toUpperCase() : text, area, justification, false);
}

void paintBackground (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setGradientFill (juce::ColourGradient (colours::backgroundTop, area.getX(), area.getY(),
                                             colours::windowBackground, area.getX(), area.getBottom(), false));
    g.fillRect (area);

    // One grain pixel per physical pixel: undo the context's scale for the texture.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // At scale 2 the tile is drawn at half size, so 256 grain pixels cover 128 units. The lower
    // bound of 0.25 prevents division by zero and limits the enlargement to 4.
    const auto k = 1.0f / juce::jmax (scale, 0.25f);
    g.setFillType (juce::FillType (getGrainTexture(), juce::AffineTransform::scale (k)));
    g.fillRect (area);
}

//==============================================================================
juce::Image makeGrainTexture()
{
    juce::Image image (juce::Image::ARGB, 256, 256, true);
    // The fixed seed, the row-by-row order and two draws per pixel together determine the pattern,
    // so changing one of them changes the texture.
    juce::Random random (1234);

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto first = random.nextFloat();
            // The mean of two uniform values gathers around 0.5, so strong grains are rare. A
            // value of 0.9 gives white at alpha 0.018, and 0.1 gives black at 0.024.
            const auto v = (first + random.nextFloat()) * 0.5f;

            image.setPixelAt (x, y, v > 0.5f ? juce::Colours::white.withAlpha ((v - 0.5f) * 0.045f)
                                             : juce::Colours::black.withAlpha ((0.5f - v) * 0.06f));
        }
    }

    return image;
}

juce::Image getGrainTexture()
{
    // Image is a reference-counted handle, so the returned copies share these pixels. Drawing into
    // one would change the grain everywhere.
    static const juce::Image grain = makeGrainTexture();
    return grain;
}
} // namespace cstl::ui
