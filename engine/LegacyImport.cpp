/*
 * Brings the older generation's stored values into today's parameters. readLegacyStateBlob splits
 * a block into two trees and passes each to applyLegacyState, which looks values up with
 * readParamValue, rescales them and sets the live parameters. The second tree therefore passes
 * through the live parameters for a moment before the first one's values are put back.
 * decodeScrambledPresetText stands apart and only turns scrambled preset text into plain text.
 */
#include "engine/LegacyImport.h"

#include "engine/ParameterText.h"
#include "engine/StateValidation.h"
#include "engine/VeltraneProcessor.h"

#include <limits>

namespace
{
float toOldNumber (const juce::var& value)
{
    const auto number = value.isString() ? ParameterText::readNumber (value.toString())
                                         : static_cast<double> (value);

    if (! std::isfinite (number))
        return 0.0f;

    // Out of float range the narrowing itself would be undefined.
    constexpr auto largest = (double) std::numeric_limits<float>::max();
    return (float) juce::jlimit (-largest, largest, number);
}

// The old filter counted as off at or below this frequency.
constexpr float oldFilterOffHz = 21.0f;
} // namespace

float readParamValue (const juce::ValueTree& oldTree, const juce::String& key, float defaultValue)
{
    // The first matching child decides, even when it has no "value": that reads as 0, not as
    // defaultValue.
    for (const auto& child : oldTree)
        if (child.hasType ("PARAM") && child.getProperty ("id").toString() == key)
            return toOldNumber (child.getProperty ("value"));

    // An empty key is not a valid property name, so it goes straight to the default.
    if (key.isNotEmpty() && oldTree.hasProperty (key))
        return toOldNumber (oldTree.getProperty (key));

    return defaultValue;
}

juce::String decodeScrambledPresetText (const juce::String& text)
{
    juce::MemoryBlock bytes;

    if (! StateValidation::decodeBase64Block (text.trim(), bytes) || bytes.isEmpty())
        return {};

    auto* data = static_cast<juce::uint8*> (bytes.getData());
    auto previous = LegacyScrambling::startByte;

    for (size_t j = 0; j < bytes.getSize(); ++j)
    {
        const auto scrambled = data[j];
        // Undoes the mixing by XOR with the same four bytes. The key repeats, so byte 19 uses its
        // first character again, and the position wraps at 256.
        data[j] = (juce::uint8) ((juce::uint8) LegacyScrambling::key[j % LegacyScrambling::keyLength]
                                 ^ scrambled ^ (juce::uint8) (j & 0xff) ^ previous);
        // The chain runs on the scrambled byte, which the line above has overwritten in the
        // buffer, hence the copy taken first.
        previous = scrambled;
    }

    const auto* utf8 = static_cast<const char*> (bytes.getData());
    const auto length = (int) bytes.getSize();

    // A wrong key gives bytes that are no text at all.
    if (! juce::CharPointer_UTF8::isValidString (utf8, length))
        return {};

    return juce::String::fromUTF8 (utf8, length).trimEnd();
}

//==============================================================================
void VeltraneProcessor::applyLegacyState (const juce::ValueTree& oldTree, bool full)
{
    const auto filterFreq = readParamValue (oldTree, "Ftfreq", 20.0f);
    const auto filterOff = filterFreq <= oldFilterOffHz;
    const auto matchBypassed = readParamValue (oldTree, "BypassGainCompensation", 0.0f) >= 0.5f;

    setParameterValue ("x_pos", readParamValue (oldTree, "x_pos", 0.5f));
    // The old width is divided by 1.5: 150 becomes a spread of 100, a missing width (100) about
    // 66.7, and anything from 300 up stays at 200.
    setParameterValue ("spread", juce::jlimit (0.0f, 200.0f, readParamValue (oldTree, "width", 100.0f) / 1.5f));
    setParameterValue ("sidesHpfFreq", filterOff ? 20.0f : juce::jmin (filterFreq, 1000.0f));
    // An index into the slope choices: 1 is "12 dB/oct".
    setParameterValue ("sidesHpfSlope", 1.0f);
    // Maps the old 0 to 1 onto 0.1 to 2.0, the range of today's Q; the default 0.01 becomes 0.119.
    setParameterValue ("sidesHpfQ", filterOff ? 0.707f
                                              : juce::jlimit (0.0f, 1.0f, readParamValue (oldTree, "FtQ", 0.01f)) * 1.9f + 0.1f);
    setParameterValue ("gainMatch", matchBypassed ? 0.0f : 1.0f);
    // Goes with the line above: an old state with matching active gets gain match on and -3 dB, a
    // bypassed one gets it off and 0 dB.
    setParameterValue ("trackGain", matchBypassed ? 0.0f : -3.0f);

    // Tree B stops here, so the bypass, name, colour and preset name stay those of tree A.
    if (! full)
        return;

    setParameterValue ("Bypass", readParamValue (oldTree, "Bypass", 0.0f));

    if (const auto name = oldTree.getProperty ("ID").toString(); name.isNotEmpty())
        setTrackName (name, false);

    if (const auto colour = oldTree.getProperty ("colour").toString(); colour.isNotEmpty())
        setTrackColour (juce::Colour (colour.getHexValue32()), false);

    if (const auto preset = oldTree.getProperty ("presetName").toString(); preset.isNotEmpty())
        setPresetName (preset);
}

bool VeltraneProcessor::readLegacyStateBlob (const void* data, int sizeInBytes)
{
    // A leading byte, tree A (on show), a little-endian A/B flag, tree B (the other version).
    if (data == nullptr || sizeInBytes < 2)
        return false;

    const auto* bytes = static_cast<const juce::uint8*> (data);
    const auto size = (size_t) sizeInBytes;
    size_t position = 1, used = 0;

    const auto treeA = StateValidation::readTreeStream (bytes + position, size - position, &used);

    // Nothing has been changed yet, so a false return leaves the processor as it was.
    if (! treeA.isValid())
        return false;

    position += used;
    int flag = 0;

    if (size - position >= 4)
    {
        flag = (int) juce::ByteOrder::littleEndianInt (bytes + position);
        position += 4;
    }
    else
    {
        // Too few bytes for a flag: the flag stays 0, and the read of tree B below gets zero
        // bytes.
        position = size;
    }

    const auto treeB = StateValidation::readTreeStream (bytes + position, size - position);

    applyLegacyState (treeA, true);
    // Any nonzero flag counts as the second slot.
    currentSlot = flag != 0 ? 1 : 0;

    if (treeB.isValid())
    {
        // Tree B is mapped through the parameters themselves, then A's values come back.
        const auto shown = captureParamsTree();
        applyLegacyState (treeB, false);
        otherSlotParams = captureParamsTree();
        applyParamsTree (shown);
    }

    // Like a restore in today's format, an old project's values are no step to undo.
    apvts.copyState();
    // Has to follow copyState, which flushes pending parameter values into the tree; cleared
    // earlier, the history could pick those writes up again.
    undoManager.clearUndoHistory();

    return true;
}
