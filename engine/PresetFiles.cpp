/*
 * Finds, lists, checks, writes and reads preset files, and moves their contents into and out of
 * the processor. Saving wraps the captured parameters and an optional settings tree in one XML
 * document. Loading tries the text as plain XML first, then unscrambled, and the root type decides
 * whether the current or the legacy form is applied. Both set the preset name last, so a failed
 * save or load leaves the old name showing.
 */
#include "engine/PresetFiles.h"

#include "engine/LegacyImport.h"
#include "engine/TextFiles.h"
#include "engine/VeltraneProcessor.h"

#include <algorithm>

namespace
{
// Presets are well under a kilobyte; anything this large is not one and is not read into memory.
constexpr juce::int64 largestPresetFile = 1024 * 1024;

constexpr auto presetType = "VeltranePreset";

/** The preset file's XML, current or unscrambled old form; null when the file is missing,
    blank, larger than any preset, or neither form. */
std::unique_ptr<juce::XmlElement> readPresetXml (const juce::File& file, bool* wasScrambled = nullptr)
{
    // Cleared up front, so every early return leaves the caller with a definite false.
    if (wasScrambled != nullptr)
        *wasScrambled = false;

    juce::String text;

    // The size test comes first, so an oversized file is refused before any of it is read; exactly
    // 1048576 bytes still passes.
    if (file.getSize() > largestPresetFile || ! readTextFileWithRetry (file, text))
        return {};

    if (auto xml = juce::parseXML (text))
        return xml;

    // Reached only when the text does not parse as it stands, so a current preset never goes
    // through the decoder.
    auto xml = juce::parseXML (decodeScrambledPresetText (text));

    if (xml != nullptr && wasScrambled != nullptr)
        *wasScrambled = true;

    return xml;
}
} // namespace

juce::File getPresetsFolder()
{
    const auto dataDir = juce::SystemStats::getEnvironmentVariable ("CSTL_TEST_DATA_DIR", {});
    juce::File folder;

    if (dataDir.isNotEmpty())
    {
        // getChildFile also takes an absolute path, and keeps a relative one off the root.
        folder = juce::File::getCurrentWorkingDirectory().getChildFile (dataDir).getChildFile ("Veltrane Presets");
    }
    else
    {
        const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

        if (documents.getFullPathName().isNotEmpty())
            folder = documents.getChildFile ("Castorel_Veltrane").getChildFile ("Presets");
    }

    // An empty path means the system named no Documents folder. Nothing is created then, and
    // loadDefaultPreset tests for the same empty path.
    if (folder.getFullPathName().isNotEmpty())
        folder.createDirectory();

    return folder;
}

juce::Array<juce::File> getPresetFiles()
{
    const auto folder = getPresetsFolder();

    if (! folder.isDirectory())
        return {};

    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.cstlp");

    // The framework sorts case-sensitively on Linux; presets list as they do on Windows.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        // Paths differing only in case compare equal here, so the case-sensitive comparison breaks
        // the tie: "A.cstlp" lists before "a.cstlp" on every run.
        const auto order = a.getFullPathName().compareIgnoreCase (b.getFullPathName());
        return order != 0 ? order < 0 : a.getFullPathName() < b.getFullPathName();
    });

    return files;
}

bool isPortablePresetName (const juce::String& name)
{
    if (name.trim().isEmpty() || name.endsWithChar ('.') || name.endsWithChar (' '))
        return false;

    for (const auto c : name)
        if (c < 32 || juce::String ("<>:\"/\\|?*").containsChar (c))
            return false;

    // Windows opens the device for these, whatever extension follows and however it is cased.
    const auto device = name.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();

    if (device == "CON" || device == "PRN" || device == "AUX" || device == "NUL")
        return false;

    // "COM1" and "com1.old" both reduce to the device "COM1" and are refused; "COMA" ends in no
    // digit and "COM10" is five characters long, so both pass.
    if (device.length() == 4 && (device.startsWith ("COM") || device.startsWith ("LPT")))
        return ! juce::String (juce::CharPointer_UTF8 ("0123456789\xc2\xb9\xc2\xb2\xc2\xb3")).containsChar (device[3]);

    return true;
}

bool isNeutralLegacyDefault (const juce::File& file)
{
    bool scrambled = false;
    const auto xml = readPresetXml (file, &scrambled);

    if (xml == nullptr || ! scrambled)
        return false;

    const auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid() || tree.hasType (presetType))
        return false;

    // Every key but the last must be stored: -1 fails each test.
    const auto near = [&tree] (const char* key, float target, float tolerance)
    {
        return std::abs (readParamValue (tree, key, -1.0f) - target) < tolerance;
    };

    // A missing key reads as -1 and fails the lower bound; a stored 20 passes both bounds and 22
    // fails the upper one.
    const auto filterFreq = readParamValue (tree, "Ftfreq", -1.0f);

    // An x_pos of 0.495 lies 0.005 from its target and passes, while 0.49 lies 0.01 away and
    // fails. A missing BypassGainCompensation reads as 1, which counts as neutral.
    return near ("x_pos", 0.5f, 0.006f)
        && near ("width", 100.0f, 0.5f)
        && filterFreq >= 0.0f
        && filterFreq <= 21.0f
        && near ("FtQ", 0.01f, 0.006f)
        && readParamValue (tree, "BypassGainCompensation", 1.0f) >= 0.5f;
}

//==============================================================================
bool VeltraneProcessor::savePresetFile (const juce::File& file, const juce::ValueTree& settings)
{
    juce::ValueTree preset (presetType);
    preset.setProperty ("version", 2, nullptr);
    preset.appendChild (captureParamsTree(), nullptr);

    // A ValueTree can have only one parent, so a copy is added and the caller's tree stays where
    // it is.
    if (settings.isValid())
        preset.appendChild (settings.createCopy(), nullptr);

    const auto target = file.withFileExtension (".cstlp");
    const auto xml = preset.createXml();

    if (! writeTextFileAtomically (target, xml != nullptr ? xml->toString() : juce::String()))
        return false;

    setPresetName (target.getFileNameWithoutExtension());
    return true;
}

bool VeltraneProcessor::loadPresetFile (const juce::File& file, juce::ValueTree* settingsOut)
{
    const auto xml = readPresetXml (file);

    if (xml == nullptr)
        return false;

    const auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return false;

    if (tree.hasType (presetType))
    {
        // Loading a preset never switches the track's bypass, whatever the file holds.
        auto params = tree.getChildWithName ("Params").createCopy();
        params.removeProperty ("Bypass", nullptr);
        // Without a "Params" child this tree is invalid and has no properties, so no parameter
        // changes.
        applyParamsTree (params);

        // The caller gets an invalid tree when the preset holds no settings; a legacy preset
        // leaves the caller's variable untouched.
        if (settingsOut != nullptr)
            *settingsOut = tree.getChildWithName ("Settings");
    }
    else
    {
        applyLegacyState (tree, false);
    }

    setPresetName (file.getFileNameWithoutExtension());
    return true;
}

juce::String VeltraneProcessor::getPresetName() const
{
    return apvts.state.getProperty ("presetName", "Default").toString();
}

void VeltraneProcessor::setPresetName (const juce::String& name)
{
    // Kept as a property of the parameter state, so getStateInformation stores the name along with
    // the parameters.
    apvts.state.setProperty ("presetName", name, nullptr);
}

void VeltraneProcessor::loadDefaultPreset()
{
    const auto folder = getPresetsFolder();

    if (folder.getFullPathName().isEmpty())
        return;

    const auto file = folder.getChildFile ("Default.cstlp");

    // An unreadable file is not reported as neutral; loadPresetFile then refuses it and the
    // parameters stay as they were.
    if (file.existsAsFile() && ! isNeutralLegacyDefault (file))
        loadPresetFile (file, nullptr);
}
