/*
 * Reads a parameter's plain value from its atomic, falling back to 0 or the default, and derives
 * the bypass and mono flags the views show.
 */
#include "editor/TrackState.h"

#include <cmath>

namespace trackState
{
float rawValue (const VeltraneProcessor& p, const char* parameterId)
{
    return rawValue (p, nullptr, parameterId);
}

float rawValue (const VeltraneProcessor& p, const std::atomic<float>* value, const char* parameterId)
{
    if (value == nullptr)
        value = p.apvts.getRawParameterValue (parameterId);

    if (value == nullptr)
        return 0.0f;

    const auto v = value->load (std::memory_order_relaxed);

    if (std::isfinite (v))
        return v;

    // A host can hand over a non-finite value; circles and drags must never see one.
    const auto* parameter = p.apvts.getParameter (parameterId);
    // getDefaultValue() is normalised, 0 to 1, while callers expect the plain range.
    return parameter->convertFrom0to1 (parameter->getDefaultValue());
}

bool isBypassed (const VeltraneProcessor& p)
{
    return rawValue (p, "Bypass") > 0.5f;
}

bool isMono (const VeltraneProcessor& p)
{
    // Every state other than stereo counts as mono.
    return p.channelState.load() != VeltraneProcessor::stereo;
}
} // namespace trackState
