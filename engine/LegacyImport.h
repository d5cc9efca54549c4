#pragma once

#include <juce_data_structures/juce_data_structures.h>

/*  Reading what the older generation of the plug-in stored: its trees, whose keys and scales
    differ from today's parameters, and its presets, kept as scrambled base-64 text. Nothing
    writes these forms any more. The processor's own import (readLegacyStateBlob and
    applyLegacyState) is declared with VeltraneProcessor.
*/

/** The constants of the old preset scrambling: each byte is mixed with a repeating key, its
    position and the previous scrambled byte, the chain starting from startByte. */
namespace LegacyScrambling
{
    inline constexpr char key[] = "Qv7#Lm2pX9rTz4Wd8Kb";
    inline constexpr int keyLength = 19;
    inline constexpr juce::uint8 startByte = 0xa5;

    static_assert (sizeof (key) == keyLength + 1, "the key has 19 characters");
}

/** The old value of key: the "value" of the first "PARAM" child whose "id" is exactly key,
    else the tree's own property of that name, else defaultValue. Text is read as a number
    (text that is none, or is not finite, gives 0), and so are values that are no finite
    number. */
float readParamValue (const juce::ValueTree& oldTree, const juce::String& key, float defaultValue);

/** The text an old scrambled preset holds, or an empty string when the text is not the
    framework's base-64 form or does not unscramble to UTF-8 text. */
juce::String decodeScrambledPresetText (const juce::String& text);
