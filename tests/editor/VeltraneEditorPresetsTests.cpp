// The editor's preset menu: stepping through the folder, loads as one undo step, the toasts,
// the locked settings inside presets, the default preset, and the save dialog's file names.

#include "editor/StageView.h"
#include "editor/VeltraneEditor.h"
#include "engine/PresetFiles.h"

#include "support/TestEnvironment.h"
#include "support/UiTestKit.h"

#include <gtest/gtest.h>

using veltrane::test::pumpMessages;
using veltrane::test::pumpUntil;

namespace
{
// The parameter state writes its tree lazily: an undo step exists only once it has.
constexpr int treeFlushMs = 600;

struct PresetMenuFixture : ::testing::Test
{
    PresetMenuFixture()
    {
        for (const auto* key : { "heightIsLevel", "circleScale", "gridOpacity" })
        {
            ui->settings.setValue (juce::String ("lock.") + key, false);
            ui->settings.props.removeValue (key);
        }
    }

    ~PresetMenuFixture() override
    {
        editor.reset();
        ui->settings.setValue ("heightIsLevel", true);
        ui->settings.setValue ("circleScale", 1.0);
        ui->settings.setValue ("gridOpacity", 0.3);
    }

    // A preset file written by a second instance with the given pan.
    juce::File writePreset (const juce::String& name, float pan = 0.5f)
    {
        VeltraneProcessor writer;
        writer.setParameterValueWithGesture ("x_pos", pan);
        const auto file = getPresetsFolder().getChildFile (name + ".cstlp");
        EXPECT_TRUE (writer.savePresetFile (file, {}));
        return file;
    }

    void lock (const char* key, bool on) { ui->settings.setValue (juce::String ("lock.") + key, on); }

    juce::String toastText() const { return editor->toast.isVisible() ? editor->toast.text : juce::String(); }

    veltrane::test::ScopedTempHome home;
    juce::SharedResourcePointer<UiShared> ui;
    VeltraneProcessor own;
    std::unique_ptr<VeltraneEditor> editor = std::make_unique<VeltraneEditor> (own);
};

using PresetMenu = PresetMenuFixture;
} // namespace

//==============================================================================
TEST_F (PresetMenu, ArrowsStepThroughTheFolderWrappingAtTheEnds)
{
    editor->stepPreset (+1);
    EXPECT_EQ (toastText(), "No presets saved yet");
    EXPECT_EQ (own.getPresetName(), "Default");

    writePreset ("Only");

    for (auto delta : { +1, -1 })
    {
        own.setPresetName ("Only");
        editor->stepPreset (delta);
        EXPECT_EQ (own.getPresetName(), "Only") << delta; // one file: both arrows reload it
    }

    getPresetsFolder().getChildFile ("Only.cstlp").deleteFile();

    for (auto* name : { "C", "A", "B" })
        writePreset (name);

    const struct { const char* current; int delta; const char* loaded; } table[] = {
        { "C", +1, "A" },        // wraps from the last to the first
        { "C", -1, "B" },
        { "A", -1, "C" },        // and from the first to the last
        { "A", +1, "B" },
        { "Default", +1, "A" },  // no file of that name: the first
        { "Default", -1, "C" },  // or the last
        { "b", +1, "A" },        // letter case counts: "b" is not "B"
    };

    for (const auto& row : table)
    {
        own.setPresetName (row.current);
        editor->stepPreset (row.delta);
        EXPECT_EQ (own.getPresetName(), row.loaded) << row.current << " " << row.delta;
        EXPECT_EQ (editor->body.presetField.presetName, row.loaded);
    }
}

TEST_F (PresetMenu, ALoadIsOneUndoStepOfTheOwnInstance)
{
    VeltraneProcessor writer;
    writer.setParameterValueWithGesture ("x_pos", 0.1f);
    writer.setParameterValueWithGesture ("spread", 150.0f);
    const auto file = getPresetsFolder().getChildFile ("Wide.cstlp");
    ASSERT_TRUE (writer.savePresetFile (file, {}));

    own.undoManager.beginNewTransaction();
    own.setParameterValueWithGesture ("x_pos", 0.7f);
    pumpMessages (treeFlushMs);

    editor->loadPreset (file);
    pumpMessages (treeFlushMs);
    EXPECT_FLOAT_EQ (trackState::rawValue (own, "x_pos"), 0.1f);
    EXPECT_FLOAT_EQ (trackState::rawValue (own, "spread"), 150.0f);

    own.undoManager.undo();
    EXPECT_FLOAT_EQ (trackState::rawValue (own, "x_pos"), 0.7f);
    EXPECT_FLOAT_EQ (trackState::rawValue (own, "spread"), 100.0f);
}

TEST_F (PresetMenu, AnUnreadableFileSaysSoAndLeavesTheInstanceAsItWas)
{
    const auto bad = getPresetsFolder().getChildFile ("Broken.cstlp");
    ASSERT_TRUE (bad.replaceWithText ("not a preset"));
    own.setParameterValueWithGesture ("x_pos", 0.3f);
    own.setPresetName ("Mine");

    editor->loadPreset (bad);
    EXPECT_EQ (toastText(), "This preset couldn't be read");
    EXPECT_FLOAT_EQ (trackState::rawValue (own, "x_pos"), 0.3f);
    EXPECT_EQ (editor->body.presetField.presetName, "Mine");
}

TEST_F (PresetMenu, ClickingTheFieldOpensTheBrowserUnderItAndClickingAgainClosesIt)
{
    writePreset ("A");
    editor->showPresets();
    ASSERT_TRUE (editor->presetBrowser.isVisible());
    EXPECT_EQ (editor->presetBrowser.getParentComponent(), &editor->body);
    EXPECT_EQ (editor->presetBrowser.getY(), editor->body.presetField.getBottom() + 4);

    editor->showPresets();
    EXPECT_FALSE (editor->presetBrowser.isVisible());
}

//==============================================================================
TEST_F (PresetMenu, LockedSettingsTravelWithThePresetOnlyWhileLockedAtLoad)
{
    lock ("circleScale", true);
    lock ("heightIsLevel", true);
    ui->settings.setValue ("circleScale", 1.2);
    ui->settings.setValue ("heightIsLevel", false);
    ui->settings.setValue ("gridOpacity", 0.8); // not locked: stays out of the preset
    const auto file = getPresetsFolder().getChildFile ("Big.cstlp");
    ASSERT_TRUE (editor->savePreset (file));

    const auto saved = juce::ValueTree::fromXml (file.loadFileAsString()).getChildWithName ("Settings");
    ASSERT_TRUE (saved.isValid());
    EXPECT_EQ (saved.getNumProperties(), 2);
    EXPECT_DOUBLE_EQ ((double) saved.getProperty ("circleScale"), 1.2);
    EXPECT_FALSE ((bool) saved.getProperty ("heightIsLevel"));

    // Another open editor follows through the change message.
    VeltraneProcessor second;
    VeltraneEditor other (second);
    ui->settings.setValue ("circleScale", 0.7);
    ui->settings.setValue ("heightIsLevel", true);
    other.refreshUi();
    ASSERT_EQ (other.body.stageArea.axisSwitch.selected, 1);

    editor->loadPreset (file);
    EXPECT_FLOAT_EQ (ui->settings.circleScale(), 1.2f);
    EXPECT_FALSE (ui->settings.heightIsLevel());
    EXPECT_TRUE (pumpUntil ([&] { return other.body.stageArea.axisSwitch.selected == 0; }));

    // With the lock off at load time the stored value is ignored.
    lock ("circleScale", false);
    ui->settings.setValue ("circleScale", 0.7);
    editor->loadPreset (file);
    EXPECT_FLOAT_EQ (ui->settings.circleScale(), 0.7f);
}

TEST_F (PresetMenu, ALockedSettingNeverSetTravelsAsItsDefaultAndEmptyValuesAreSkipped)
{
    lock ("heightIsLevel", true);
    lock ("gridOpacity", true);
    ASSERT_FALSE (ui->settings.props.containsKey ("heightIsLevel"));

    const auto captured = editor->captureLockedSettings();
    EXPECT_TRUE ((bool) captured.getProperty ("heightIsLevel"));
    EXPECT_NEAR ((double) captured.getProperty ("gridOpacity"), 0.3, 1e-6);

    const auto file = getPresetsFolder().getChildFile ("Plain.cstlp");
    ASSERT_TRUE (editor->savePreset (file));
    ui->settings.setValue ("heightIsLevel", false);
    ui->settings.setValue ("gridOpacity", 0.9);
    editor->loadPreset (file);
    EXPECT_TRUE (ui->settings.heightIsLevel());
    EXPECT_NEAR (ui->settings.gridOpacity(), 0.3f, 1e-6f);

    // A preset written before that carries empty text changes nothing.
    juce::ValueTree empty ("Settings");
    empty.setProperty ("heightIsLevel", "", nullptr);
    ui->settings.setValue ("heightIsLevel", false);
    editor->applyLockedSettings (empty);
    EXPECT_FALSE (ui->settings.heightIsLevel());
    EXPECT_EQ (ui->settings.props.getValue ("heightIsLevel"), "0");
}

//==============================================================================
TEST_F (PresetMenu, SaveAsDefaultNamesTheInstanceDefaultOrSaysItFailed)
{
    own.setPresetName ("Mine");
    editor->saveAsDefault();
    EXPECT_EQ (toastText(), "Saved as the default preset");
    EXPECT_TRUE (getPresetsFolder().getChildFile ("Default.cstlp").existsAsFile());
    EXPECT_EQ (editor->body.presetField.presetName, "Default");

    // A folder where the file should be: the save fails and says so.
    getPresetsFolder().getChildFile ("Default.cstlp").deleteFile();
    ASSERT_TRUE (getPresetsFolder().getChildFile ("Default.cstlp").createDirectory());
    own.setPresetName ("Mine");
    editor->saveAsDefault();
    EXPECT_EQ (toastText(), "This preset couldn't be saved");
    EXPECT_EQ (own.getPresetName(), "Mine");
}

TEST_F (PresetMenu, TheSaveDialogOffersTheNameWithItsExtensionAndAppendsOneThatIsMissing)
{
    const auto folder = getPresetsFolder();
    const auto vocals = writePreset ("Vocals 1", 0.2f);
    const auto fallback = writePreset ("Default", 0.2f);
    own.setParameterValueWithGesture ("x_pos", 0.9f);
    own.setPresetName ("Vocals 1");

    juce::File answer;
    cstl::ui::PresetChooserRequest seen;
    cstl::ui::ScopedPresetChooserAnswer chooser ([&] (const cstl::ui::PresetChooserRequest& request)
    {
        seen = request;
        return answer;
    });

    int asked = 0;
    bool replace = false;
    editor->askToReplace = [&] (const juce::File& file, std::function<void (bool)> reply)
    {
        ++asked;
        EXPECT_EQ (file, fallback);
        reply (replace);
    };

    const auto saveAs = [&] (const juce::File& chosen)
    {
        answer = chosen;
        editor->showSaveDialog();
        pumpMessages (30);
    };

    // "Vocals 1.2" keeps its ".2": a new file, and "Vocals 1.cstlp" stays as it was.
    saveAs (folder.getChildFile ("Vocals 1.2"));
    EXPECT_EQ (seen.initialFile, vocals);
    EXPECT_NE (seen.flags & juce::FileBrowserComponent::warnAboutOverwriting, 0);
    EXPECT_TRUE (folder.getChildFile ("Vocals 1.2.cstlp").existsAsFile());
    EXPECT_EQ (own.getPresetName(), "Vocals 1.2");

    VeltraneProcessor reader;
    ASSERT_TRUE (reader.loadPresetFile (vocals, nullptr));
    EXPECT_FLOAT_EQ (trackState::rawValue (reader, "x_pos"), 0.2f);

    // "Default" names an existing file the dialog never saw: asked first, kept on "Cancel".
    saveAs (folder.getChildFile ("Default"));
    EXPECT_EQ (asked, 1);
    ASSERT_TRUE (reader.loadPresetFile (fallback, nullptr));
    EXPECT_FLOAT_EQ (trackState::rawValue (reader, "x_pos"), 0.2f);

    replace = true;
    saveAs (folder.getChildFile ("Default"));
    EXPECT_EQ (asked, 2);
    ASSERT_TRUE (reader.loadPresetFile (fallback, nullptr));
    EXPECT_FLOAT_EQ (trackState::rawValue (reader, "x_pos"), 0.9f);

    // A full name the dialog itself warned about is not asked again; a cancel does nothing.
    saveAs (fallback);
    EXPECT_EQ (asked, 2);
    own.setPresetName ("Mine");
    saveAs ({});
    EXPECT_EQ (own.getPresetName(), "Mine");

    // A folder that can't take the file: the save says it failed.
    saveAs (folder.getChildFile ("missing").getChildFile ("Deep"));
    EXPECT_EQ (toastText(), "This preset couldn't be saved");
}

TEST_F (PresetMenu, TheOpenDialogLoadsOnlyAnExistingFileAndALateAnswerIsDropped)
{
    const auto file = writePreset ("Far", 0.15f);
    juce::File answer;
    cstl::ui::ScopedPresetChooserAnswer chooser ([&] (const cstl::ui::PresetChooserRequest&) { return answer; });

    answer = getPresetsFolder();
    editor->showOpenDialog();
    pumpMessages (30);
    EXPECT_EQ (own.getPresetName(), "Default");

    // A dialog replaced by a newer one does nothing; the newer one counts.
    answer = file;
    editor->showOpenDialog();
    answer = getPresetsFolder().getChildFile ("None.cstlp");
    editor->showOpenDialog();
    pumpMessages (30);
    EXPECT_EQ (own.getPresetName(), "Default");

    answer = file;
    editor->showOpenDialog();
    pumpMessages (30);
    EXPECT_EQ (own.getPresetName(), "Far");
    EXPECT_FLOAT_EQ (trackState::rawValue (own, "x_pos"), 0.15f);

    // The editor closes before the answer comes.
    own.setPresetName ("Mine");
    editor->showOpenDialog();
    editor.reset();
    pumpMessages (30);
    EXPECT_EQ (own.getPresetName(), "Mine");
}
