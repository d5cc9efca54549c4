#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

#if ! JUCE_WINDOWS
    // The plug-in looks for its presets and settings under HOME: never the developer's own.
    const auto home = juce::File::createTempFile ("veltrane-host-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("CSTL_TEST_DATA_DIR");
#endif

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

#if ! JUCE_WINDOWS
    home.deleteRecursively();
#endif
    return result;
}
