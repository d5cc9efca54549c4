/*
 * Keeps a track's name and colour as properties of the parameter state tree, next to flags that
 * record whether the user chose them. Defaults fill only what is missing, host reports are passed
 * to the message thread, and both go through or beside the same setters the user's edits use. A
 * value set by the user blocks later host values, while defaults leave the flags unset and so can
 * still be replaced. A changed name or colour is announced through the hub's broadcaster.
 */
#include "engine/VeltraneProcessor.h"

#include "engine/HostTrackInfo.h"

// The track's name and colour, and the parameter setters the user interface goes through.

namespace
{
    const juce::Identifier trackNameId ("trackName");
    const juce::Identifier trackColourId ("trackColour");
    const juce::Identifier nameFromUserId ("nameFromUser");
    const juce::Identifier colourFromUserId ("colourFromUser");

    // The index is masked with 7, so the table must keep eight entries.
    constexpr juce::uint32 defaultColours[] = { 0xffe0609a, 0xff9b6cff, 0xff43a7f5, 0xff3fc7c0,
                                                0xff7ee2a8, 0xffffd34d, 0xfff0a03c, 0xfff26f5c };

    // Plain hex digits, alpha first, which getTrackColour parses back with getHexValue32.
    juce::String colourText (juce::uint32 argb)
    {
        return juce::String::toHexString (argb);
    }
}

//==============================================================================
void VeltraneProcessor::setDefaultTrackProperties()
{
    const auto position = juce::jmax (0, hub->indexOf (&hubEntry));

    if (! apvts.state.hasProperty (trackNameId))
        apvts.state.setProperty (trackNameId, "Track " + juce::String (position + 1), nullptr);

    // Positions past the table wrap round: the ninth track, position 8, gives 8 & 7 = 0 and the
    // first colour again.
    if (! apvts.state.hasProperty (trackColourId))
        apvts.state.setProperty (trackColourId, colourText (defaultColours[position & 7]), nullptr);
}

void VeltraneProcessor::updateTrackProperties (const TrackProperties& properties)
{
    const auto info = HostTrackInfo::from (properties);

    // Hosts report from any thread; the tree is only touched on the message thread.
    juce::MessageManager::callAsync ([processor = juce::WeakReference<VeltraneProcessor> (this), info]
    {
        // The processor may be deleted before the message runs; the weak reference is then null.
        auto* p = processor.get();

        if (p == nullptr)
            return;

        if (info.name.isNotEmpty())
            p->setTrackName (info.name, false);

        // A fully transparent colour counts as none and leaves the stored one alone.
        if (info.hasColour && juce::Colour (info.argb).getAlpha() != 0)
            p->setTrackColour (juce::Colour (info.argb), false);
    });
}

void VeltraneProcessor::setTrackName (const juce::String& name, bool fromUser)
{
    if (! fromUser && (bool) apvts.state.getProperty (nameFromUserId, false))
        return;

    apvts.state.setProperty (trackNameId, name, nullptr);

    if (fromUser)
        apvts.state.setProperty (nameFromUserId, true, nullptr);
}

void VeltraneProcessor::setTrackColour (juce::Colour colour, bool fromUser)
{
    if (! fromUser && (bool) apvts.state.getProperty (colourFromUserId, false))
        return;

    apvts.state.setProperty (trackColourId, colourText (colour.getARGB()), nullptr);

    if (fromUser)
        apvts.state.setProperty (colourFromUserId, true, nullptr);
}

juce::String VeltraneProcessor::getTrackName() const
{
    return apvts.state.getProperty (trackNameId).toString();
}

juce::Colour VeltraneProcessor::getTrackColour() const
{
    // The hub's own colours replace defaults and host colours, but not one the user picked.
    if (hub->ownColours.load() && ! (bool) apvts.state.getProperty (colourFromUserId, false))
    {
        // Position 0 gives hue 0.93; position 1 gives 1.548, which fmod wraps to 0.548.
        const auto position = juce::jmax (0, hub->indexOf (&hubEntry));
        // Golden-ratio steps spread neighbouring tracks around the wheel.
        const auto hue = std::fmod ((float) position * 0.618034f + 0.93f, 1.0f);
        return juce::Colour (hue, 0.58f, 0.95f, 1.0f);
    }

    const auto stored = apvts.state.getProperty (trackColourId, colourText (defaultColours[0])).toString();
    return juce::Colour (stored.getHexValue32());
}

void VeltraneProcessor::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property == trackNameId || property == trackColourId)
        hub->changeBroadcaster.sendChangeMessage();
}

//==============================================================================
void VeltraneProcessor::setParameterValue (const juce::String& parameterId, float plainValue)
{
    auto* parameter = apvts.getParameter (parameterId);

    if (parameter == nullptr || ! std::isfinite (plainValue))
        return;

    const auto& range = parameter->getNormalisableRange();
    // Snapping works in plain units, so it has to come before the conversion to 0..1.
    parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (plainValue)));
}

void VeltraneProcessor::setParameterValueWithGesture (const juce::String& parameterId, float plainValue)
{
    auto* parameter = apvts.getParameter (parameterId);

    // Checked here as well as in setParameterValue, so that a rejected value opens no empty
    // gesture.
    if (parameter == nullptr || ! std::isfinite (plainValue))
        return;

    parameter->beginChangeGesture();
    setParameterValue (parameterId, plainValue);
    parameter->endChangeGesture();
}
