#pragma once

#include <juce_graphics/juce_graphics.h>

/** The one place that knows how fonts are made and measured in each JUCE version.
    JUCE 8 builds fonts from juce::FontOptions and measures text with GlyphArrangement;
    JUCE 7 has neither, so everything else in the plug-in goes through these helpers. */
namespace cstl::ui::fontcompat
{
/** A font of the given family, style name and height (in pixels). */
inline juce::Font makeFont (const juce::String& family, const juce::String& style, float height)
{
   #if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (family, style, height));
   #else
    return juce::Font (family, style, height);
   #endif
}

/** The advance width of one line of text in the font, in pixels. */
inline float getStringWidth (const juce::Font& font, const juce::String& text)
{
   #if JUCE_MAJOR_VERSION >= 8
    return juce::GlyphArrangement::getStringWidth (font, text);
   #else
    return font.getStringWidthFloat (text);
   #endif
}

/** The family the font really renders with (a fallback family when the one asked for is
    not installed, or the real name behind a placeholder such as the default sans). */
inline juce::String getResolvedFamily (const juce::Font& font)
{
    if (auto typeface = font.getTypefacePtr())
        return typeface->getName();

    return font.getTypefaceName();
}
} // namespace cstl::ui::fontcompat
