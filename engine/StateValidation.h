#pragma once

#include <juce_data_structures/juce_data_structures.h>

/*  Checks for bytes and text that come from outside (host projects, preset files) before
    the framework's readers see them. Those readers trust the counts they find: a child count
    or a byte count in a damaged stream makes them allocate whatever it says. Here every count
    is held against the data that is really there, and anything the framework would not have
    written itself is refused.
*/
namespace StateValidation
{
    /** The length in bytes of the tree stream (the form juce::ValueTree::writeToStream writes)
        at the start of the data, when it is well formed and lies wholly within size bytes;
        0 when it is not. Trailing bytes after the tree are not looked at. */
    size_t measureTreeStream (const void* data, size_t size);

    /** Reads the tree stream at the start of the data once measureTreeStream accepts it;
        an invalid tree otherwise. bytesUsed, when given, receives the stream's length
        (0 on refusal). */
    juce::ValueTree readTreeStream (const void* data, size_t size, size_t* bytesUsed = nullptr);

    /** Decodes the framework's own base-64 form ("<byte count>.<data>", as written by
        juce::MemoryBlock::toBase64Encoding). Refuses, leaving out untouched, text whose count
        is not a positive decimal number that matches the length of its data, or whose data
        holds characters outside the alphabet. */
    bool decodeBase64Block (const juce::String& text, juce::MemoryBlock& out);
}
