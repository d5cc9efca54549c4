#include "engine/SinglePairKernel.h"

#include "engine/SimdLanes.h"

#include <atomic>
#include <cmath>

namespace
{
    /** Four lanes as two SSE2 pairs (or the plain fallback), with the arithmetic of the
        scalar code: a multiply-add rounds twice. */
    struct Lanes4
    {
        Double2 low, high;

        static Lanes4 broadcast (double x) noexcept { return { Double2::broadcast (x), Double2::broadcast (x) }; }
        static Lanes4 of (double a, double b, double c, double d) noexcept { return { Double2::of (a, b), Double2::of (c, d) }; }
        static Lanes4 load (const double* p) noexcept { return { Double2::of (p[0], p[1]), Double2::of (p[2], p[3]) }; }

        void store (double* p) const noexcept
        {
            p[0] = low.lane0();
            p[1] = low.lane1();
            p[2] = high.lane0();
            p[3] = high.lane1();
        }

        void toFloats (float* p) const noexcept
        {
            low.toFloats (p, p + 1);
            high.toFloats (p + 2, p + 3);
        }

        friend Lanes4 operator+ (Lanes4 a, Lanes4 b) noexcept { return { a.low + b.low, a.high + b.high }; }
        friend Lanes4 operator- (Lanes4 a, Lanes4 b) noexcept { return { a.low - b.low, a.high - b.high }; }
        friend Lanes4 operator* (Lanes4 a, Lanes4 b) noexcept { return { a.low * b.low, a.high * b.high }; }
        friend Lanes4 operator/ (Lanes4 a, Lanes4 b) noexcept { return { a.low / b.low, a.high / b.high }; }
        friend Lanes4 operator& (Lanes4 a, Lanes4 b) noexcept { return { bitAnd (a.low, b.low), bitAnd (a.high, b.high) }; }
        friend Lanes4 sqrt (Lanes4 a) noexcept { return { sqrt (a.low), sqrt (a.high) }; }
        friend Lanes4 min (Lanes4 a, Lanes4 b) noexcept { return { min (a.low, b.low), min (a.high, b.high) }; }
        friend Lanes4 max (Lanes4 a, Lanes4 b) noexcept { return { max (a.low, b.low), max (a.high, b.high) }; }

        friend Lanes4 mulAdd (Lanes4 a, Lanes4 b, Lanes4 c) noexcept { return a * b + c; }
        friend Lanes4 negMulAdd (Lanes4 a, Lanes4 b, Lanes4 c) noexcept { return c - a * b; }

        friend Lanes4 notLessThan (Lanes4 a, Lanes4 b) noexcept
        {
            return { notLessThan (a.low, b.low), notLessThan (a.high, b.high) };
        }

        friend Lanes4 lessThan (Lanes4 a, Lanes4 b) noexcept { return { lessThan (a.low, b.low), lessThan (a.high, b.high) }; }

        friend Lanes4 greaterThan (Lanes4 a, Lanes4 b) noexcept
        {
            return { greaterThan (a.low, b.low), greaterThan (a.high, b.high) };
        }

        friend Lanes4 select (Lanes4 mask, Lanes4 a, Lanes4 b) noexcept
        {
            return { select (mask.low, a.low, b.low), select (mask.high, a.high, b.high) };
        }

        friend Lanes4 shiftIn (Lanes4 y, double first) noexcept
        {
            return { lowLanes (Double2::broadcast (first), y.low), middleLanes (y.low, y.high) };
        }

        friend Lanes4 joinUnder (double a, Lanes4 b, Lanes4 y) noexcept
        {
            return { highLanes (Double2::broadcast (a), b.high), y.low };
        }

        friend double lane2 (Lanes4 y) noexcept { return y.high.lane0(); }
        friend double lane3 (Lanes4 y) noexcept { return y.high.lane1(); }
    };
} // namespace

#include "engine/SinglePairKernelBody.h"

namespace
{
    bool processorHasWideLanes() noexcept
    {
       #if VELTRANE_WIDE_LANES
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
       #else
        return false;
       #endif
    }

    const bool wideLanesPresent = processorHasWideLanes();
    std::atomic<bool> wideLanesAllowed { true };
} // namespace

void singlePairKernel::runSse2 (SinglePairStep& s) noexcept
{
    renderStep (s);
}

void singlePairKernel::run (SinglePairStep& s) noexcept
{
    if (wideLanesPresent && wideLanesAllowed.load (std::memory_order_relaxed))
        runWide (s);
    else
        runSse2 (s);
}

bool singlePairKernel::hasWideLanes() noexcept
{
    return wideLanesPresent;
}

void singlePairKernel::allowWideLanes (bool allowed) noexcept
{
    wideLanesAllowed.store (allowed, std::memory_order_relaxed);
}
