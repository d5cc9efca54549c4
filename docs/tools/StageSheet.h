#pragma once

#include <juce_core/juce_core.h>

/** Draws the stage with a handful of tracks, once with the level axis and once with the
    frequency axis, into a PNG file; false when it could not be written. Needs the GUI
    initialised. */
bool drawStageSheet (const juce::File& output);
