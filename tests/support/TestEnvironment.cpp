/*
 * Replaces HOME with a temporary folder while the object lives, then restores the saved
 * environment and deletes the folder.
 */
#include "TestEnvironment.h"

#include <cstdlib>

namespace veltrane::test
{
ScopedTempHome::ScopedTempHome()
    : home (juce::String(), juce::TemporaryFile::useHiddenFile)
{
    previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    // An unset variable and an empty one both read back as an empty string; the flag lets the
    // destructor tell them apart.
    hadDataDir = std::getenv ("CSTL_TEST_DATA_DIR") != nullptr;
    previousDataDir = juce::SystemStats::getEnvironmentVariable ("CSTL_TEST_DATA_DIR", {});

    // TemporaryFile only picks a name, so the folder has to be made here.
    home.getFile().createDirectory();
    setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);

   #if JUCE_WINDOWS
    // Windows finds Documents without HOME, so presets go through the override there.
    setenv ("CSTL_TEST_DATA_DIR", home.getFile().getFullPathName().toRawUTF8(), 1);
   #else
    unsetenv ("CSTL_TEST_DATA_DIR");
   #endif
}

ScopedTempHome::~ScopedTempHome()
{
    setenv ("HOME", previousHome.toRawUTF8(), 1);
    if (hadDataDir)
        setenv ("CSTL_TEST_DATA_DIR", previousDataDir.toRawUTF8(), 1);
    else
        unsetenv ("CSTL_TEST_DATA_DIR");
    home.getFile().deleteRecursively();
}
} // namespace veltrane::test
