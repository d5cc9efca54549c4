// The side filter's frequency and Q glide once a step, and the redesign when the on state,
// slope, frequency or Q changed; switching on or off, or a new slope, crossfades from the
// old design, which the SSE2 kernels (TrackEnginePairKernels.cpp) run beside the new one.
// The designs themselves are in SidesFilter.cpp.

#include "engine/TrackEngine.h"

#include <algorithm>
#include <cmath>

void TrackEngine::glideSidesFilter (const BlockParams& params) noexcept
{
    const auto f = std::clamp (params.hpfFreq, 20.0f, 2000.0f);

    // An exponential glide in log frequency; a filter that is switching on starts at the
    // target, and one that is there stays. In log2 of the frequency, kept beside it: one
    // exp2 a step rather than a power, and the target's log only when the target changes.
    if (glideLogOf != glideFreq)
    {
        glideLog = std::log2 ((double) glideFreq);
        glideLogOf = glideFreq;
    }

    if (! appliedOn)
        glideFreq = f;
    else if (glideFreq != f)
    {
        if (glideTargetLogOf != f)
        {
            glideTargetLog = std::log2 ((double) f);
            glideTargetLogOf = f;
        }

        glideLog += (glideTargetLog - glideLog) * 0.05;
        glideFreq = (float) std::exp2 (glideLog);
        glideLogOf = glideFreq;
    }

    if (std::abs (f - glideFreq) < 0.01f)
        glideFreq = f;

    glideQ += (params.q - glideQ) * 0.03f;
    if (std::abs (params.q - glideQ) < 1.0e-4f)
        glideQ = params.q;
}

//==============================================================================
void TrackEngine::updateSidesFilter (const BlockParams& params, bool force) noexcept
{
    const auto on = params.hpfFreq > 20.5f;
    const auto slope = std::clamp (params.slopeIndex, 0, 5);
    auto crossfade = false;

    if (! force)
    {
        if (on == appliedOn && slope == appliedSlope
            && std::abs (glideFreq - appliedFreq) < 0.01f && std::abs (glideQ - appliedQ) < 1.0e-4f)
            return;

        crossfade = on != appliedOn || (on && slope != appliedSlope);
    }

    // Every pair runs the same design, so it is worked out once.
    designSidesHighPass (sidesDesign, sampleRate, glideFreq, slope, glideQ, on);

    for (int k = 0; k < numGroups; ++k)
    {
        auto& g = groups[k];

        // The old design keeps running from its own state while the new one starts clean.
        if (crossfade)
        {
            returnPairStates();
            g.fadingSidesFilter = g.sidesFilter;
            g.sidesFilter.reset();
        }

        g.sidesFilter.setDesign (sidesDesign);
    }

    if (crossfade)
        crossfadeLength = crossfadeRemaining = std::max (1, (int) (sampleRate * 0.04));
    else if (force)
        crossfadeRemaining = 0;

    appliedOn = on;
    appliedSlope = slope;
    appliedFreq = glideFreq;
    appliedQ = glideQ;
    ++designsApplied;
}
