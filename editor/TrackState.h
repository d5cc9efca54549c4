#pragma once

#include "engine/VeltraneProcessor.h"

/** What the editor's views read of an instance on the message thread: its parameters' plain
    values and the states they show. One place, so every view reads a value the same way. */
namespace trackState
{
/** A parameter's plain value; its default when the value is not finite, 0 for an unknown ID. */
float rawValue (const VeltraneProcessor& p, const char* parameterId);

/** As rawValue, from the parameter's value already looked up (looked up now when null). */
float rawValue (const VeltraneProcessor& p, const std::atomic<float>* value, const char* parameterId);

bool isBypassed (const VeltraneProcessor& p);
bool isMono (const VeltraneProcessor& p);
} // namespace trackState
