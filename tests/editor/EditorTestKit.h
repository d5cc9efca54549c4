#pragma once

#include "engine/VeltraneProcessor.h"

/** A parameter's plain value as the processor holds it, read straight from its state (not
    through the editor's own reading, which the tests check). */
inline float raw (const VeltraneProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}
