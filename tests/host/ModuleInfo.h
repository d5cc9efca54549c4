#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace veltrane::host_test
{
/** Whether this build puts a moduleinfo.json into the bundle. JUCE 8's CMake writes one
    (hosts, JUCE's own among them, then list the plug-in from it without loading the
    module); JUCE 7.0.5's writes none, and its host loads the module to describe it.
    CMake tells the test which build it is. */
constexpr bool buildWritesModuleInfo = VELTRANE_BUNDLE_HAS_MODULEINFO != 0;

/** What a bundle declares of itself, as hosts read it. */
struct ModuleInfo
{
    juce::String name, version, vendor;
    /** Of the audio effect class ("Audio Module Class"): name, vendor and its sub-categories
        joined as hosts show them ("Fx|Spatial"). */
    juce::String effectName, effectVendor, effectCategory;
    int numEffectClasses = 0;
};

juce::File moduleInfoFile (const juce::File& bundle);

/** Reads the bundle's moduleinfo.json; nothing if it is missing or not readable. */
std::optional<ModuleInfo> readModuleInfo (const juce::File& bundle);
} // namespace veltrane::host_test
