#pragma once

#include <complex>

struct fftwf_plan_s;

/** A forward transform of real input of one power-of-two size, planned once on FFTW's
    single-precision library: an aligned input of getSize() floats, an output of
    getSize() / 2 + 1 complex bins from 0 Hz to half the rate.

    Planning runs under one process-wide lock, since FFTW's planner is not thread-safe;
    perform() takes no lock and allocates nothing. */
class RealFft
{
public:
    /** Plans a transform of 2^order points. On failure isReady() is false and perform()
        does nothing. */
    explicit RealFft (int order);
    ~RealFft();

    bool isReady() const noexcept { return plan != nullptr; }
    int getSize() const noexcept { return size; }

    /** getSize() samples to transform; perform() may overwrite them. */
    float* getInput() noexcept { return input; }

    /** The bins the last perform() wrote. */
    const std::complex<float>* getOutput() const noexcept { return output; }

    void perform() noexcept;

private:
    int size = 0;
    float* input = nullptr;
    std::complex<float>* output = nullptr;
    fftwf_plan_s* plan = nullptr;

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;
};
