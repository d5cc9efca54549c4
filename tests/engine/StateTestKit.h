#pragma once

// Shared helpers of the state, preset and legacy-import tests: plain parameter values,
// the hub's change messages, and the forms the older generation wrote.

#include <gtest/gtest.h>

#include "engine/LegacyImport.h"
#include "engine/VeltraneProcessor.h"

namespace veltrane::test
{
inline float plain (VeltraneProcessor& p, const char* id)
{
    auto* parameter = p.apvts.getParameter (id);
    return parameter->getNormalisableRange().convertFrom0to1 (parameter->getValue());
}

inline void setPlain (VeltraneProcessor& p, const char* id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline juce::MemoryBlock stateOf (VeltraneProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void restore (VeltraneProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

/** The "VeltraneState" tree of a blob, or an invalid tree when the blob lacks the tag. */
inline juce::ValueTree stateTreeOf (const juce::MemoryBlock& block)
{
    if (block.getSize() < 4 || std::memcmp (block.getData(), "VLT2", 4) != 0)
        return {};

    return juce::ValueTree::readFromData (static_cast<const char*> (block.getData()) + 4, block.getSize() - 4);
}

/** A blob with the tag followed by the tree. */
inline juce::MemoryBlock taggedBlob (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write ("VLT2", 4);
    tree.writeToStream (out);
    return block;
}

/** The older generation's host blob: a leading byte, tree A, the A/B flag, tree B. */
inline juce::MemoryBlock legacyBlob (const juce::ValueTree& treeA, int flag, const juce::ValueTree& treeB)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeByte (1);
    treeA.writeToStream (out);
    out.writeInt (flag);

    if (treeB.isValid())
        treeB.writeToStream (out);

    return block;
}

/** Scrambles text the way the older generation stored its presets. */
inline juce::String scramblePresetText (const juce::String& text)
{
    juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    auto* data = static_cast<juce::uint8*> (bytes.getData());
    auto previous = LegacyScrambling::startByte;

    for (size_t j = 0; j < bytes.getSize(); ++j)
    {
        data[j] = (juce::uint8) (data[j] ^ (juce::uint8) LegacyScrambling::key[j % LegacyScrambling::keyLength]
                                 ^ (juce::uint8) (j & 0xff) ^ previous);
        previous = data[j];
    }

    return bytes.toBase64Encoding();
}

/** Counts the hub's change messages; they are asynchronous, so pump() delivers them. */
class HubMessages : private juce::ChangeListener
{
public:
    explicit HubMessages (VeltraneProcessor& p) : broadcaster (p.hub->changeBroadcaster)
    {
        pump();
        broadcaster.addChangeListener (this);
    }

    ~HubMessages() override { broadcaster.removeChangeListener (this); }

    int count()
    {
        pump();
        return received;
    }

    void reset()
    {
        pump();
        received = 0;
    }

    static void pump (int ms = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++received; }

    juce::ChangeBroadcaster& broadcaster;
    int received = 0;
};
} // namespace veltrane::test
