#pragma once

#include <juce_core/juce_core.h>

/** Draws the stage of the real editor, on a mix of a few dozen tracks that is playing, into
    "stage.png" (the window at 100 %) and "stage-200.png" (at 200 %) in the folder. False when
    one could not be written or came out with pixels nothing painted. Needs the GUI initialised. */
bool drawStagePictures (const juce::File& folder);
