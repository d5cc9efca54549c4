#pragma once

#include <juce_core/juce_core.h>

namespace veltrane::test
{
/** Points HOME (and the presets override) at a fresh temporary folder for the lifetime
    of the object, so tests never touch the user's real Documents or settings. */
class ScopedTempHome
{
public:
    ScopedTempHome();
    ~ScopedTempHome();

    juce::File getHome() const { return home.getFile(); }

private:
    juce::TemporaryFile home;
    juce::String previousHome, previousDataDir;
    bool hadDataDir = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedTempHome)
};
} // namespace veltrane::test
