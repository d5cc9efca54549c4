#include "engine/StateValidation.h"
#include "engine/VeltraneProcessor.h"

#include <cmath>
#include <limits>
#include <optional>

// The host state and the two versions A and B of the parameters.

namespace
{
constexpr char stateTag[] = { 'V', 'L', 'T', '2' };

/** The value as a plain number inside the range, or nothing when it is no finite number.
    Text is read as the framework reads it. */
std::optional<float> plainValueInRange (const juce::var& value, const juce::NormalisableRange<float>& range)
{
    const auto number = static_cast<double> (value);

    if (! std::isfinite (number))
        return std::nullopt;

    // Clamped in double first: narrowing a double beyond float's range is undefined.
    return (float) juce::jlimit ((double) range.start, (double) range.end, number);
}

/** Parameter values that a damaged or foreign state holds as no finite number would reach
    the audio thread unchecked: such a state is refused. Finite values are brought into range. */
bool makeParameterValuesSafe (juce::ValueTree parameterState, const juce::AudioProcessorValueTreeState& apvts)
{
    for (auto child : parameterState)
    {
        if (! child.hasType ("PARAM") || ! child.hasProperty ("value"))
            continue;

        auto* parameter = apvts.getParameter (child.getProperty ("id").toString());

        if (parameter == nullptr)
            continue;

        const auto plain = plainValueInRange (child.getProperty ("value"), parameter->getNormalisableRange());

        if (! plain.has_value())
            return false;

        child.setProperty ("value", *plain, nullptr);
    }

    return true;
}

int slotFrom (const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isBool())
        return static_cast<int> (value);

    const auto number = static_cast<double> (value);

    if (! std::isfinite (number))
        return 0;

    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), number);
}
} // namespace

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
        const auto plain = plainValueInRange (params.getProperty (name), range);

        if (! plain.has_value())
            continue;

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (*plain)));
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
    if (data == nullptr || sizeInBytes <= 0)
        return;

    if (sizeInBytes < (int) sizeof (stateTag) || std::memcmp (data, stateTag, sizeof (stateTag)) != 0)
    {
        readLegacyStateBlob (data, sizeInBytes);
        return;
    }

    const auto state = StateValidation::readTreeStream (static_cast<const char*> (data) + sizeof (stateTag),
                                                        (size_t) sizeInBytes - sizeof (stateTag));
    if (! state.isValid())
        return;

    auto parameters = state.getChildWithName (apvts.state.getType()).createCopy();

    if (parameters.isValid() && ! makeParameterValuesSafe (parameters, apvts))
        return;

    if (parameters.isValid())
        apvts.replaceState (parameters);

    currentSlot = slotFrom (state.getProperty ("abSlot", 0));

    for (const auto& child : state)
    {
        if (child.getProperty ("role").toString() == "other")
        {
            otherSlotParams = child.createCopy();
            otherSlotParams.removeProperty ("role", nullptr);

            // A version never carries the bypass, whatever a foreign state holds.
            otherSlotParams.removeProperty ("Bypass", nullptr);
        }
    }

    // Every editor of the process shows the restored track.
    hub->changeBroadcaster.sendChangeMessage();
}
