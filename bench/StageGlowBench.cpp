// Cost of the stage's glow blend alone, as a 64-track frame at 200 % has it: 64 glows of a
// 30-pixel circle (6 to 8 radii wide, 5 to 6 high), each with the renderer's colour table as
// the stage makes it, blended into a 1948 x 998 image of four bytes a pixel (a window's)
// and clipped to it. The blend as it first shipped (tests/editor/GlowBlendReference.h) is
// the baseline, with a plain fill of the same number of pixels, all in the same run. Each
// reports nanoseconds per glow pixel and its ratio to the baseline.
//
// Goal: at most 1 / 2.5 of the baseline per pixel.

#include <benchmark/benchmark.h>

#include "editor/StageGlowBlend.h"
#include "editor/StageGlowKernel.h"
#include "GlowBlendReference.h"
#include "WindowPixels.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <vector>

namespace
{
    double nowNs()
    {
       #if JUCE_LINUX
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec * 1.0e9 + (double) t.tv_nsec;
       #else
        return std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now().time_since_epoch()).count();
       #endif
    }

    struct Glow
    {
        juce::Point<float> centre;
        float rx = 0.0f, ry = 0.0f;
        juce::HeapBlock<juce::PixelARGB> table;
        int numEntries = 0;
    };

    enum class Kernel
    {
        first,   // as first shipped
        sse2,    // today's, held to SSE2
        fastest  // today's, AVX2 where the processor has it
    };

    struct GlowFrame
    {
        static constexpr int width = 1948, height = 998, numGlows = 64;

        GlowFrame()
        {
            const juce::uint32 colours[] = { 0xff43a7f5, 0xffe0609a, 0xff7ee2a8, 0xff9b6cff, 0xfff5b843 };
            juce::Random random (64);

            for (int i = 0; i < numGlows; ++i)
            {
                auto& glow = glows.emplace_back();
                const auto r = 28.0f + 4.0f * random.nextFloat();
                const auto gw = (6.0f + 2.0f * random.nextFloat()) * r;
                const auto gh = (5.0f + random.nextFloat()) * r;
                // Circles spread over the stage, at fractional positions, a few near its edges.
                glow.centre = { (float) width * random.nextFloat(), (float) height * random.nextFloat() };
                glow.rx = gw;
                glow.ry = gh;

                // As the stage makes the table: flat over the circle, then three falls to nothing.
                const auto c = juce::Colour (colours[i % 5]);
                const auto a = 0.1f + 0.8f * random.nextFloat();
                const auto k = r / gw;
                juce::ColourGradient gradient (c.withAlpha (a), glow.centre.x, glow.centre.y, c.withAlpha (0.0f), glow.centre.x + gw, glow.centre.y, true);
                gradient.addColour (k, c.withAlpha (a));
                gradient.addColour (k + 0.3f * (1.0f - k), c.withAlpha (0.45f * a));
                gradient.addColour (k + 0.65f * (1.0f - k), c.withAlpha (0.12f * a));
                glow.numEntries = gradient.createLookupTable (juce::AffineTransform::scale (1.0f, gh / gw, glow.centre.x, glow.centre.y), glow.table);
                pixels += countPixels (glow);
            }

            window = juce::Image (new veltrane::test::WindowPixels (width, height));
        }

        // The pixels inside each glow's ellipse, within the image.
        static double countPixels (const Glow& glow)
        {
            double n = 0;

            for (int y = juce::jmax (0, (int) std::floor (glow.centre.y - glow.ry)); y < juce::jmin (height, (int) std::ceil (glow.centre.y + glow.ry) + 1); ++y)
            {
                const auto dy = ((float) y - glow.centre.y) * glow.rx / glow.ry;
                const auto halfSquared = glow.rx * glow.rx - dy * dy;

                if (halfSquared > 0.0f)
                {
                    const auto half = std::sqrt (halfSquared);
                    n += juce::jmax (0, juce::jmin (width, (int) std::floor (glow.centre.x + half) + 1) - juce::jmax (0, (int) std::ceil (glow.centre.x - half)));
                }
            }

            return n;
        }

        void blend (Kernel kernel)
        {
            if (kernel == Kernel::first)
            {
                const juce::RectangleList<int> clip (window.getBounds());

                for (auto& glow : glows)
                    veltrane::test::glowReference::blendGlow (window, clip, glow.centre, glow.rx, glow.ry, glow.table, glow.numEntries);
            }
            else
            {
                glowKernel::allow (kernel == Kernel::fastest);
                juce::Graphics g (window);

                for (auto& glow : glows)
                    stage_blend::blendGlow (g, glow.centre, glow.rx, glow.ry, glow.table, glow.numEntries);

                glowKernel::allow (true);
            }
        }

        // A plain fill of as many pixels as the glows cover, in rows of the image.
        void fill()
        {
            juce::Graphics g (window);
            g.setColour (juce::Colour (0xff0b0c0e));
            auto left = (int) pixels;

            for (int y = 0; left > 0; y = (y + 1) % height, left -= width)
                g.fillRect (0, y, juce::jmin (width, left), 1);
        }

        // The fastest of a few rounds, in nanoseconds per glow pixel.
        template <typename Fn>
        double nsPerPixel (Fn&& fn)
        {
            auto best = 1.0e30;

            for (int round = 0; round < 5; ++round)
            {
                const auto start = nowNs();
                fn();
                benchmark::ClobberMemory();
                best = juce::jmin (best, (nowNs() - start) / pixels);
            }

            return best;
        }

        std::vector<Glow> glows;
        juce::Image window;
        double pixels = 0;
    };

    void glowFrame (benchmark::State& state, Kernel kernel)
    {
        GlowFrame frame;
        const auto first = frame.nsPerPixel ([&] { frame.blend (Kernel::first); });
        const auto fill = frame.nsPerPixel ([&] { frame.fill(); });
        auto best = 1.0e30;

        for (auto _ : state)
        {
            const auto start = nowNs();
            frame.blend (kernel);
            benchmark::ClobberMemory();
            best = juce::jmin (best, (nowNs() - start) / frame.pixels);
        }

        state.counters["ns/px"] = best;
        state.counters["first ns/px"] = first;
        state.counters["fill ns/px"] = fill;
        state.counters["x first"] = best / first;
        state.counters["x fill"] = best / fill;
        state.SetLabel ((juce::String (frame.pixels / 1.0e6, 2) + " M glow px"
                         + (kernel == Kernel::fastest && ! glowKernel::available() ? ", no AVX2" : "")).toStdString());
    }
} // namespace

BENCHMARK_CAPTURE (glowFrame, first, Kernel::first)->Name ("glow/first")->Unit (benchmark::kMillisecond)->MinTime (0.5);
BENCHMARK_CAPTURE (glowFrame, sse2, Kernel::sse2)->Name ("glow/sse2")->Unit (benchmark::kMillisecond)->MinTime (0.5);
BENCHMARK_CAPTURE (glowFrame, fastest, Kernel::fastest)->Name ("glow/fastest")->Unit (benchmark::kMillisecond)->MinTime (0.5);
