#pragma once

#include <juce_core/juce_core.h>

/*  The presets folder and its files. A preset is one version of a track's parameters in an
    XML file with the extension ".cstlp" (root "VeltranePreset"); older presets are scrambled
    text. Saving and loading are VeltraneProcessor::savePresetFile and loadPresetFile.
    Everything here runs on the message thread.
*/

/** The folder presets live in, created (with its parents) on every call: the subfolder
    "Veltrane Presets" of "CSTL_TEST_DATA_DIR" when that variable is set and not empty, else
    "Castorel_Veltrane/Presets" in the user's Documents. */
juce::File getPresetsFolder();

/** The "*.cstlp" files directly inside the presets folder, by full path ignoring case. */
juce::Array<juce::File> getPresetFiles();

/** True for a preset name (the file name without ".cstlp") that every file system the
    plug-in runs on accepts, so a preset saved on one system opens on the others: not blank,
    no trailing dot or space, none of < > : " / \ | ? * or control characters, and no
    Windows device name (CON, PRN, AUX, NUL, COM or LPT and a digit), with or without an
    extension. */
bool isPortablePresetName (const juce::String& name);

/** True only for an old scrambled preset holding the older generation's neutral settings,
    which a new instance does not load as its default preset. */
bool isNeutralLegacyDefault (const juce::File& file);
