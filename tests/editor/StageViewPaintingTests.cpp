// The stage's painting, checked on rendered images: the room and its grid, the axes, the
// circles, the labels, the lasso, the empty-stage text, the banner, and the prepared glow
// images against the gradient they stand for.

#include "StageTestFixture.h"
#include "WindowPixels.h"

#include "editor/StageGlowBlend.h"
#include "editor/StagePaintCache.h"
#include "ui/Theme.h"

using stage_test::StageFixture;
using stage_test::TrackSpec;
using veltrane::test::coloursNear;
using veltrane::test::over;
using veltrane::test::renderComponent;
using veltrane::test::Snapshot;
using veltrane::test::WindowPixels;

namespace
{
int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()), std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()));
}

bool nearColour (juce::Colour c, juce::Colour target, int tolerance)
{
    return channelDistance (c, target) <= tolerance;
}

juce::Rectangle<float> brightInk (const Snapshot& s, juce::Rectangle<float> within, float brightness = 0.45f)
{
    return s.boundsWhere ([brightness] (juce::Colour c) { return c.getPerceivedBrightness() > brightness; }, within);
}
} // namespace

//==============================================================================
TEST_F (StageFixture, AnEmptyStageSaysSoInCapitalsInTheMiddle)
{
    const auto shot = renderComponent (*view);
    const auto w = (float) viewWidth, h = (float) viewHeight;
    const auto ink = shot.boundsWhere ([] (juce::Colour c) { return nearColour (c, cstl::ui::colours::textMid, 40); },
                                       { 0.0f, h / 2.0f - 12.0f, w, 24.0f });

    const auto font = cstl::ui::makeFont (12.0f, true).withExtraKerningFactor (0.09f);
    const auto textWidth = cstl::ui::getTextWidth (font, "NO VELTRANE INSTANCE YET");

    ASSERT_FALSE (ink.isEmpty());
    EXPECT_NEAR (ink.getCentreX(), w / 2.0f, 3.0f);
    // The advance width also holds the spacing after the last letter.
    EXPECT_NEAR (ink.getWidth(), textWidth, 6.0f);
    EXPECT_TRUE (coloursNear (shot.brightestPixel (ink), cstl::ui::colours::textMid, 8));

    addTrack();
    tick();
    const auto withTrack = renderComponent (*view);
    EXPECT_TRUE (withTrack.boundsWhere ([] (juce::Colour c) { return nearColour (c, cstl::ui::colours::textMid, 6); },
                                        { 0.0f, h / 2.0f - 12.0f, 200.0f, 24.0f }).isEmpty());
}

TEST_F (StageFixture, GridOpacityAtItsEndsAndBeyond)
{
    // 1050 x 800 puts a back-wall vertical at x = 444.5, covering 80 % of pixel column 444.
    view->setSize (1050, 800);
    const juce::Point<float> onLine (444.0f, 230.0f);

    const auto renderAt = [this] (const juce::var& opacity)
    {
        ui->settings.setValue ("gridOpacity", opacity);
        view->repaint();
        return renderComponent (*view);
    };

    const auto none = renderAt (0.0);
    const auto base = none.pixel (onLine.x, onLine.y);

    const struct { juce::var opacity; float alpha; } table[] = {
        { 0.0, 0.0f }, { -1.0, 0.0f }, { 0.005, 0.0f }, { 0.3, 0.033f }, { 1.0, 0.11f }, { 5.0, 0.11f }, { 1.0e30, 0.11f },
    };

    for (const auto& row : table)
    {
        const auto shot = renderAt (row.opacity);
        const auto expected = over (base, juce::Colours::white.withAlpha (row.alpha * 0.8f));
        EXPECT_TRUE (coloursNear (shot.pixel (onLine.x, onLine.y), expected, 2)) << row.opacity.toString();

        if (row.alpha == 0.0f)
        {
            EXPECT_EQ (veltrane::test::countDifferentPixels (shot.image, none.image), 0) << row.opacity.toString();
        }
    }

    // Guides stay without a grid: the hard-left guide is lighter than the room beside it.
    const auto s = view->getStageBounds();
    EXPECT_GT (none.brightestPixel ({ s.getX() - 1.0f, s.getCentreY(), 3.0f, 1.0f }).getPerceivedBrightness(),
               none.pixel (s.getX() + 6.0f, s.getCentreY()).getPerceivedBrightness() + 0.08f);
}

TEST_F (StageFixture, AxisTicksInBothModes)
{
    ui->settings.setValue ("gridOpacity", 0.0);
    const auto s = view->getStageBounds();

    const struct { bool levelMode; std::vector<float> positions; } table[] = {
        { true, { 1.0f, 0.93f, 0.8f, levelToPosition (-12.0f), 0.1f, 0.0f } },
        { false, { 1.0f, frequencyToPosition (1000.0f), frequencyToPosition (200.0f), 0.0f } },
    };

    for (const auto& row : table)
    {
        ui->settings.setValue ("heightIsLevel", row.levelMode);
        const auto shot = renderComponent (*view);

        // Rows where the tick column is lighter than the gap between the guide and the ticks.
        std::vector<float> found;
        bool inTick = false;

        for (auto y = (int) s.getY() - 12; y < (int) s.getBottom() + 12; ++y)
        {
            const auto lit = shot.pixel (s.getRight() + 6.0f, (float) y).getPerceivedBrightness()
                             > shot.pixel (s.getRight() + 2.0f, (float) y).getPerceivedBrightness() + 0.03f;

            if (lit && ! inTick)
                found.push_back ((float) y);

            inTick = lit;
        }

        ASSERT_EQ (found.size(), row.positions.size()) << (row.levelMode ? "level" : "frequency");

        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_NEAR (found[i], std::floor (s.getBottom() - s.getHeight() * row.positions[i]), 1.0f) << i;
    }
}

TEST_F (StageFixture, ABypassedCircleIsWashedOutAndShowsItsBadge)
{
    auto& p = addTrack ({ "Keys", 0xff43a7f5 });
    tick();
    const auto v = visualOf (p);
    const auto badgeArea = view->getBadgeBounds (v);
    const auto nameWidth = StageView::getNameWidth ("Keys");
    const juce::Rectangle<float> nameArea (v.x - nameWidth / 2.0f - 2.0f, v.y - v.radius - 25.0f, nameWidth + 4.0f, 18.0f);

    const auto normal = renderComponent (*view);
    setPlain (p, "Bypass", 1.0f);
    tick();
    const auto bypassed = renderComponent (*view);

    const auto body = normal.pixel (v.x, v.y);
    const auto washed = bypassed.pixel (v.x, v.y);
    EXPECT_LT (washed.getSaturation(), body.getSaturation() * 0.35f);
    EXPECT_LT (washed.getBrightness(), body.getBrightness() * 0.75f);

    // The orange badge, absent while the track plays and is not hovered.
    const auto icon = bypassed.brightestPixel (badgeArea);
    EXPECT_GT ((int) icon.getRed(), 150);
    EXPECT_GT ((int) icon.getRed(), (int) icon.getBlue() + 80);
    EXPECT_LT (normal.brightestPixel (badgeArea).getPerceivedBrightness(), 0.2f);

    // The name dims from alpha 209 to 115.
    const auto normalName = normal.brightestPixel (nameArea).getPerceivedBrightness();
    const auto bypassedName = bypassed.brightestPixel (nameArea).getPerceivedBrightness();
    EXPECT_NEAR (bypassedName / normalName, 115.0f / 209.0f, 0.1f);
}

TEST_F (StageFixture, AMonoCircleHasNoBarAndNoHandles)
{
    auto& p = addTrack ({ "Mono", 0xff7ee2a8 });
    tick();
    const auto v = visualOf (p);
    const juce::Rectangle<float> handleArea (v.x + v.handleOffset - 6.0f, v.y - 6.0f, 12.0f, 12.0f);
    const juce::Rectangle<float> barArea (v.x + v.radius + 4.0f, v.y - 1.0f, 4.0f, 2.0f);

    const auto stereo = renderComponent (*view);
    p.channelState.store (VeltraneProcessor::monoSource);
    tick();
    const auto mono = renderComponent (*view);

    const auto green = juce::Colour (0xff7ee2a8);
    EXPECT_TRUE (nearColour (stereo.brightestPixel (handleArea), green, 40));
    EXPECT_FALSE (nearColour (mono.brightestPixel (handleArea), green, 40));
    EXPECT_TRUE (nearColour (stereo.brightestPixel (barArea), green, 40));
    EXPECT_FALSE (nearColour (mono.brightestPixel (barArea), green, 40));
}

TEST_F (StageFixture, ANewColourShowsAsSoonAsTheHubTellsOfItWithoutATick)
{
    // Colours are read on ticks and hub changes, not for every frame: the hub's word alone
    // must bring the new one to the next frame.
    auto& p = addTrack ({ "Colour", 0xff43a7f5 });
    ASSERT_TRUE (settle());

    p.setTrackColour (juce::Colour (0xfff04040), true);
    veltrane::test::pumpMessages (100);

    const auto v = visualOf (p);
    const auto body = renderComponent (*view).brightestPixel ({ v.x - 3.0f, v.y - 3.0f, 6.0f, 6.0f });
    EXPECT_GT ((int) body.getRed(), (int) body.getBlue() + 60) << body.toDisplayString (false);
}

TEST_F (StageFixture, ACircleThatStopsAsksForOneMoreFrameWhereItCameToRest)
{
    // While it moves it is drawn from images placed to a quarter of a pixel; the tick on
    // which it stops must repaint it where it really is.
    auto& p = addTrack ({ "Move", 0xff43a7f5, 0.2f });
    ASSERT_TRUE (settle());
    setPlain (p, "x_pos", 0.8f);

    bool wasMoving = false, stopped = false;

    for (int i = 0; i < 400 && ! stopped; ++i)
    {
        const auto changed = view->advanceAnimation();
        const auto moving = visualOf (p).moving;

        if (wasMoving && ! moving)
        {
            EXPECT_TRUE (changed);
            stopped = true;
        }

        wasMoving = moving;
    }

    EXPECT_TRUE (stopped);
    EXPECT_FALSE (view->advanceAnimation());
}

TEST_F (StageFixture, OverlappingLabelsGiveWayToTheFocusedAndTheHovered)
{
    const juce::String longName ("A longer track name"), shortName ("Short name");
    const auto lwLong = juce::jmin (StageView::getNameWidth (longName) + 6.0f, 160.0f);
    const auto lwShort = juce::jmin (StageView::getNameWidth (shortName) + 6.0f, 160.0f);
    const auto dx = lwLong / 2.0f + lwShort / 2.0f - 2.0f; // the boxes overlap by 2 px

    auto& back = addTrack ({ longName.toRawUTF8(), 0xffe0609a, 0.4f });
    auto& front = addTrack ({ shortName.toRawUTF8(), 0xff9b6cff, 0.4f + dx / view->getStageBounds().getWidth() });
    tick();

    const auto vb = visualOf (back);
    const juce::Rectangle<float> labels (0.0f, vb.y - vb.radius - 25.0f, (float) viewWidth, 18.0f);
    const auto longRight = vb.x + StageView::getNameWidth (longName) / 2.0f;
    const auto shortLeft = vb.x + dx - StageView::getNameWidth (shortName) / 2.0f;

    enum Shown { longOnly, shortOnly, both };

    const auto shown = [&]
    {
        view->repaint();
        // Left of the back circle only the long name reaches; right of the badge, only the short.
        const auto shot = renderComponent (*view);
        const auto hasLong = ! brightInk (shot, labels.withRight (vb.x - 10.0f)).isEmpty();
        const auto hasShort = ! brightInk (shot, labels.withLeft (juce::jmax (longRight + 28.0f, shortLeft))).isEmpty();
        return hasLong && hasShort ? both : (hasLong ? longOnly : shortOnly);
    };

    EXPECT_EQ (shown(), shortOnly) << "the front-most label wins";

    view->focused = &back;
    EXPECT_EQ (shown(), longOnly) << "the focused label is never hidden";

    view->focused = nullptr;
    view->mouseMove (mouseAt ({ vb.x - vb.radius, vb.y }));
    ASSERT_EQ (view->getHover().index, indexOf (back));
    EXPECT_EQ (shown(), longOnly) << "the hovered label comes next";

    view->focused = &front;
    EXPECT_EQ (shown(), both) << "hovered and focused both show";
}

TEST_F (StageFixture, ALassoOfZeroSizeDrawsNothing)
{
    const auto before = renderComponent (*view);
    const juce::Point<float> start (120.0f, 500.0f);

    view->mouseDown (mouseAt (start));
    ASSERT_TRUE (view->isLassoActive());
    view->mouseDrag (mouseAt (start.translated (0.0f, 60.0f), veltrane::test::leftButton(), 1, start));
    EXPECT_EQ (veltrane::test::countDifferentPixels (renderComponent (*view).image, before.image), 0);

    view->mouseDrag (mouseAt (start.translated (60.0f, 60.0f), veltrane::test::leftButton(), 1, start));
    const auto drawn = renderComponent (*view);
    const auto edge = drawn.pixel (start.x + 30.0f, start.y);
    EXPECT_GT (edge.getPerceivedBrightness(), before.pixel (start.x + 30.0f, start.y).getPerceivedBrightness() + 0.3f);
    view->mouseUp (mouseAt (start.translated (60.0f, 60.0f)));
}

TEST_F (StageFixture, TheBannerDarkensTheStageAndNamesItsStateTopLeft)
{
    const auto plainShot = renderComponent (*view);
    view->bannerVisible = true;
    const auto shot = renderComponent (*view);

    EXPECT_TRUE (coloursNear (shot.pixel (500.0f, 600.0f), over (plainShot.pixel (500.0f, 600.0f), juce::Colour (0x6b000000)), 2));

    const auto text = shot.boundsWhere ([] (juce::Colour c) { return c.getRed() > 90 && c.getRed() > c.getBlue() + 50; },
                                        { 0.0f, 0.0f, 300.0f, 34.0f });
    ASSERT_FALSE (text.isEmpty());
    EXPECT_NEAR (text.getX(), 16.0f, 2.0f);
    EXPECT_NEAR (text.getCentreY(), 17.0f, 3.0f);
    const auto font = cstl::ui::makeFont (11.0f, true).withExtraKerningFactor (0.09f);
    EXPECT_NEAR (text.getWidth(), cstl::ui::getTextWidth (font, "BYPASSED"), 4.0f);
}

//==============================================================================
namespace
{
// A clip the direct blend leaves to the framework: the renderer then clips with an edge table.
void clipToAPath (juce::Graphics& g, juce::Rectangle<int> area)
{
    juce::Path all;
    all.addRectangle (area.toFloat());
    g.reduceClipRegion (all);
}
} // namespace

TEST (StagePaintCache, PreparedGlowsMatchTheGradientTheyStandFor)
{
    const struct { float x, y, r, share, scale; } table[] = {
        { 100.0f, 90.0f, 11.5f, 0.0f, 1.0f }, { 100.37f, 90.81f, 11.5f, 0.1f, 1.0f },
        { 140.6f, 120.2f, 17.25f, 0.5f, 1.0f }, { 90.13f, 70.55f, 9.2f, 0.25f, 2.0f },
    };

    for (const auto& row : table)
    {
        const auto q = std::sqrt (juce::jlimit (0.0f, 1.0f, 2.0f * row.share));
        const auto gw = (q * 6.4f + 1.6f) * row.r, gh = (q * 4.6f + 1.6f) * row.r;
        const juce::Colour c (0xff43a7f5);
        StagePaintCache cache;

        const auto exact = veltrane::test::renderDrawing (300, 260, row.scale, [&] (juce::Graphics& g)
        {
            drawGlowGradient (g, { row.x, row.y }, row.r, gw, gh, c, 0.8f);
        }, cstl::ui::colours::backgroundDeep);

        // Clipped to a path, as no window's repaint is, so the glow comes from a prepared image.
        const auto prepared = veltrane::test::renderDrawing (300, 260, row.scale, [&] (juce::Graphics& g)
        {
            clipToAPath (g, { 0, 0, 300, 260 });
            cache.drawGlow (g, { row.x, row.y }, row.r, gw, gh, c, 0.8f);
        }, cstl::ui::colours::backgroundDeep);

        // The most lies in the thin ring where the smallest glow falls steeply, as far as the
        // renderer's own gradient table differs between glows a tenth of a pixel apart.
        EXPECT_EQ (veltrane::test::countDifferentPixels (exact.image, prepared.image, 24), 0) << row.share;
        const auto total = exact.image.getWidth() * exact.image.getHeight();
        EXPECT_LT (veltrane::test::countDifferentPixels (exact.image, prepared.image, 3), total / 100) << row.share;
        EXPECT_EQ (cache.getNumGlows(), 1);
    }
}

TEST (StagePaintCache, OneImagePerColourShapeAndPlace)
{
    StagePaintCache cache;
    juce::Image image (juce::Image::ARGB, 200, 200, true);
    juce::Graphics g (image);
    clipToAPath (g, image.getBounds());

    cache.drawGlow (g, { 50.0f, 50.0f }, 10.0f, 16.0f, 16.0f, juce::Colours::red, 0.5f);
    cache.drawGlow (g, { 50.0f, 50.0f }, 10.0f, 16.0f, 16.0f, juce::Colours::red, 0.9f);   // strength: the same image
    cache.drawGlow (g, { 80.0f, 50.0f }, 10.0f, 16.0f, 16.0f, juce::Colours::red, 0.9f);   // a whole pixel away: the same
    EXPECT_EQ (cache.getNumGlows(), 1);

    cache.drawGlow (g, { 80.5f, 50.0f }, 10.0f, 16.0f, 16.0f, juce::Colours::red, 0.9f);   // half a pixel
    cache.drawGlow (g, { 80.0f, 50.0f }, 10.0f, 20.0f, 16.0f, juce::Colours::red, 0.9f);   // wider
    cache.drawGlow (g, { 80.0f, 50.0f }, 10.0f, 16.0f, 16.0f, juce::Colours::blue, 0.9f);  // another colour
    EXPECT_EQ (cache.getNumGlows(), 4);

    // Nothing to draw, nothing kept; nonsense never reaches the renderer.
    cache.drawGlow (g, { 80.0f, 50.0f }, 10.0f, 0.0f, 16.0f, juce::Colours::red, 0.9f);
    cache.drawGlow (g, { std::nanf (""), 50.0f }, 10.0f, 16.0f, 16.0f, juce::Colours::red, 0.9f);
    cache.drawGlow (g, { 80.0f, 50.0f }, 10.0f, 16.0f, 16.0f, juce::Colours::red, 0.0f);
    EXPECT_EQ (cache.getNumGlows(), 4);
}

TEST (StagePaintCache, ImagesBeyondTheBudgetGiveWayToTheLeastRecentlyUsed)
{
    // Each circle at its own fraction of a pixel and size is an image of its own, far beyond the budget.
    StagePaintCache cache;
    juce::Image image (juce::Image::RGB, 300, 300, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    const auto draw = [] (juce::Graphics& cg, juce::Point<float> centre, float r)
    {
        cg.setColour (juce::Colours::orange);
        cg.fillEllipse (centre.x - r, centre.y - r, 2.0f * r, 2.0f * r);
    };
    const auto circleAt = [&] (int i)
    {
        return cache.drawCircle (g, { 100.0f + (float) (i % 1024) / 1024.0f, 100.0f }, 12.0f + 0.5f * (float) (i / 1024),
                                 juce::Colours::orange, StagePaintCache::Placement::still, draw);
    };

    constexpr int drawn = 6000;

    for (int i = 0; i < drawn; ++i)
        ASSERT_TRUE (circleAt (i));

    const auto kept = cache.getNumImages();
    EXPECT_GT (kept, 100);
    EXPECT_LT (kept, drawn);

    // The newest is still there; the oldest had to go and is made again.
    ASSERT_TRUE (circleAt (drawn - 1));
    EXPECT_EQ (cache.getNumImages(), kept);
    ASSERT_TRUE (circleAt (0));
    EXPECT_EQ (cache.getNumImages(), kept + 1);
}

//==============================================================================
namespace
{
// Random premultiplied pixels, with empty rows and columns at the edges as a glow has.
juce::Image makeSprite (juce::Random& random, int w, int h)
{
    juce::Image sprite (juce::Image::ARGB, w, h, true);
    juce::Image::BitmapData data (sprite, juce::Image::BitmapData::writeOnly);

    for (int y = 1; y < h - 1; ++y)
    {
        for (int x = 2 + y % 3; x < w - 1; ++x)
        {
            const auto a = (juce::uint8) random.nextInt (256);
            const auto channel = [&] { return (juce::uint8) random.nextInt (a + 1); };
            const auto r = channel(), gr = channel(), b = channel();
            *reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y)) = juce::PixelARGB (a, r, gr, b);
        }
    }

    return sprite;
}

// The picture as an X11 window shows its premultiplied image: the colour bytes as they
// stand, the alpha ignored. Compared unpremultiplied, a faint pixel a level apart in alpha
// would look like a wholly different colour.
juce::Image asShown (const juce::Image& image)
{
    if (! image.isARGB())
        return image;

    juce::Image shown (juce::Image::RGB, image.getWidth(), image.getHeight(), false, juce::SoftwareImageType());
    const juce::Image::BitmapData from (image, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (shown, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < from.height; ++y)
    {
        for (int x = 0; x < from.width; ++x)
        {
            const auto& p = *reinterpret_cast<const juce::PixelARGB*> (from.getPixelPointer (x, y));
            reinterpret_cast<juce::PixelRGB*> (to.getPixelPointer (x, y))->setARGB (255, p.getRed(), p.getGreen(), p.getBlue());
        }
    }

    return shown;
}

void fillWithNoise (juce::Random& random, juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt()).withAlpha (image.isRGB() ? 1.0f : random.nextFloat()));
}

// The same drawing onto a copy of the background, once as it comes and once through a clip
// the size of the whole image given as a path: the renderer then clips with an edge table,
// which the direct blend leaves to the framework.
std::pair<juce::Image, juce::Image> drawBothWays (const juce::Image& background, const std::function<void (juce::Graphics&)>& draw)
{
    auto direct = background.createCopy();
    auto framework = background.createCopy();

    {
        juce::Graphics g (direct);
        draw (g);
    }

    {
        juce::Graphics g (framework);
        juce::Path all;
        all.addRectangle (framework.getBounds().toFloat());
        g.reduceClipRegion (all);
        draw (g);
    }

    return { direct, framework };
}
} // namespace

TEST (StageGlowBlend, BlendsLikeTheRendererIntoOpaqueImages)
{
    juce::Random random (13);
    const auto sprite = makeSprite (random, 37, 23);
    const stage_blend::SpriteInk ink (sprite);
    ASSERT_EQ (ink.getNumRows(), 23);
    EXPECT_EQ (ink.getSpan (0, 256).begin, ink.getSpan (0, 256).end);
    EXPECT_EQ (ink.getSpan (5, 256).begin, 4);
    EXPECT_EQ (ink.getSpan (5, 256).end, 36);

    // Whole and partly outside the image, with an origin and a clip of two rectangles; the
    // opacities round the renderer's full-strength threshold.
    const struct { int x, y; } places[] = { { 5, 7 }, { -11, -4 }, { 40, 30 }, { 61, 3 } };
    const juce::uint8 alphas[] = { 1, 77, 200, 252, 253, 254, 255 };

    // Three bytes a pixel as a Win32 window has, four as an X11 window without shared memory,
    // and premultiplied ARGB, partly transparent, as an X11 window in shared memory.
    for (const auto format : { 0, 1, 2 })
    {
        const auto padded = format == 1;
        auto background = padded ? juce::Image (new WindowPixels (73, 41))
                                 : juce::Image (format == 0 ? juce::Image::RGB : juce::Image::ARGB, 73, 41, true, juce::SoftwareImageType());
        fillWithNoise (random, background);

        for (const auto& place : places)
        {
            for (const auto alpha : alphas)
            {
                const auto [direct, framework] = drawBothWays (background, [&] (juce::Graphics& g)
                {
                    g.setOrigin ({ 3, -2 });
                    juce::RectangleList<int> clip ({ 0, 0, 30, 40 });
                    clip.add ({ 34, 5, 40, 20 });
                    g.reduceClipRegion (clip);

                    if (! stage_blend::blendSprite (g, sprite, ink, { place.x, place.y }, alpha))
                    {
                        g.setOpacity ((float) alpha / 255.0f);
                        g.drawImageAt (sprite, place.x, place.y);
                    }
                });

                // Two steps at most, at the reference's clip edges, where the renderer scales
                // single pixels by the opacity a shade differently from whole runs (three where
                // the destination's own alpha scales too).
                ASSERT_EQ (veltrane::test::countDifferentPixels (asShown (direct), asShown (framework), format == 2 ? 3 : 2), 0)
                    << (format == 0 ? "packed " : padded ? "padded " : "ARGB ") << place.x << ", " << place.y << " at " << (int) alpha;

                if (padded)
                {
                    EXPECT_TRUE (dynamic_cast<const WindowPixels&> (*direct.getPixelData()).markersIntact());
                }

                if (&place == places && alpha > 2)
                {
                    EXPECT_GT (veltrane::test::countDifferentPixels (direct, background), 0);
                }
            }
        }
    }
}

TEST (StageGlowBlend, LeavesEveryOtherContextToTheFramework)
{
    juce::Random random (7);
    const auto sprite = makeSprite (random, 16, 12);
    const stage_blend::SpriteInk ink (sprite);

    juce::Image rgb (juce::Image::RGB, 40, 40, true, juce::SoftwareImageType());
    juce::Image argb (juce::Image::ARGB, 40, 40, true, juce::SoftwareImageType());
    juce::Image mask (juce::Image::SingleChannel, 40, 40, true, juce::SoftwareImageType());

    const struct { const char* what; juce::Image image; std::function<void (juce::Graphics&)> prepare; bool direct; } table[] = {
        { "a plain image", rgb, [] (juce::Graphics&) {}, true },
        { "a window's four-byte image", juce::Image (new WindowPixels (40, 40)), [] (juce::Graphics&) {}, true },
        { "a whole-pixel origin", rgb, [] (juce::Graphics& g) { g.setOrigin ({ 5, 6 }); }, true },
        { "a scaled editor", rgb, [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (1.5f)); }, false },
        { "a turned frame", rgb, [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::rotation (0.3f)); }, false },
        { "a fractional offset", rgb, [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::translation (0.5f, 0.0f)); }, false },
        { "a clip to a path", rgb, [] (juce::Graphics& g) { juce::Path p; p.addEllipse (0, 0, 30, 30); g.reduceClipRegion (p); }, false },
        { "a window's premultiplied image", argb, [] (juce::Graphics&) {}, true },
        { "a mask image", mask, [] (juce::Graphics&) {}, false },
    };

    for (const auto& row : table)
    {
        const auto before = row.image.createCopy();
        juce::Graphics g (row.image);
        row.prepare (g);
        EXPECT_EQ (stage_blend::blendSprite (g, sprite, ink, { 2, 3 }, 200), row.direct) << row.what;

        // In the image's own pixels a scale serves too; a turn, a path clip or another image does not.
        const auto scaled = row.direct || juce::String (row.what) == "a scaled editor" || juce::String (row.what) == "a fractional offset";
        EXPECT_EQ (stage_blend::getDeviceTransform (g).has_value(), scaled) << row.what;

        if (! row.direct)
        {
            EXPECT_EQ (veltrane::test::countDifferentPixels (row.image, before), 0) << row.what;
        }
    }
}

namespace
{
// A crowd in all shapes: mono and stereo, quiet and loud, narrow and wide, one bypassed.
void addCrowd (StageFixture& stage)
{
    const juce::uint32 colours[] = { 0xff43a7f5, 0xffe0609a, 0xff7ee2a8, 0xff9b6cff, 0xfff5b843 };

    for (int i = 0; i < 14; ++i)
    {
        auto& p = stage.addTrack ({ "Track", colours[i % 5], (float) ((i * 37) % 100) / 100.0f,
                              -30.0f + (float) ((i * 13) % 40), (float) ((i * 29) % 200) });
        p.hubEntry.levelDb.store (-40.0f + (float) (i % 7) * 6.0f);
        p.hubEntry.sideShare.store ((float) (i % 6) * 0.1f);

        if (i == 3)
            stage.setPlain (p, "Bypass", 1.0f);

        if (i == 5)
            p.channelState.store (VeltraneProcessor::monoSource);
    }
}
} // namespace

TEST_F (StageFixture, AFrameBlendedDirectlyIsTheFrameworksFrame)
{
    addCrowd (*this);

    ASSERT_TRUE (settle());

    for (const auto format : { juce::Image::RGB, juce::Image::ARGB })
    {
        const juce::Image background (format, viewWidth, viewHeight, true, juce::SoftwareImageType());
        // Opaque as a Win32 window, transparent as an X11 window cleared for a repaint; the
        // second, clipped to a path, is drawn wholly by the framework, without prepared images.
        int pass = 0;
        const auto [direct, framework] = drawBothWays (background, [this, &pass] (juce::Graphics& g)
        {
            view->usePaintCache = pass++ == 0;
            view->paintEntireComponent (g, false);
            view->usePaintCache = true;
        });

        // Circles, handles and bars come from prepared images placed to a 1024th of a pixel:
        // only their rims differ.
        EXPECT_EQ (veltrane::test::countDifferentPixels (asShown (direct), asShown (framework), 24), 0) << (format == juce::Image::RGB ? "RGB" : "ARGB");
        EXPECT_LT (veltrane::test::countDifferentPixels (asShown (direct), asShown (framework), 2), viewWidth * viewHeight / 200) << (format == juce::Image::RGB ? "RGB" : "ARGB");
    }
}

//==============================================================================
namespace
{
// The editor's transforms: the body scaled by 1.08 at 100 % and 2.16 at 200 %, the stage
// somewhere inside it at a fraction of a pixel, and a plain frame for comparison.
struct EditorTransform
{
    const char* what;
    juce::AffineTransform transform;
};

const EditorTransform editorTransforms[] = {
    { "unscaled", juce::AffineTransform::translation (3.0f, 5.0f) },
    { "100 %", juce::AffineTransform::translation (16.0f, 62.0f).scaled (1.07956f).translated (0.0f, 1.0f) },
    { "200 %", juce::AffineTransform::translation (16.0f, 62.0f).scaled (2.15913f).translated (1.0f, 0.0f) },
};

// What a window paints into: a Win32 window's opaque three-byte image, here filled grey, or
// an X11 window's premultiplied one, cleared to transparent before each repaint.
enum class WindowImage
{
    win32,
    x11
};

constexpr WindowImage windowImages[] = { WindowImage::win32, WindowImage::x11 };

const char* nameOf (WindowImage kind) { return kind == WindowImage::win32 ? "Win32" : "X11"; }

juce::Image windowBackground (juce::Rectangle<int> size, WindowImage kind)
{
    if (kind == WindowImage::x11)
        return juce::Image (juce::Image::ARGB, size.getWidth(), size.getHeight(), true, juce::SoftwareImageType());

    juce::Image image (juce::Image::RGB, size.getWidth(), size.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff30343a));
    return image;
}
} // namespace

TEST (StagePaintCache, GlowsBlendedThroughTheEditorsTransformMatchTheGradient)
{
    const struct { float x, y, r, share; } table[] = {
        { 100.0f, 90.0f, 11.5f, 0.0f }, { 100.37f, 90.81f, 11.5f, 0.1f }, { 140.6f, 120.2f, 17.25f, 0.5f }, { 90.13f, 70.55f, 9.2f, 0.25f },
    };

    for (const auto kind : windowImages)
    for (const auto& place : editorTransforms)
    {
        for (const auto& row : table)
        {
            const auto q = std::sqrt (juce::jlimit (0.0f, 1.0f, 2.0f * row.share));
            const auto gw = (q * 6.4f + 1.6f) * row.r, gh = (q * 4.6f + 1.6f) * row.r;
            const juce::Colour c (0xff43a7f5);
            StagePaintCache cache;

            const auto direct = windowBackground ({ 700, 600 }, kind);
            {
                juce::Graphics g (direct);
                g.addTransform (place.transform);
                cache.drawGlow (g, { row.x, row.y }, row.r, gw, gh, c, 0.8f);
            }

            const auto exact = windowBackground ({ 700, 600 }, kind);
            {
                juce::Graphics g (exact);
                g.addTransform (place.transform);
                drawGlowGradient (g, { row.x, row.y }, row.r, gw, gh, c, 0.8f);
            }

            // Straight into the frame, with no image prepared for it, and the gradient's own pixels
            // but for the ellipse's rim, where the framework's clip leaves a shade more.
            EXPECT_EQ (cache.getNumGlows(), 0) << place.what << " " << nameOf (kind);
            EXPECT_GT (veltrane::test::countDifferentPixels (direct, windowBackground ({ 700, 600 }, kind)), 1000) << place.what << " " << nameOf (kind);
            EXPECT_EQ (veltrane::test::countDifferentPixels (asShown (direct), asShown (exact), 2), 0) << place.what << " " << row.share << " " << nameOf (kind);
        }
    }
}

TEST_F (StageFixture, TheEditorsScaledFrameIsTheFrameworksFrame)
{
    // The crowd of the unscaled frame, with one focused and two selected.
    addCrowd (*this);

    view->setSize (902, 462); // the stage as the editor lays it out
    ASSERT_TRUE (settle());
    view->setSelection ({ processors[1].get(), processors[2].get() }, processors[1].get());

    for (const auto kind : windowImages)
    for (const auto& place : editorTransforms)
    {
        const auto device = view->getLocalBounds().toFloat().transformedBy (place.transform);
        const auto background = windowBackground (device.getSmallestIntegerContainer().expanded (2).withPosition (0, 0)
                                                      .withSize (device.getSmallestIntegerContainer().getRight() + 2,
                                                                 device.getSmallestIntegerContainer().getBottom() + 2), kind);
        const auto paintWith = [&] (bool cached)
        {
            auto image = background.createCopy();
            juce::Graphics g (image);
            g.addTransform (place.transform);
            g.reduceClipRegion (view->getLocalBounds());
            view->usePaintCache = cached;
            view->paintEntireComponent (g, false);
            view->usePaintCache = true;
            return image;
        };

        // The pixels wholly inside the stage: at its edges the framework's layers each cover
        // a part of a pixel again, where the prepared room covers it once.
        const auto inside = juce::Rectangle<int> ((int) std::ceil (device.getX()), (int) std::ceil (device.getY()),
                                                  (int) std::floor (device.getRight()) - (int) std::ceil (device.getX()),
                                                  (int) std::floor (device.getBottom()) - (int) std::ceil (device.getY()));
        const auto fast = asShown (paintWith (true)).getClippedImage (inside);
        const auto exact = asShown (paintWith (false)).getClippedImage (inside);

        // Circles, handles and bars come from prepared images placed to a 1024th of a pixel:
        // only their rims differ, and the glows not at all (JUCE 8's renderer puts one rim
        // pixel 25 levels off).
        EXPECT_EQ (veltrane::test::countDifferentPixels (fast, exact, 32), 0) << place.what << " " << nameOf (kind);
        EXPECT_LT (veltrane::test::countDifferentPixels (fast, exact, 2), inside.getWidth() * inside.getHeight() / 200) << place.what << " " << nameOf (kind);
    }
}
