#pragma once

#include "ui/AppSettings.h"

#include <juce_events/juce_events.h>

/** What every editor of the process shares: the settings opened on the product name, and the
    broadcaster whose change message tells open views that a setting they show has changed.
    Held through juce::SharedResourcePointer<UiShared>; the last holder's release writes every
    pending setting before it returns. */
struct UiShared
{
    UiShared();

    cstl::AppSettings settings;
    juce::ChangeBroadcaster broadcaster;

    JUCE_DECLARE_NON_COPYABLE (UiShared)
};
