#pragma once

#include <juce_core/juce_core.h>

/** Draws the full-screen stage with its floating controls card, on five tracks of one process,
    into a PNG file; false when it could not be written. Needs the GUI initialised. */
bool drawFullscreenPicture (const juce::File& output);
