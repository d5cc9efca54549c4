#include "engine/VeltraneProcessor.h"

// The host state and the two versions A and B of the parameters.

namespace
{
    constexpr char stateTag[] = { 'V', 'L', 'T', '2' };
}

juce::ValueTree VeltraneProcessor::captureParamsTree() const
{
    juce::ValueTree params ("Params");

    for (auto* p : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);

        if (ranged == nullptr || ranged->getParameterID() == "Bypass")
            continue;

        const auto& range = ranged->getNormalisableRange();
        const auto plain = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, ranged->getValue())));
        params.setProperty (ranged->getParameterID(), (double) plain, nullptr);
    }

    return params;
}

void VeltraneProcessor::applyParamsTree (const juce::ValueTree& params)
{
    for (int i = 0; i < params.getNumProperties(); ++i)
    {
        const auto name = params.getPropertyName (i);
        auto* parameter = apvts.getParameter (name.toString());

        if (parameter == nullptr)
            continue;

        const auto& range = parameter->getNormalisableRange();
        const auto plain = (float) static_cast<double> (params.getProperty (name));

        if (! std::isfinite (plain))
            continue;

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (plain)));
        parameter->endChangeGesture();
    }
}

void VeltraneProcessor::selectSlot (bool slotB)
{
    if (slotB == (currentSlot == 1))
        return;

    auto shown = captureParamsTree();

    if (otherSlotParams.isValid())
        applyParamsTree (otherSlotParams);

    otherSlotParams = shown;
    currentSlot = slotB ? 1 : 0;
}

void VeltraneProcessor::copyCurrentToOtherSlot()
{
    otherSlotParams = captureParamsTree();
}

void VeltraneProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state ("VeltraneState");
    state.setProperty ("version", 2, nullptr);
    state.setProperty ("abSlot", currentSlot, nullptr);
    state.appendChild (apvts.copyState(), nullptr);

    if (otherSlotParams.isValid())
    {
        auto other = otherSlotParams.createCopy();
        other.setProperty ("role", "other", nullptr);
        state.appendChild (other, nullptr);
    }

    destData.reset();
    juce::MemoryOutputStream out (destData, false);
    out.write (stateTag, sizeof (stateTag));
    state.writeToStream (out);
}

void VeltraneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < (int) sizeof (stateTag)
        || std::memcmp (data, stateTag, sizeof (stateTag)) != 0)
        return;

    const auto state = juce::ValueTree::readFromData (static_cast<const char*> (data) + sizeof (stateTag),
                                                      (size_t) sizeInBytes - sizeof (stateTag));
    if (! state.isValid())
        return;

    const auto parameters = state.getChildWithName (apvts.state.getType());

    if (parameters.isValid())
        apvts.replaceState (parameters.createCopy());

    currentSlot = state.getProperty ("abSlot", 0);

    for (const auto& child : state)
    {
        if (child.getProperty ("role").toString() == "other")
        {
            otherSlotParams = child.createCopy();
            otherSlotParams.removeProperty ("role", nullptr);
        }
    }
}
