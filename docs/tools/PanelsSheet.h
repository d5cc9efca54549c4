#pragma once

#include <juce_core/juce_core.h>

/** Draws the instance list and the controls panel, with three tracks selected and one of
    them mono, into a PNG file; false when it could not be written. Needs the GUI initialised. */
bool drawListAndPanel (const juce::File& output);
