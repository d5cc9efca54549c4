#include "ui/PresetField.h"

#include "ui/ControlPainting.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

namespace cstl::ui
{
namespace
{
    constexpr int arrowZoneWidth = 30;
    constexpr float arrowSize = 14.0f;

    // Strokes a chevron in the 14 x 14 square centred in its zone.
    void drawArrow (juce::Graphics& g, int icon, juce::Rectangle<float> zone)
    {
        const auto x = zone.getX() + (zone.getWidth() - arrowSize) / 2.0f;
        const auto y = zone.getY() + (zone.getHeight() - arrowSize) / 2.0f;
        const auto scale = arrowSize / 24.0f;

        auto path = makeIconPath (icon);
        path.applyTransform (juce::AffineTransform::scale (scale).translated (x, y));
        g.strokePath (path, juce::PathStrokeType (1.28f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
} // namespace

PresetField::PresetField()
{
    setTooltip ("Presets");
}

PresetField::Zone PresetField::getZoneAt (juce::Point<int> position) const
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto zw = juce::jmin (w, arrowZoneWidth);
    const auto inHeight = position.y >= 0 && position.y < h;

    if (inHeight && position.x >= 0 && position.x < zw)
        return left;

    if (inHeight && position.x >= w - zw && position.x < w)
        return right;

    return middle;
}

void PresetField::mouseMove (const juce::MouseEvent& e)
{
    const int zone = getZoneAt (e.getPosition());

    if (zone != hoverZone)
    {
        hoverZone = zone;
        repaint();
    }
}

void PresetField::mouseExit (const juce::MouseEvent&)
{
    hoverZone = none;
    repaint();
}

void PresetField::mouseDown (const juce::MouseEvent& e)
{
    // Any button counts: a right-click steps or opens like a left click.
    const auto zone = getZoneAt (e.getPosition());
    const auto& callback = zone == left ? onPrev : (zone == right ? onNext : onOpen);

    if (callback != nullptr)
        callback();
}

void PresetField::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto zw = juce::jmin (w, arrowZoneWidth);
    const auto mw = (float) juce::jmax (juce::jmax (w - 31, 0) - 31, 0);
    const auto mh = (float) juce::jmax (h - 6, 0);

    fillSurface (g, { 0.5f, 0.5f, (float) juce::jmax (w - 1, 0), (float) juce::jmax (h - 1, 0) }, 5.0f, controlSurface);

    if (hoverZone == middle)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0a));
        g.fillRoundedRectangle ({ 31.0f, 3.0f, mw, mh }, 4.0f);
    }

    g.setColour (colours::text);
    g.setFont (makeFont (13.5f));
    g.drawText (modified ? presetName + " *" : presetName,
                juce::Rectangle<float> (53.0f, 3.0f, juce::jmax (mw - 44.0f, 0.0f), mh),
                juce::Justification::centred, true);

    {
        const auto tipX = 31.0f + mw - 12.0f;
        const auto tipY = 3.0f + mh / 2.0f;

        juce::Path mark;
        mark.startNewSubPath (tipX - 3.5f, tipY - 1.5f);
        mark.lineTo (tipX, tipY + 2.0f);
        mark.lineTo (tipX + 3.5f, tipY - 1.5f);

        g.setColour (colours::textMid);
        g.strokePath (mark, juce::PathStrokeType (1.3f));
    }

    g.setColour (hoverZone == left ? colours::text : colours::textMid);
    drawArrow (g, icons::chevronLeft, { 0.0f, 0.0f, (float) zw, (float) h });

    g.setColour (hoverZone == right ? colours::text : colours::textMid);
    drawArrow (g, icons::chevronRight, { (float) (w - zw), 0.0f, (float) zw, (float) h });

    if (h > 13)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0d));

        for (auto x : { zw, w - zw })
            g.fillRect (juce::Rectangle<float> ((float) x, 6.5f, 1.0f, (float) h - 13.0f));
    }
}
} // namespace cstl::ui
