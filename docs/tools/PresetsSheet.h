#pragma once

#include <juce_core/juce_core.h>

/** Draws the preset field, the preset browser and both pages of the settings sheet into a
    PNG file; false when it could not be written. Needs the GUI initialised. */
bool drawPresetsAndSettings (const juce::File& output);
