#pragma once

#include <juce_graphics/juce_graphics.h>

/** The plug-in's dark theme: one palette, one way of choosing fonts, and the drawing
    helpers (cards, control surfaces, LED dots, label text, the grained background) that
    every widget paints with. The helpers keep no state apart from two process-wide
    caches: the installed font families and the grain image. */
namespace cstl::ui
{
namespace colours
{
    const juce::Colour gradientStart    { 0xffd70aef };
    const juce::Colour text             { 0xffe8e9ec };
    const juce::Colour backgroundDeep   { 0xff0b0c0e };
    const juce::Colour textDim          { 0xff6c717b };
    const juce::Colour accent           { 0xfff0a33a };
    const juce::Colour menuHighlight    { 0xff262930 };
    const juce::Colour buttonFill       { 0xff2c2f36 };
    const juce::Colour hairline         { 0x12ffffff };
    const juce::Colour textBright       { 0xfff3f5ff };
    const juce::Colour textMid          { 0xffa3a8b1 };
    const juce::Colour gradientEnd      { 0xfffcda11 };
    const juce::Colour windowBackground { 0xff141519 };
    const juce::Colour hairlineStrong   { 0x22ffffff };
    const juce::Colour backgroundTop    { 0xff1d1f24 };
    const juce::Colour knobLabel        { 0xff8d929c };
} // namespace colours

//==============================================================================
// Fonts

/** The family to use from a list of installed families: the Windows UI families in
    order of preference, then "Open Sans", then the framework's default sans. */
juce::String pickFontFamily (bool display, const juce::StringArray& installedFamilies);

/** The same choice made against the families installed in this process (listed once). */
juce::String pickFontFamily (bool display);

/** The style to ask for semibold text in a family with these styles: "Semibold" where the
    family has it, else its bold face, so emphasised text never silently renders regular. */
juce::String pickSemiboldStyle (const juce::StringArray& familyStyles);

/** Text font of the given height; semibold or regular. */
juce::Font makeFont (float height, bool semibold = false);

/** The large display font (titles). */
juce::Font makeDisplayFont (float height);

/** The width of one line of text in a font, the same measure every widget lays out with. */
float getTextWidth (const juce::Font& font, const juce::String& text);

//==============================================================================
// Drawing helpers. Each may leave the colour, fill or font of g changed, never its
// clip or transform.

/** A raised card with a soft drop shadow, a top highlight and a dark outline. */
void drawCard (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius, juce::Colour base);

/** A sunken control surface: flat base, a shade from the top, outline and a bottom highlight. */
void fillSurface (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius, juce::Colour base);

/** An LED dot; lit ones glow in the accent gradient out to 2.6 radii. */
void drawGlowDot (juce::Graphics& g, juce::Point<float> centre, float radius, bool on, bool dim);

/** One line of small semibold label text; emphasised text is upper case and spaced wider. */
void drawLabelText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                    juce::Justification justification, float height, juce::Colour colour, bool emphasised);

/** The window background: a vertical gradient with a fine grain, one grain pixel per
    physical pixel at every display scale. */
void paintBackground (juce::Graphics& g, juce::Rectangle<float> area);

//==============================================================================
// Grain

/** Builds the 256 x 256 grain tile (the same pixels in every process). */
juce::Image makeGrainTexture();

/** The process-wide grain tile, built on first use. */
juce::Image getGrainTexture();
} // namespace cstl::ui
