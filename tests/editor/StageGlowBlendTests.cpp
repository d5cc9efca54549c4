/*
 * Blends radial glows into images and compares the result byte for byte with a reference. The
 * first two tests make a colour table, fill two copies of one noise background, draw the glow
 * through stage_blend::blendGlow into one and through glowReference into the other, then look for
 * the first differing byte. The third skips the images and hands single premultiplied rows to the
 * row kernels, with the scalar kernel as the measure. The kernel choice made with
 * glowKernel::allow outlasts a loop, so each test ends by allowing the wide one again.
 */
#include <gtest/gtest.h>

#include "GlowBlendReference.h"
#include "WindowPixels.h"

#include "editor/StageGlowBlend.h"
#include "editor/StageGlowKernel.h"

#include <functional>
#include <vector>

namespace
{
using veltrane::test::WindowPixels;

// Owns its entries, and since a HeapBlock can't be copied, a table is moved out of its maker and
// referred to afterwards. The last valid index is size - 1.
struct GlowTable
{
    juce::HeapBlock<juce::PixelARGB> entries;
    int size = 0;
};

// The table the stage makes for a glow gw pixels wide: flat over the circle, then three falls
// to transparent black, which leaves a rim of zero entries the quieter the glow is.
GlowTable stageTable (float a, float gw, float circleShare = 0.15f)
{
    const auto c = juce::Colour (0xff43a7f5);
    juce::ColourGradient gradient (c.withAlpha (a), 0.0f, 0.0f, c.withAlpha (0.0f), gw, 0.0f, true);
    // The stops sit at shares of the radius. With the default circleShare of 0.15 the flat part
    // ends at 0.15, the next stops are 0.15 + 0.3 * 0.85 = 0.405 and 0.15 + 0.65 * 0.85 = 0.7025,
    // and the last fall ends at 1.
    gradient.addColour (circleShare, c.withAlpha (a));
    gradient.addColour (circleShare + 0.3f * (1.0f - circleShare), c.withAlpha (0.45f * a));
    gradient.addColour (circleShare + 0.65f * (1.0f - circleShare), c.withAlpha (0.12f * a));

    GlowTable table;
    // Allocates the entries and returns their number, which grows with gw at three a pixel: 270
    // for 90, but 60 for 20. Stretched over a radius of 130, those 60 make steps of about 2.2
    // pixels.
    table.size = gradient.createLookupTable ({}, table.entries);
    return table;
}

// Any bytes at all, with a share of zero entries among them and, where asked, a zero tail.
GlowTable randomTable (int size, int zeroTail, int seed)
{
    juce::Random random (seed);
    GlowTable table;
    table.size = size;
    table.entries.malloc ((size_t) size);

    for (int i = 0; i < size; ++i)
    {
        // Setting the lowest alpha bit keeps alpha at 1 or more, so an entry is wholly zero only
        // where the code below clears it. The colour bytes may exceed alpha, which a gradient's
        // premultiplied entries don't do.
        const auto argb = (juce::uint32) random.nextInt() | 0x01000000u;
        table.entries[i] = juce::PixelARGB ((juce::uint8) (argb >> 24), (juce::uint8) (argb >> 16), (juce::uint8) (argb >> 8), (juce::uint8) argb);

        // The tail covers the last zeroTail entries, 463 to 499 for a size of 500 and a tail of
        // 37; before it about one entry in nine is cleared. A tail as long as the table clears
        // everything.
        if (i >= size - zeroTail || random.nextInt (9) == 0)
            table.entries[i] = juce::PixelARGB (0, 0, 0, 0);
    }

    return table;
}

// The same seed and size give the same colours in both layouts, since only three bytes a pixel are
// drawn and written. A fourth byte keeps what WindowPixels put there.
juce::Image noiseImage (bool padded, int width, int height, int seed)
{
    // The packed image needs no clearing because the loop below writes each of its pixels.
    auto image = padded ? juce::Image (new WindowPixels (width, height)) : juce::Image (juce::Image::RGB, width, height, false, juce::SoftwareImageType());
    juce::Random random (seed);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                data.getPixelPointer (x, y)[c] = (juce::uint8) random.nextInt (256);

    return image;
}

// Copies row by row, leaving out the padding at the end of a line, whose content means nothing:
// three packed pixels are 9 bytes in a line of 12. A fourth byte within a pixel is kept and so
// compared too.
std::vector<juce::uint8> bytesOf (const juce::Image& image)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    std::vector<juce::uint8> bytes;

    for (int y = 0; y < data.height; ++y)
        bytes.insert (bytes.end(), data.getLinePointer (y), data.getLinePointer (y) + data.width * data.pixelStride);

    return bytes;
}

// The first byte where the two differ, as "x, y channel c: got for wanted", or nothing.
juce::String firstDifference (const juce::Image& image, const std::vector<juce::uint8>& got, const std::vector<juce::uint8>& wanted)
{
    // Turns a byte index back into a place. In an image 300 wide with four bytes a pixel, byte
    // 1210 is pixel 302, so x 2, y 1, channel 2. The loop runs over got alone, so wanted must be
    // at least as long.
    const auto pixelStride = juce::Image::BitmapData (image, juce::Image::BitmapData::readOnly).pixelStride;

    for (size_t i = 0; i < got.size(); ++i)
    {
        if (got[i] != wanted[i])
        {
            const auto pixel = (int) i / pixelStride;
            return juce::String (pixel % image.getWidth()) + ", " + juce::String (pixel / image.getWidth()) + " channel "
                 + juce::String ((int) i % pixelStride) + ": " + juce::String (got[i]) + " for " + juce::String (wanted[i]);
        }
    }

    return {};
}
} // namespace

TEST (StageGlowBlend, GlowsGiveTheBytesOfTheFirstKernel)
{
    const auto stage = stageTable (0.6f, 90.0f);
    const auto quiet = stageTable (0.04f, 120.0f);
    const auto loud = stageTable (0.95f, 60.0f, 0.3f);
    const auto coarse = stageTable (0.8f, 20.0f);
    const auto opaqueEnd = randomTable (300, 0, 1);
    const auto holes = randomTable (500, 37, 2);
    const auto twoEntries = randomTable (2, 0, 3);
    const auto nothing = randomTable (40, 40, 4);

    // Reaches from -1000 to 2000 both ways, past the edges of each image below, so the clip cuts
    // nothing and the image bounds alone limit the glow.
    const juce::RectangleList<int> whole ({ -1000, -1000, 3000, 3000 });
    juce::RectangleList<int> pieces ({ 10, 10, 100, 60 });
    pieces.add ({ 150, 20, 3, 150 });
    // Crosses the narrow column at x 150 to 152. RectangleList::add keeps its rectangles from
    // overlapping, so the shared pixels are blended once.
    pieces.add ({ 0, 150, 300, 2 });
    pieces.add ({ 201, 80, 1, 1 });

    const struct
    {
        const char* what;
        juce::Point<int> size;
        juce::Point<float> centre;
        float rx, ry;
        // References, so the cases can share tables, and a table can be recognised by its address
        // further down. The one clip written as a temporary lives as long as the array, because
        // brace initialisation binds it straight to the member.
        const GlowTable& table;
        const juce::RectangleList<int>& clip;
    } cases[] = {
        { "a stage glow at a fractional centre", { 300, 200 }, { 150.3f, 100.7f }, 90.6f, 70.2f, stage, whole },
        { "a quiet glow with a wide rim of nothing", { 300, 200 }, { 140.55f, 95.45f }, 120.0f, 90.0f, quiet, whole },
        { "a loud glow", { 300, 200 }, { 151.0f, 99.0f }, 60.0f, 55.5f, loud, whole },
        { "a centre on a whole pixel", { 300, 200 }, { 100.0f, 80.0f }, 64.0f, 48.0f, stage, whole },
        { "squeezed flat", { 300, 200 }, { 149.9f, 100.1f }, 140.0f, 6.3f, stage, whole },
        { "squeezed tall", { 300, 200 }, { 150.2f, 99.9f }, 5.7f, 95.0f, loud, whole },
        { "rows of a few pixels", { 300, 200 }, { 20.4f, 30.6f }, 3.3f, 2.7f, stage, whole },
        { "smaller than a pixel", { 300, 200 }, { 20.2f, 30.1f }, 0.4f, 0.6f, stage, whole },
        { "a millionth of a pixel on a corner pixel", { 300, 200 }, { 0.0f, 0.0f }, 1.0e-6f, 1.0e-6f, stage, whole },
        { "so small its distances would overflow", { 300, 200 }, { 0.0f, 0.0f }, 1.0e-9f, 1.0e-9f, stage, whole },
        { "table steps wider than a pixel", { 300, 200 }, { 150.3f, 100.7f }, 130.0f, 90.0f, coarse, whole },
        { "partly off at the top left", { 300, 200 }, { -20.5f, -10.25f }, 90.0f, 70.0f, stage, whole },
        { "partly off at the bottom right", { 300, 200 }, { 310.6f, 195.1f }, 90.0f, 70.0f, quiet, whole },
        { "the centre far outside", { 300, 200 }, { -150.0f, 100.0f }, 200.0f, 150.0f, stage, whole },
        { "clipped to pieces", { 300, 200 }, { 150.3f, 100.7f }, 150.6f, 100.2f, stage, pieces },
        { "nothing inside the clip", { 300, 200 }, { 150.3f, 100.7f }, 90.6f, 70.2f, stage, juce::RectangleList<int> ({ 400, 0, 10, 10 }) },
        { "an image narrower than four pixels", { 3, 60 }, { 1.2f, 25.5f }, 40.0f, 30.0f, stage, whole },
        { "an image five pixels wide", { 5, 60 }, { 2.7f, 25.5f }, 40.0f, 30.0f, loud, whole },
        { "a table without a clear rim", { 300, 200 }, { 150.3f, 100.7f }, 90.6f, 70.2f, opaqueEnd, whole },
        { "a table with holes and a clear tail", { 300, 200 }, { 150.3f, 100.7f }, 90.6f, 70.2f, holes, whole },
        { "a table of two entries", { 300, 200 }, { 150.3f, 100.7f }, 90.6f, 70.2f, twoEntries, whole },
        { "a table of nothing", { 300, 200 }, { 150.3f, 100.7f }, 90.6f, 70.2f, nothing, whole },
    };

    // SSE2, and AVX2 where this processor has it.
    for (const auto wide : { false, true })
    {
        // Must come before the blending, as it picks the kernel for what follows. Without AVX2 the
        // second round is skipped, after the SSE2 round has run in full.
        glowKernel::allow (wide);

        if (wide && ! glowKernel::available())
            continue;

        for (const auto padded : { true, false })
        {
            for (const auto& c : cases)
            {
                const auto what = juce::String (c.what) + (padded ? ", four bytes a pixel" : ", three bytes a pixel") + (wide ? ", AVX2" : ", SSE2");
                const auto background = noiseImage (padded, c.size.x, c.size.y, 5);
                auto expected = background.createCopy();
                auto image = background.createCopy();
                // The reference takes the clip as an argument, while the code under test has to
                // find it in the Graphics context.
                veltrane::test::glowReference::blendGlow (expected, c.clip, c.centre, c.rx, c.ry, c.table.entries, c.table.size);

                {
                    juce::Graphics g (image);
                    g.reduceClipRegion (c.clip);
                    // True is expected even where no pixel changes, as with an empty clip or a
                    // table of zeros.
                    EXPECT_TRUE (stage_blend::blendGlow (g, c.centre, c.rx, c.ry, c.table.entries, c.table.size)) << what;
                }

                const auto got = bytesOf (image);
                const auto want = bytesOf (expected);
                // Guards firstDifference, which reads both vectors up to the length of the first.
                ASSERT_EQ (got.size(), want.size()) << what;
                EXPECT_EQ (firstDifference (image, got, want), juce::String()) << what;

                if (padded)
                {
                    // Looks at the blended image alone: the comparison above would miss a marker
                    // changed in the same way in both images. The cast throws if the copy's pixel
                    // data isn't WindowPixels.
                    EXPECT_TRUE (dynamic_cast<const WindowPixels&> (*image.getPixelData()).markersIntact()) << what;
                }

                // The cases are worth their names: each visible glow changes pixels.
                if (&c.table != &nothing && juce::String (c.what) != "nothing inside the clip")
                {
                    // Two untouched images would also be equal, so a glow that missed the image
                    // would pass without this check.
                    EXPECT_NE (bytesOf (background), got) << what;
                }
            }
        }
    }

    glowKernel::allow (true);
}

// Each glow reads what the ones before it wrote, so a wrong byte carries on into later blends, and
// one comparison at the end covers all 24. The random sequence runs on through the rounds, giving
// each its own crowd.
TEST (StageGlowBlend, OverlappingStageGlowsGiveTheBytesOfTheFirstKernel)
{
    // A crowd as the stage at 200 % draws it, each glow over the ones before, into a window's
    // image and into packed pixels.
    juce::Random random (64);

    for (const auto wide : { false, true })
    {
        glowKernel::allow (wide);

        if (wide && ! glowKernel::available())
            continue;

        for (const auto padded : { true, false })
        {
            const auto background = noiseImage (padded, 640, 360, 6);
            auto expected = background.createCopy();
            auto image = background.createCopy();

            for (int i = 0; i < 24; ++i)
            {
                const auto r = 28.0f + 4.0f * random.nextFloat();
                const auto gw = (6.0f + 2.0f * random.nextFloat()) * r;
                const auto gh = (5.0f + random.nextFloat()) * r;
                // Centres range from -60 to 700 across and -40 to 400 down, so some may lie
                // outside the 640 by 360 image and their glows are cut at its edges.
                const juce::Point<float> centre (-60.0f + 760.0f * random.nextFloat(), -40.0f + 440.0f * random.nextFloat());
                const auto table = stageTable (0.04f + 0.91f * random.nextFloat(), gw, r / gw);

                veltrane::test::glowReference::blendGlow (expected, juce::RectangleList<int> (expected.getBounds()), centre, gw, gh, table.entries, table.size);
                juce::Graphics g (image);
                ASSERT_TRUE (stage_blend::blendGlow (g, centre, gw, gh, table.entries, table.size));
            }

            EXPECT_EQ (firstDifference (image, bytesOf (image), bytesOf (expected)), juce::String())
                << (padded ? "four" : "three") << " bytes a pixel, " << (wide ? "AVX2" : "SSE2");
        }
    }

    glowKernel::allow (true);
}

TEST (StageGlowBlend, PremultipliedRowsBlendTheirAlphaAsTheRendererDoes)
{
    // An X11 window's image is premultiplied ARGB, cleared to transparent before a repaint:
    // the wide kernels must give each row exactly what the renderer's PixelARGB::blend gives.
    const auto stage = stageTable (0.6f, 90.0f);
    const auto loud = stageTable (0.95f, 60.0f, 0.3f);
    juce::Random random (21);

    // The lengths lie below, on and just past multiples of four and eight, the pixels that fit an
    // SSE2 and an AVX2 register, so that leftover pixels are covered: 9 is 8 + 1, 83 is 80 + 3.
    // One centre lies left of its row.
    const struct { int length; float cx, k, dy2; const GlowTable& table; } rows[] = {
        { 1, 0.3f, 0.9f, 4.0f, stage }, { 3, 1.5f, 1.1f, 0.0f, stage }, { 4, 2.2f, 1.3f, 30.0f, loud },
        { 5, -3.0f, 0.7f, 100.0f, stage }, { 9, 4.4f, 1.0f, 0.25f, loud }, { 17, 8.6f, 2.1f, 9.0f, stage },
        { 40, 19.7f, 1.9f, 400.0f, loud }, { 83, 41.1f, 1.05f, 0.0f, stage },
    };

    for (const auto& r : rows)
    {
        // Translucent pixels, as glows and the room leave them, and a few cleared ones.
        std::vector<juce::PixelARGB> pixels ((size_t) r.length);

        for (auto& p : pixels)
        {
            const auto a = (juce::uint8) (random.nextInt (5) == 0 ? 0 : random.nextInt (256));
            // No channel may exceed alpha in a premultiplied pixel: an alpha of 100 allows 0 to
            // 100, and 0 leaves just 0, a cleared pixel.
            const auto channel = [&] { return (juce::uint8) random.nextInt (a + 1); };
            const auto red = channel(), green = channel(), blue = channel();
            p = juce::PixelARGB (a, red, green, blue);
        }

        const auto blendWith = [&] (const std::function<void (const GlowRow&)>& kernel)
        {
            // Each kernel starts from its own copy, so the runs can't affect one another and all
            // see the same background.
            auto blended = pixels;
            GlowRow row;
            row.dest = reinterpret_cast<std::uint8_t*> (blended.data());
            row.pixelStride = 4;
            row.premultiplied = true;
            row.x0 = 0;
            // One past the last pixel, so a length of 1 blends pixel 0 alone.
            row.x1 = r.length;
            row.cx = r.cx;
            row.k = r.k;
            row.dy2 = r.dy2;
            row.table = r.table.entries.get();
            row.limit = r.table.size - 1;
            kernel (row);
            std::vector<juce::uint32> argb;

            for (const auto& p : blended)
                argb.push_back (p.getNativeARGB());

            return argb;
        };

        const auto expected = blendWith (glowKernel::blendRowScalar);
        // A kernel that does nothing returns the starting pixels; differing from them shows that
        // the scalar kernel changed the row, so the comparisons below have something to prove.
        EXPECT_NE (expected, blendWith ([] (const GlowRow&) {})) << r.length;

        for (const auto wide : { false, true })
        {
            glowKernel::allow (wide);

            if (wide && ! glowKernel::available())
                continue;

            EXPECT_EQ (blendWith (glowKernel::blendRow), expected) << r.length << (wide ? " pixels, AVX2" : " pixels, SSE2");
        }
    }

    glowKernel::allow (true);
}
