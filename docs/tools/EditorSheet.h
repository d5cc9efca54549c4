#pragma once

#include <juce_core/juce_core.h>

/** Draws the editor, with several tracks, into PNG files in the folder: "editor-level.png"
    and "editor-frequency.png" (the stage's two vertical axes) and "editor-settings.png" (the
    settings sheet open). False when one could not be written. Needs the GUI initialised. */
bool drawEditorPictures (const juce::File& folder);
