/*
 * Owns the two FFTW buffers and the plan bound to them: the constructor allocates and plans,
 * perform() runs the plan in place on those buffers, and the destructor releases everything.
 */
#include "engine/RealFft.h"

#include <fftw3.h>

#include <mutex>

namespace
{
    std::mutex& plannerLock()
    {
        static std::mutex lock;
        return lock;
    }
}

RealFft::RealFft (int order)
    : size (1 << order)
{
    static_assert (sizeof (std::complex<float>) == sizeof (fftwf_complex), "the same layout as FFTW's bins");

    input = static_cast<float*> (fftwf_malloc (sizeof (float) * (size_t) size));
    // Real input gives mirrored bins, so only half are kept: order 10 means 1024 samples and 513
    // bins.
    output = static_cast<std::complex<float>*> (fftwf_malloc (sizeof (fftwf_complex) * (size_t) (size / 2 + 1)));

    if (input == nullptr || output == nullptr)
        return;

    // Estimated rather than measured: planning stays quick and the plan is the same on every run.
    const std::lock_guard<std::mutex> guard (plannerLock());
    plan = fftwf_plan_dft_r2c_1d (size, input, reinterpret_cast<fftwf_complex*> (output),
                                  FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
}

RealFft::~RealFft()
{
    if (plan != nullptr)
    {
        // Destroying a plan touches the planner's shared state too, so it takes the same lock.
        const std::lock_guard<std::mutex> guard (plannerLock());
        fftwf_destroy_plan (plan);
    }

    fftwf_free (output);
    fftwf_free (input);
}

void RealFft::perform() noexcept
{
    if (plan != nullptr)
        fftwf_execute (plan);
}
