#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

#include "engine/HubEntry.h"

/** The hub's analysis as it was first built, kept as the model the fast one must match:
    the framework's frequency-only transform over the whole spectrum, a log2 per bin, the
    bands found bin by bin. Writes the entry's shares and centroid as the hub's does. */
namespace engine_test
{
    class ReferenceAnalyser
    {
    public:
        ReferenceAnalyser();

        void analyse (HubEntry&) noexcept;

    private:
        juce::dsp::FFT fft;
        juce::dsp::WindowingFunction<float> window;
        std::vector<float> work;
        std::vector<double> log2Table;
        float tableRate = 0.0f;
    };
}
