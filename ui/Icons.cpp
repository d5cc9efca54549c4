/*
 * Builds line icons from a few shared shape helpers and strokes them at the requested size.
 * makeIconPath turns an icon number into a path in fixed design coordinates, with y growing
 * downwards; drawIcon then scales and centres that path and picks the stroke width. No path is
 * cached: each draw builds its own, so nothing is shared between calls.
 */
#include "ui/Icons.h"

namespace cstl::ui
{
namespace
{
    // Adds an open line through the points. The list must hold at least one point, because the
    // first is read unconditionally.
    void addPolyline (juce::Path& p, std::initializer_list<juce::Point<float>> points)
    {
        auto it = points.begin();
        p.startNewSubPath (*it);

        while (++it != points.end())
            p.lineTo (*it);
    }

    // x and y are the top left corner of the circle's bounding box, not its centre, and size is
    // the diameter.
    void addCircle (juce::Path& p, float x, float y, float size)
    {
        p.addEllipse (x, y, size, size);
    }

    void addPadlockBody (juce::Path& p)
    {
        p.addRoundedRectangle (5.0f, 11.0f, 14.0f, 9.5f, 2.0f);
    }

    void addThreeLines (juce::Path& p)
    {
        for (auto y : { 7.0f, 12.0f, 17.0f })
            addPolyline (p, { { 4.0f, y }, { 20.0f, y } });
    }

    // Traces the gear as one closed outline of 32 points, four per tooth, which gives eight teeth,
    // then adds a hub of radius 3 around the centre (12, 12).
    void addGear (juce::Path& p)
    {
        constexpr int teethPoints = 32;

        for (int i = 0; i < teethPoints; ++i)
        {
            // The half step keeps the gear symmetrical about the vertical: points 31 and 0 lie
            // 5.625 degrees either side of the top, both on the inner radius.
            const auto angle = ((float) i + 0.5f) * juce::MathConstants<float>::twoPi / (float) teethPoints;
            // Of each four points the middle two lie on the outer radius, so points 1 and 2 form a
            // tooth tip and points 3 and 4 the gap after it.
            const auto radius = (i % 4 == 1 || i % 4 == 2) ? 9.5f : 7.2f;
            // Angle 0 points up and grows clockwise, hence sine for x and a subtracted cosine for
            // y.
            const juce::Point<float> point (12.0f + std::sin (angle) * radius, 12.0f - std::cos (angle) * radius);

            if (i == 0)
                p.startNewSubPath (point);
            else
                p.lineTo (point);
        }

        p.closeSubPath();
        addCircle (p, 9.0f, 9.0f, 6.0f);
    }
} // namespace

juce::Path makeIconPath (int icon)
{
    juce::Path p;

    switch (icon)
    {
        case icons::copy:
            // The front sheet is a full outline. As strokes hide nothing beneath them, the back
            // sheet is drawn only where it shows, along its left and top edges.
            p.addRoundedRectangle (8.0f, 8.0f, 11.5f, 11.5f, 2.0f);
            p.startNewSubPath (5.0f, 15.5f);
            p.lineTo (5.0f, 6.5f);
            p.quadraticTo (5.0f, 4.5f, 7.0f, 4.5f);
            p.lineTo (15.5f, 4.5f);
            break;

        case icons::chevronLeft:
            addPolyline (p, { { 14.5f, 6.0f }, { 8.5f, 12.0f }, { 14.5f, 18.0f } });
            break;

        case icons::chevronRight:
            addPolyline (p, { { 9.5f, 6.0f }, { 15.5f, 12.0f }, { 9.5f, 18.0f } });
            break;

        case icons::power:
            // Angles are in radians clockwise from the top: the arc runs from about 35 to 325
            // degrees, leaving a 70-degree gap for the vertical bar.
            p.addCentredArc (12.0f, 13.0f, 7.5f, 7.5f, 0.0f, 0.6108652f, 5.6723199f, true);
            addPolyline (p, { { 12.0f, 3.5f }, { 12.0f, 11.0f } });
            break;

        case icons::gear:
            addGear (p);
            break;

        case icons::expand:
            addPolyline (p, { { 4.0f, 9.0f }, { 4.0f, 4.0f }, { 9.0f, 4.0f } });
            addPolyline (p, { { 15.0f, 4.0f }, { 20.0f, 4.0f }, { 20.0f, 9.0f } });
            addPolyline (p, { { 20.0f, 15.0f }, { 20.0f, 20.0f }, { 15.0f, 20.0f } });
            addPolyline (p, { { 9.0f, 20.0f }, { 4.0f, 20.0f }, { 4.0f, 15.0f } });
            break;

        case icons::collapse:
            addPolyline (p, { { 9.0f, 4.0f }, { 9.0f, 9.0f }, { 4.0f, 9.0f } });
            addPolyline (p, { { 15.0f, 4.0f }, { 15.0f, 9.0f }, { 20.0f, 9.0f } });
            addPolyline (p, { { 20.0f, 15.0f }, { 15.0f, 15.0f }, { 15.0f, 20.0f } });
            addPolyline (p, { { 4.0f, 15.0f }, { 9.0f, 15.0f }, { 9.0f, 20.0f } });
            break;

        case icons::key:
            // The circle spans x 3.5 to 10.5 with its centre at y 12.5, so the shaft starts
            // exactly on its right edge.
            addCircle (p, 3.5f, 9.0f, 7.0f);
            addPolyline (p, { { 10.5f, 12.5f }, { 20.5f, 12.5f }, { 20.5f, 16.0f } });
            addPolyline (p, { { 17.0f, 12.5f }, { 17.0f, 15.5f } });
            break;

        case icons::threeLines:
        case icons::instances:
            addThreeLines (p);
            break;

        case icons::undo:
            addPolyline (p, { { 9.0f, 5.0f }, { 4.5f, 9.5f }, { 9.0f, 14.0f } });
            // The shaft starts at the arrowhead's tip, so the two separate subpaths meet there.
            p.startNewSubPath (4.5f, 9.5f);
            p.lineTo (14.0f, 9.5f);
            p.cubicTo (21.0f, 9.5f, 21.0f, 19.0f, 14.0f, 19.0f);
            p.lineTo (9.0f, 19.0f);
            break;

        case icons::redo:
            // The undo icon mirrored about x = 12: each x becomes 24 - x, so the tip moves from
            // 4.5 to 19.5.
            addPolyline (p, { { 15.0f, 5.0f }, { 19.5f, 9.5f }, { 15.0f, 14.0f } });
            p.startNewSubPath (19.5f, 9.5f);
            p.lineTo (10.0f, 9.5f);
            p.cubicTo (3.0f, 9.5f, 3.0f, 19.0f, 10.0f, 19.0f);
            p.lineTo (15.0f, 19.0f);
            break;

        case icons::padlockClosed:
            addPadlockBody (p);
            p.startNewSubPath (8.0f, 11.0f);
            p.lineTo (8.0f, 8.0f);
            p.cubicTo (8.0f, 2.5f, 16.0f, 2.5f, 16.0f, 8.0f);
            // Both legs end at y 11, the top edge of the body.
            p.lineTo (16.0f, 11.0f);
            break;

        case icons::padlockOpen:
            addPadlockBody (p);
            p.startNewSubPath (8.0f, 11.0f);
            p.lineTo (8.0f, 8.0f);
            // The right leg stops at 6.5, short of the body's top at 11, which makes the shackle
            // look open.
            p.cubicTo (8.0f, 2.5f, 16.0f, 2.5f, 16.0f, 6.5f);
            break;

        case icons::cross:
            addPolyline (p, { { 6.0f, 6.0f }, { 18.0f, 18.0f } });
            addPolyline (p, { { 18.0f, 6.0f }, { 6.0f, 18.0f } });
            break;

        case icons::link:
            // Radius 3 is half the height, so both ends are fully round; the two links overlap
            // between x 11.5 and 12.5.
            p.addRoundedRectangle (2.5f, 9.0f, 10.0f, 6.0f, 3.0f);
            p.addRoundedRectangle (11.5f, 9.0f, 10.0f, 6.0f, 3.0f);
            break;

        case icons::plus:
            addPolyline (p, { { 12.0f, 5.0f }, { 12.0f, 19.0f } });
            addPolyline (p, { { 5.0f, 12.0f }, { 19.0f, 12.0f } });
            break;

        case icons::minus:
            addPolyline (p, { { 5.0f, 12.0f }, { 19.0f, 12.0f } });
            break;

        case icons::help:
            addCircle (p, 3.0f, 3.0f, 18.0f);
            p.startNewSubPath (9.5f, 9.5f);
            p.cubicTo (9.5f, 6.5f, 14.5f, 6.5f, 14.5f, 9.5f);
            p.cubicTo (14.5f, 11.5f, 12.0f, 11.5f, 12.0f, 14.0f);
            // A very short stroke that the round caps turn into the dot.
            addPolyline (p, { { 12.0f, 17.0f }, { 12.0f, 17.2f } });
            break;

        // Unknown numbers, icons::count included, leave the path empty, and drawIcon then draws
        // nothing.
        default:
            break;
    }

    return p;
}

void drawIcon (juce::Graphics& g, int icon, juce::Rectangle<float> area, float strokeScale)
{
    const auto path = makeIconPath (icon);

    if (path.isEmpty() || g.getClipBounds().isEmpty())
        return;

    // For a 48 x 36 area s is 1.5: the box becomes 36 x 36 and is shifted by (6, 0) from the
    // area's corner.
    const auto s = juce::jmin (area.getWidth(), area.getHeight()) / 24.0f;
    const auto transform = juce::AffineTransform::scale (s)
                               .translated (area.getCentreX() - 12.0f * s, area.getCentreY() - 12.0f * s);

    // The transform applies to the path, not to the stroke width, so the width is scaled by hand.
    // With strokeScale 1.6, s = 1.5 gives 2.4, while s = 0.5 is raised to 0.8 and gives 1.28,
    // keeping small icons legible.
    g.strokePath (path,
                  juce::PathStrokeType (juce::jmax (s, 0.8f) * strokeScale,
                                        juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                  transform);
}
} // namespace cstl::ui
