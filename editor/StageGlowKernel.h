#pragma once

#include <cstdint>

/** The inner loop of the stage's glow blend: one row of pixels, each taking the colour-table
    entry at its distance from the glow's centre and blended over with the software renderer's
    own arithmetic. On SSE2, and on AVX2 where the processor has it, in a translation unit of
    its own (StageGlowKernelWide.cpp) that shares no inline code with the rest of the plug-in.
    Plain types only, so that unit needs no framework header. */
struct GlowRow
{
    std::uint8_t* dest = nullptr;         // the pixel of column x0
    int pixelStride = 4;                  // 4: RGB and a byte left as it is, or ARGB; 3: packed RGB
    bool premultiplied = false;           // ARGB, as a window cleared to transparent: its alpha is blended too
    int lineStride = 0;                   // from this row to the next one to be blended
    int x0 = 0, x1 = 0;                   // the columns [x0, x1) to blend
    float cx = 0.0f;                      // the centre's column
    float k = 0.0f;                       // table steps per column
    float dy2 = 0.0f;                     // the row's squared distance, in table steps

    /** Four-byte entries of premultiplied ARGB in the renderer's byte order (B, G, R, A in
        memory). A pixel takes entry min (round (sqrt (((x - cx) k)^2 + dy2)), limit). */
    const void* table = nullptr;
    int limit = 0;

    /** False where no pixel of [x0, x1) reaches past limit, so the clamp can be left out. */
    bool mayPassLimit = true;
};

namespace glowKernel
{
    /** Blends the row with the fastest kernel this processor allows. */
    void blendRow (const GlowRow&) noexcept;

    /** True when the AVX2 kernel runs: the processor has AVX2 and FMA (the instructions that
        unit is built with), the build has the kernel, and it is allowed. */
    bool available() noexcept;

    /** For tests and benchmarks: false keeps the blend on SSE2. */
    void allow (bool allowed) noexcept;

    /** One pixel at a time, with the renderer's own blend: for processors without SSE2, and
        for glows so small that the wide kernels' squared distances could overflow. */
    void blendRowScalar (const GlowRow&) noexcept;

    /** The AVX2 kernel; only where available() says so. */
    void blendRowWide (const GlowRow&) noexcept;
} // namespace glowKernel
