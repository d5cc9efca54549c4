// The editor's preset menu: the browser under the preset field, its arrows, the save and open
// dialogs, the default preset and the locked settings that travel inside presets.

#include "editor/VeltraneEditor.h"

#include "engine/PresetFiles.h"

namespace
{
constexpr const char* presetExtension = ".cstlp";
constexpr const char* unreadableMessage = "This preset couldn't be read";
constexpr const char* unsavedMessage = "This preset couldn't be saved";

juce::String lockKeyFor (const juce::String& key) { return "lock." + key; }

// What a lockable setting means when it was never written: its typed getter's default.
juce::var effectiveValue (const cstl::AppSettings& s, const juce::String& key)
{
    if (key == "heightIsLevel")    return s.heightIsLevel();
    if (key == "bypassAllMode")    return s.bypassAllMode();
    if (key == "gainMatchAllMode") return s.gainMatchAllMode();
    if (key == "circleScale")      return (double) s.circleScale();
    if (key == "gridOpacity")      return (double) s.gridOpacity();
    return {};
}
} // namespace

//==============================================================================
void VeltraneEditor::askToReplaceInABox (const juce::File& file, std::function<void (bool)> answer)
{
    // The editor owns the box, so it never outlives the editor (its answer then never comes).
    replaceBox.reset (lnf.createAlertWindow ("Save preset", "\"" + file.getFileName() + "\" already exists. Replace it?",
                                             "Replace", "Cancel", {}, juce::MessageBoxIconType::QuestionIcon, 2, this));

    replaceBox->enterModalState (true, juce::ModalCallbackFunction::create (
        [safe = juce::Component::SafePointer<VeltraneEditor> (this),
         box = juce::Component::SafePointer<juce::AlertWindow> (replaceBox.get()),
         answer = std::move (answer)] (int result)
    {
        // A box deleted with the editor or replaced by a newer dialog answers nothing.
        if (safe == nullptr || box == nullptr)
            return;

        safe->replaceBox.reset();
        answer (result == 1);
    }));
}

const juce::StringArray& VeltraneEditor::getLockableKeys()
{
    static const juce::StringArray keys { "heightIsLevel", "bypassAllMode", "gainMatchAllMode", "circleScale", "gridOpacity" };
    return keys;
}

juce::ValueTree VeltraneEditor::captureLockedSettings() const
{
    juce::ValueTree tree ("Settings");
    const auto& props = settings().props;

    for (const auto& key : getLockableKeys())
    {
        if (! props.getBoolValue (lockKeyFor (key), false))
            continue;

        // A setting never changed has no text; the preset carries the value it stands for.
        const auto stored = props.getValue (key);
        tree.setProperty (key, stored.isNotEmpty() ? juce::var (stored) : effectiveValue (settings(), key), nullptr);
    }

    return tree;
}

void VeltraneEditor::applyLockedSettings (const juce::ValueTree& settingsTree)
{
    if (! settingsTree.isValid())
        return;

    for (int i = 0; i < settingsTree.getNumProperties(); ++i)
    {
        const auto key = settingsTree.getPropertyName (i).toString();
        const auto& value = settingsTree.getProperty (settingsTree.getPropertyName (i));

        // An empty value would read back as false or 0, not as the setting's default.
        if (! settings().props.getBoolValue (lockKeyFor (key), false) || value.toString().isEmpty())
            continue;

        settings().setValue (key, value);
        uiShared->broadcaster.sendChangeMessage();
    }
}

//==============================================================================
void VeltraneEditor::loadPreset (const juce::File& file)
{
    ownProcessor.undoManager.beginNewTransaction();

    juce::ValueTree settingsTree;

    if (! ownProcessor.loadPresetFile (file, &settingsTree))
        toast.show (unreadableMessage);

    applyLockedSettings (settingsTree);
    refreshUi();
}

bool VeltraneEditor::savePreset (const juce::File& file)
{
    const auto saved = ownProcessor.savePresetFile (file, captureLockedSettings());

    if (! saved)
        toast.show (unsavedMessage);

    refreshUi();
    return saved;
}

void VeltraneEditor::showPresets()
{
    if (presetBrowser.isVisible())
    {
        presetBrowser.close();
        return;
    }

    presetBrowser.onChoose = [this] (const juce::File& file) { loadPreset (file); };

    juce::Array<cstl::ui::PresetBrowser::Item> items;
    items.add ({ "Save preset...", [this] { showSaveDialog(); } });
    items.add ({ "Open preset file...", [this] { showOpenDialog(); } });
    items.add ({ "Save as default for new instances", [this] { saveAsDefault(); } });
    items.add ({ "Show preset folder", [] { getPresetsFolder().revealToUser(); } });

    presetBrowser.open (body, body.presetField.getBounds(), getPresetFiles(), ownProcessor.getPresetName(), std::move (items));
}

void VeltraneEditor::stepPreset (int delta)
{
    const auto files = getPresetFiles();
    const auto n = files.size();

    if (n == 0)
    {
        toast.show ("No presets saved yet");
        return;
    }

    const auto current = ownProcessor.getPresetName();
    auto index = -1;

    for (int i = 0; i < n; ++i)
        if (cstl::ui::PresetBrowser::isNamed (files.getReference (i), current))
            index = i;

    // A name that matches no file steps in from the ends: the first file, or the last.
    const auto next = index >= 0 ? (index + n + delta) % n : (delta > 0 ? 0 : n - 1);
    loadPreset (files.getReference (next));
}

//==============================================================================
juce::File VeltraneEditor::presetFileFor (const juce::File& chosen)
{
    const auto name = (chosen.hasFileExtension (presetExtension) ? chosen.getFileNameWithoutExtension()
                                                                 : chosen.getFileName()).trim();

    // Refused everywhere, so a preset saved here also opens on the other systems.
    if (! isPortablePresetName (name))
        return {};

    return chosen.getParentDirectory().getChildFile (name + presetExtension);
}

void VeltraneEditor::showSaveDialog()
{
    const auto serial = ++dialogSerial;
    const auto initial = getPresetsFolder().getChildFile (ownProcessor.getPresetName() + presetExtension);

    // No overwrite warning from the dialog: the name it sees is not always the file written,
    // and the editor's own question goes with the editor.
    constexpr auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;

    replaceBox.reset();
    chooser = cstl::ui::choosePresetFile ("Save preset", initial, flags,
                                          [safe = juce::Component::SafePointer<VeltraneEditor> (this), serial] (const juce::File& chosen)
    {
        if (safe == nullptr || safe->dialogSerial != serial || chosen == juce::File())
            return;

        const auto file = presetFileFor (chosen);

        if (file == juce::File())
        {
            safe->toast.show (unsavedMessage);
            return;
        }

        if (! file.exists())
        {
            safe->savePreset (file);
            return;
        }

        safe->askToReplace (file, [safe, serial, file] (bool replace)
        {
            if (replace && safe != nullptr && safe->dialogSerial == serial)
                safe->savePreset (file);
        });
    });
}

void VeltraneEditor::showOpenDialog()
{
    const auto serial = ++dialogSerial;
    constexpr auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    replaceBox.reset();
    chooser = cstl::ui::choosePresetFile ("Open preset", getPresetsFolder(), flags,
                                          [safe = juce::Component::SafePointer<VeltraneEditor> (this), serial] (const juce::File& chosen)
    {
        if (safe != nullptr && safe->dialogSerial == serial && chosen.existsAsFile())
            safe->loadPreset (chosen);
    });
}

void VeltraneEditor::saveAsDefault()
{
    if (savePreset (getPresetsFolder().getChildFile (juce::String ("Default") + presetExtension)))
        toast.show ("Saved as the default preset");
}
