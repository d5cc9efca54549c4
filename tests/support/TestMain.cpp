#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

#include "TestEnvironment.h"

// Every test program runs with JUCE's message manager, as a host would provide it.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Pinned before the first font is made, so text renders with the same faces everywhere.
    setenv ("JUCE_FONT_PATH", VELTRANE_TEST_FONT_DIR, 1);

    // Every processor looks for its presets and settings under HOME: never the developer's own.
    veltrane::test::ScopedTempHome home;

    juce::ScopedJuceInitialiser_GUI juce;

    // Made first, the desktop runs a helper program to read the theme; forked later, from a
    // process whose other threads may hold the allocator's lock, that child could wait on the
    // lock for ever (seen under AddressSanitizer). Now this is the only thread.
    juce::Desktop::getInstance();

    return RUN_ALL_TESTS();
}
