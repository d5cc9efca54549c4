#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/TrackEngine.h"

/** Test signals, level measurements and a driver that runs a TrackEngine the way the
    audio callback does (chunks, the settled-bypass skip, the dry copy, the meters). */
namespace engine_test
{
    constexpr double rate = 48000.0;

    inline juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, juce::int64 seed, float amplitude = 0.5f)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> buffer (numChannels, numSamples);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

        return buffer;
    }

    inline std::vector<float> makeSine (double frequency, int numSamples, double amplitude = 0.5, double sampleRate = rate)
    {
        std::vector<float> x ((size_t) numSamples);
        for (int i = 0; i < numSamples; ++i)
            x[(size_t) i] = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
        return x;
    }

    inline double rms (const float* x, int numSamples)
    {
        auto sum = 0.0;
        for (int i = 0; i < numSamples; ++i)
            sum += (double) x[i] * x[i];
        return std::sqrt (sum / std::max (1, numSamples));
    }

    inline double ratioDb (double a, double b) { return 20.0 * std::log10 (a / b); }

    /** The larger of a running worst error and a new difference; NaN counts as the worst. */
    inline double worse (double worst, double difference)
    {
        return std::isnan (difference) ? std::numeric_limits<double>::infinity()
                                       : std::max (worst, std::abs (difference));
    }

    inline bool allFinite (const juce::AudioBuffer<float>& buffer, int start, int numSamples)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = start; i < start + numSamples; ++i)
                if (! std::isfinite (buffer.getSample (c, i)))
                    return false;
        return true;
    }

    /** A prepared engine (TrackEngine, or the reference model), driven like the audio
        callback drives it. */
    template <typename Engine>
    struct BasicDriver
    {
        BasicDriver (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out, int maxBlock = 512, double sampleRate = rate)
            : maxBlockSize (maxBlock)
        {
            engine.prepare (sampleRate, maxBlock, in, out);
        }

        /** Processes samples [start, start + numSamples) of the buffer in place as one host
            block with one parameter snapshot, in chunks of chunkSize (at most the prepared size). */
        void process (juce::AudioBuffer<float>& buffer, int start, int numSamples,
                      const typename Engine::BlockParams& params, int chunkSize = 0)
        {
            const auto chunkLength = chunkSize > 0 ? std::min (chunkSize, maxBlockSize) : maxBlockSize;
            const auto numChannels = buffer.getNumChannels();

            for (int pos = start; pos < start + numSamples; pos += chunkLength)
            {
                const auto len = std::min (start + numSamples - pos, chunkLength);
                juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), numChannels, pos, len);

                engine.processChunk (chunk, params, len);
            }
        }

        /** The whole buffer as consecutive host blocks of blockSize samples. */
        void processAll (juce::AudioBuffer<float>& buffer, const typename Engine::BlockParams& params, int blockSize = 512)
        {
            for (int pos = 0; pos < buffer.getNumSamples(); pos += blockSize)
                process (buffer, pos, std::min (blockSize, buffer.getNumSamples() - pos), params);
        }

        Engine engine;
        int maxBlockSize;
    };

    using Driver = BasicDriver<TrackEngine>;

    /** Parameters with the gain match off, so that levels read directly. */
    inline TrackEngine::BlockParams plainParams()
    {
        TrackEngine::BlockParams p;
        p.gainMatch = false;
        return p;
    }
    /** Runs the body with the stereo pair on the engine's SSE2 code, then on its AVX2
        kernel where the processor has one, named "SSE2" or "AVX2"; leaves the kernel allowed. */
    template <typename Body>
    void forEachPairKernel (Body&& body)
    {
        for (const auto wide : { false, true })
        {
            if (wide && ! singlePairKernel::processorHasIt())
                continue;

            singlePairKernel::allow (wide);
            body (wide ? "AVX2" : "SSE2");
        }

        singlePairKernel::allow (true);
    }
} // namespace engine_test
