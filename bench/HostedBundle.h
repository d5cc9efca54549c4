#pragma once

// Loading the built bundle as a host does, for the benchmarks that host it.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace veltrane::bench
{
inline juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (64) == name)
            return p;

    return nullptr;
}

/** Loads count instances of the bundle through JUCE's VST 3 hosting, each set up by setUp
    (which returns what is wrong, or nothing) and then prepared to play stereo. The bundle
    is builtBundle, or the one VELTRANE_MIX_BUNDLE names, to compare two builds. An empty
    message when it worked. */
inline juce::String loadInstances (const juce::File& builtBundle, int count, double sampleRate, int blockSize,
                                   std::vector<std::unique_ptr<juce::AudioPluginInstance>>& instances,
                                   const std::function<juce::String (juce::AudioPluginInstance&, int index)>& setUp)
{
    const auto* other = std::getenv ("VELTRANE_MIX_BUNDLE");
    const auto bundle = other != nullptr && *other != 0 ? juce::File (juce::String (other)) : builtBundle;

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.size() != 1)
        return "no plug-in found at " + bundle.getFullPathName();

    std::printf ("%s\n", bundle.getFullPathName().toRawUTF8());

    for (int i = 0; i < count; ++i)
    {
        juce::String error;
        auto plugin = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);

        if (plugin == nullptr)
            return "loading failed: " + error;

        if (const auto problem = setUp (*plugin, i); problem.isNotEmpty())
            return problem;

        plugin->enableAllBuses();
        plugin->prepareToPlay (sampleRate, blockSize);
        instances.push_back (std::move (plugin));
    }

    return {};
}
} // namespace veltrane::bench
