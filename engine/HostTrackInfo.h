#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The host's report of a track's name and colour, read the same way whichever JUCE
    version is in use: JUCE 8 leaves unknown fields as empty optionals, JUCE 7 gives an
    empty name and a transparent colour. */
struct HostTrackInfo
{
    juce::String name;       // empty when the host gave none
    juce::uint32 argb = 0;
    bool hasColour = false;

    static HostTrackInfo from (const juce::AudioProcessor::TrackProperties& properties)
    {
        HostTrackInfo info;
       #if JUCE_MAJOR_VERSION >= 8
        info.name = properties.name.value_or (juce::String());
        info.hasColour = properties.colour.has_value();
        info.argb = info.hasColour ? properties.colour->getARGB() : 0u;
       #else
        info.name = properties.name;
        info.hasColour = properties.colour.getAlpha() != 0;
        info.argb = properties.colour.getARGB();
       #endif
        return info;
    }
};
