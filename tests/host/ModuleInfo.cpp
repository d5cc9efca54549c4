/*
 * Reads a VST 3 bundle's JSON description into a plain struct that tests can compare. The file is
 * located, its text is cleaned so that JUCE can parse it, and the fields are then picked out. A
 * missing file, or text that doesn't parse to an object, gives an empty optional, while a missing
 * field gives an empty string.
 */
#include "ModuleInfo.h"

namespace veltrane::host_test
{
namespace
{
/** The VST 3 SDK writes JSON5 with trailing commas, which juce::JSON refuses: drop
    every comma that closes an object or array, leaving strings as they are. */
juce::String withoutTrailingCommas (const juce::String& json5)
{
    juce::String out;
    out.preallocateBytes (json5.getNumBytesAsUTF8());
    bool inString = false, escaped = false;

    for (auto p = json5.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (inString)
        {
            // Uses the escape flag before the next line updates it: in "a\"b" the backslash keeps
            // the inner quote from closing the string.
            inString = escaped || c != '"';
            escaped = ! escaped && c == '\\';
        }
        else if (c == '"')
        {
            inString = true;
        }
        else if (c == ',')
        {
            auto next = p + 1;

            while (next.isWhitespace())
                ++next;

            // Skips the comma alone, so "[1, 2, ]" becomes "[1, 2 ]". A comma at the end of the
            // text stays.
            if (*next == '}' || *next == ']')
                continue;
        }

        out += juce::String::charToString (c);
    }

    return out;
}
} // namespace

juce::File moduleInfoFile (const juce::File& bundle)
{
    return bundle.getChildFile ("Contents/Resources/moduleinfo.json");
}

std::optional<ModuleInfo> readModuleInfo (const juce::File& bundle)
{
    const auto file = moduleInfoFile (bundle);

    if (! file.existsAsFile())
        return {};

    juce::var json;

    if (juce::JSON::parse (withoutTrailingCommas (file.loadFileAsString()), json).failed() || ! json.isObject())
        return {};

    ModuleInfo info;
    info.name = json["Name"].toString();
    info.version = json["Version"].toString();
    info.vendor = json["Factory Info"]["Vendor"].toString();

    if (const auto* classes = json["Classes"].getArray())
    {
        for (const auto& c : *classes)
        {
            if (c["Category"].toString() != "Audio Module Class")
                continue;

            ++info.numEffectClasses;
            info.effectName = c["Name"].toString();
            info.effectVendor = c["Vendor"].toString();

            juce::StringArray categories;

            if (const auto* sub = c["Sub Categories"].getArray())
                for (const auto& s : *sub)
                    categories.add (s.toString());

            // Gives "Fx|Spatial" for the list Fx, Spatial, the same form as a host's description.
            info.effectCategory = categories.joinIntoString ("|");
        }
    }

    return info;
}
} // namespace veltrane::host_test
