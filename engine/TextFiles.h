#pragma once

#include <juce_core/juce_core.h>

/*  Whole-file text access for files that other instances and processes may be reading or
    replacing at the same moment (presets, the shared settings file). Both helpers retry
    briefly instead of failing on the first error, and report the outcome only through their
    result. Neither creates missing folders.
*/

/** Reads the whole file as text (UTF-8, or UTF-16 when it starts with a byte-order mark) into
    out. Returns true only when the text is not blank; a missing file, an empty path or a folder
    fails at once, anything else is tried 4 times, 15 ms apart. */
bool readTextFileWithRetry (const juce::File& file, juce::String& out);

/** Replaces the target with the text (UTF-8, no byte-order mark) through a temporary file in
    the same folder that is renamed over it, falling back to overwriting the target in place.
    Every write is read back and compared; up to 6 attempts, 25 ms apart. */
bool writeTextFileAtomically (const juce::File& target, const juce::String& text);

/** Overwrites the file with the text, creating it when missing, and flushes it to disk.
    Returns true when the stream reports no error. */
bool writeTextToFile (const juce::File& file, const juce::String& text);
