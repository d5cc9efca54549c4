// The editor's preset menu: stepping through the folder, loads as one undo step, the toasts,
// the locked settings inside presets, the default preset, and the save dialog's file names.
// Real windows on a private Xvfb where the dialogs, the Replace box and typed names matter.

#include "editor/StageView.h"
#include "editor/VeltraneEditor.h"
#include "engine/PresetFiles.h"

#include "support/FakeInput.h"
#include "support/TestEnvironment.h"
#include "support/UiTestKit.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

using veltrane::test::pumpMessages;
using veltrane::test::pumpUntil;

namespace
{
// The parameter state writes its tree lazily: an undo step exists only once it has.
constexpr int treeFlushMs = 600;

// Members are built in the order they are declared: the temporary home first, then the shared
// settings, the processor and last the editor that uses them. Keep that order. The constructor
// body runs after all four exist, so it changes settings the editor has already started with.
struct PresetMenuFixture : ::testing::Test
{
    PresetMenuFixture()
    {
        // Each test starts with these three settings unlocked and with no stored value. Removing
        // the key, rather than writing a default, is what lets a test ask for a setting that was
        // never set.
        for (const auto* key : { "heightIsLevel", "circleScale", "gridOpacity" })
        {
            ui->settings.setValue (juce::String ("lock.") + key, false);
            ui->settings.props.removeValue (key);
        }
    }

    ~PresetMenuFixture() override
    {
        // The editor goes first, while the processor and the settings it refers to are still
        // alive. The settings object is shared and may outlive this fixture, so plain values are
        // put back. The lock flags are left to the next constructor, which clears them.
        editor.reset();
        ui->settings.setValue ("heightIsLevel", true);
        ui->settings.setValue ("circleScale", 1.0);
        ui->settings.setValue ("gridOpacity", 0.3);
    }

    // A preset file written by a second instance with the given pan.
    juce::File writePreset (const juce::String& name, float pan = 0.5f)
    {
        // A separate writer keeps the pan out of the fixture's own instance, so a test that later
        // finds this value there knows that it came from loading the file.
        VeltraneProcessor writer;
        writer.setParameterValueWithGesture ("x_pos", pan);
        const auto file = getPresetsFolder().getChildFile (name + ".cstlp");
        // EXPECT, because gtest's ASSERT macros can't be used in a function that returns a value.
        // After a failed write the file is still returned, and the test is already marked as
        // failed.
        EXPECT_TRUE (writer.savePresetFile (file, {}));
        return file;
    }

    // Sets only the "lock." flag; the value stored under the plain key stays as it is.
    void lock (const char* key, bool on) { ui->settings.setValue (juce::String ("lock.") + key, on); }

    // A hidden toast counts as no text, so words left over from an earlier message can't satisfy a
    // check.
    juce::String toastText() const { return editor->toast.isVisible() ? editor->toast.text : juce::String(); }

    veltrane::test::ScopedTempHome home;
    juce::SharedResourcePointer<UiShared> ui;
    VeltraneProcessor own;
    std::unique_ptr<VeltraneEditor> editor = std::make_unique<VeltraneEditor> (own);
};

using PresetMenu = PresetMenuFixture;

//==============================================================================
// The editor as a host shows it, driven by the pointer and the keyboard through XTest.
struct PresetDialogFixture : PresetMenuFixture
{
    using FakeInput = veltrane::test::FakeInput;

    // Puts the editor on the screen; false when it never showed.
    bool showEditor()
    {
        // The window has to be on the desktop before focusEditorWindow() runs, since that uses the
        // peer without checking it. The && in the return keeps the focus step until the editor is
        // really showing.
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        return pumpUntil ([&] { return editor->isShowing(); }, 5000) && focusEditorWindow();
    }

    // The browser stays open only while its window holds the keyboard focus. Without a window
    // manager nobody gives it back to the editor's window when a dialog closes: do what one would.
    bool focusEditorWindow()
    {
        // Brought forward only when the focus is elsewhere, so calling this on a focused window
        // leaves it alone and returns at once.
        if (! editor->getPeer()->isFocused())
            editor->toFront (true);

        return pumpUntil ([&] { return editor->getPeer()->isFocused(); }, 5000);
    }

    // A click as a user makes it at a point of a component, each step seen by the framework.
    bool clickAt (juce::Component& c, juce::Point<int> local)
    {
        // The press waits until the component has seen the pointer arrive, and the release until
        // it has seen the press. The component must outlive the click, because its state is read
        // again after the release.
        input.moveTo (c.localPointToGlobal (local));
        const auto over = pumpUntil ([&] { return c.isMouseOver(); }, 3000);
        input.button (1, true);
        const auto down = pumpUntil ([&] { return c.isMouseButtonDown(); }, 3000);
        // Released even when the press was never seen, so that no button stays held down for the
        // next click. The wait that follows doesn't affect the result: a click counts once the
        // pointer and the press were both noticed.
        input.button (1, false);
        pumpUntil ([&] { return ! c.isMouseButtonDown(); }, 3000);
        return over && down;
    }

    // A row of the real preset menu ("Save preset..." is row 0, "Open preset file..." row 1);
    // the dialog the click opened, or null.
    juce::FileChooserDialogBox* openDialog (int row = 0)
    {
        auto& field = editor->body.presetField;

        auto& browser = editor->presetBrowser;

        if (! focusEditorWindow())
        {
            ADD_FAILURE() << "the editor's window never got the keyboard focus";
            return nullptr;
        }

        // Being visible is not enough: the browser must hold the keyboard focus too before a row
        // is clicked, because it closes without it.
        if (! clickAt (field, field.getLocalBounds().getCentre())
            || ! pumpUntil ([&] { return browser.isVisible() && browser.hasKeyboardFocus (false); }, 5000))
        {
            ADD_FAILURE() << "the preset field's click opened no browser";
            return nullptr;
        }

        // The menu rows lie below the preset list, its header and an 8 pixel gap. Half a row
        // height is added to hit the middle, so row 0 is clicked at gap end + rowHeight / 2 and
        // row 1 exactly one rowHeight lower.
        if (! clickAt (browser, { 100, browser.getListHeight() + cstl::ui::PresetBrowser::headerHeight + 8
                                      + cstl::ui::PresetBrowser::rowHeight * row + cstl::ui::PresetBrowser::rowHeight / 2 }))
        {
            ADD_FAILURE() << "the row never saw the click";
            return nullptr;
        }

        juce::FileChooserDialogBox* dialog = nullptr;

        // The condition stores the pointer each time it looks, so the value returned is what the
        // last look found. The dialog must also be showing, since a click on it would otherwise go
        // nowhere.
        if (! pumpUntil ([&] { return (dialog = findWindow<juce::FileChooserDialogBox>()) != nullptr && dialog->isShowing(); }, 5000))
            ADD_FAILURE() << "the row's click opened no dialog" << (browser.isVisible() ? " (the browser is still open)" : "");

        return dialog;
    }

    // Types a name into the dialog's file name box over what it holds, then presses Return.
    ::testing::AssertionResult typeName (juce::FileChooserDialogBox& dialog, const juce::String& name)
    {
        auto* box = findFileNameBox (dialog);

        if (box == nullptr)
            return ::testing::AssertionFailure() << "the dialog has no file name box";

        // The keys go to whatever holds the keyboard, so nothing is typed until the box has the
        // focus.
        if (! clickAt (*box, box->getLocalBounds().getCentre()) || ! pumpUntil ([&] { return box->hasKeyboardFocus (false); }, 3000))
            return ::testing::AssertionFailure() << "the file name box never got the keyboard";

        // Ctrl+A selects the name the dialog offers, so that the first typed character replaces it
        // instead of adding to it.
        input.typeKey ('a', { FakeInput::controlKey });
        // An empty box passes at once, with 0 selected of 0 characters. The result isn't checked
        // here: if the selection failed, the old text would remain and the comparison after typing
        // would report it.
        pumpUntil ([&] { return box->getHighlightedRegion().getLength() == box->getTotalNumChars(); }, 3000);
        input.typeText (name);

        // Return waits for the whole name to arrive; pressed earlier, it would submit only the
        // part typed so far.
        if (! pumpUntil ([&] { return box->getText() == name; }, 5000))
            return ::testing::AssertionFailure() << "typed \"" << name << "\", the box holds \"" << box->getText() << "\"";

        // Success means only that Return was sent. What the dialog makes of the name is for the
        // caller to wait for.
        input.typeKey (FakeInput::returnKey);
        return ::testing::AssertionSuccess();
    }

    // Searches from the highest index down and returns the first window of the type, or null.
    // Hidden windows are found as well, so callers that need to use the window also check
    // isShowing().
    template <typename WindowType>
    static WindowType* findWindow()
    {
        for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
            if (auto* w = dynamic_cast<WindowType*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                return w;

        return nullptr;
    }

    // Searches depth first for a text editor that is a direct child of the file browser component.
    // Text editors nested deeper, or belonging to other parts of the dialog, are passed over.
    static juce::TextEditor* findFileNameBox (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (auto* box = dynamic_cast<juce::TextEditor*> (child); box != nullptr && dynamic_cast<juce::FileBrowserComponent*> (&c) != nullptr)
                return box;

            if (auto* found = findFileNameBox (*child))
                return found;
        }

        return nullptr;
    }

    // Every window the framework has on the desktop, by name, for messages.
    static juce::StringArray windowsOnTheDesktop()
    {
        juce::StringArray names;

        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent (i))
                names.add (c->getName().isNotEmpty() ? c->getName() : juce::String (typeid (*c).name()));

        // A component without a name is listed by its runtime type, so a failure message still
        // tells which window was left behind.
        return names;
    }

    // The names in the presets folder, sorted, joined by "|".
    static juce::String filesInThePresetsFolder()
    {
        juce::StringArray names;

        // Directories are listed too, so a folder created by mistake shows up as a difference.
        // Subfolders aren't searched.
        for (const auto& f : getPresetsFolder().findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());

        // The sort is case-sensitive. A test that builds an expected list has to sort it the same
        // way before comparing the joined strings; an empty folder gives an empty string.
        names.sort (false);
        return names.joinIntoString ("|");
    }

    FakeInput input;
};

using PresetDialogsOnX = PresetDialogFixture;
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

    // Removed so that the table below works on exactly three files: A, B and C.
    getPresetsFolder().getChildFile ("Only.cstlp").deleteFile();

    // Written out of order, so that the expected steps come from sorting the names and not from
    // the order of creation.
    for (auto* name : { "C", "A", "B" })
        writePreset (name);

    // The sorted folder is A, B, C at positions 0, 1, 2. From "C", +1 would be position 3 and
    // wraps to "A"; from "A", -1 wraps to "C". In the last row a match that ignored case would
    // find "B" and load "C", so "A" proves that "b" counts as unknown.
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
        // Only the name is set, nothing is loaded: the arrows find their starting point from the
        // preset's name alone.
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

    // The pan of 0.7 gets a transaction of its own, and the wait after it lets the value reach the
    // tree. Without that wait the change could be written together with the load, and one undo
    // would take back both.
    own.undoManager.beginNewTransaction();
    own.setParameterValueWithGesture ("x_pos", 0.7f);
    pumpMessages (treeFlushMs);

    editor->loadPreset (file);
    // The loaded values must reach the tree as well before there is anything to undo.
    pumpMessages (treeFlushMs);
    EXPECT_FLOAT_EQ (trackState::rawValue (own, "x_pos"), 0.1f);
    EXPECT_FLOAT_EQ (trackState::rawValue (own, "spread"), 150.0f);

    // A single undo has to bring back both parameters: x_pos from 0.1 to the 0.7 set by hand, and
    // spread from 150 to 100, the value this instance had without ever setting it.
    own.undoManager.undo();
    EXPECT_FLOAT_EQ (trackState::rawValue (own, "x_pos"), 0.7f);
    EXPECT_FLOAT_EQ (trackState::rawValue (own, "spread"), 100.0f);
}

TEST_F (PresetMenu, AnUnreadableFileSaysSoAndLeavesTheInstanceAsItWas)
{
    const auto bad = getPresetsFolder().getChildFile ("Broken.cstlp");
    ASSERT_TRUE (bad.replaceWithText ("not a preset"));
    // A value and a name that differ from a fresh instance's, so that a load which reset the
    // instance before failing would be noticed.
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

    // The same call toggles: it closes the browser when it finds it open.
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

    // Reads the file itself rather than loading it, to prove that exactly the two locked settings
    // were written and gridOpacity was not.
    const auto saved = juce::ValueTree::fromXml (file.loadFileAsString()).getChildWithName ("Settings");
    ASSERT_TRUE (saved.isValid());
    EXPECT_EQ (saved.getNumProperties(), 2);
    EXPECT_DOUBLE_EQ ((double) saved.getProperty ("circleScale"), 1.2);
    EXPECT_FALSE ((bool) saved.getProperty ("heightIsLevel"));

    // Another open editor follows through the change message.
    VeltraneProcessor second;
    VeltraneEditor other (second);
    // Both settings are moved away from what the file holds, so the load has something to change.
    // The second editor is refreshed by hand and must show 1 first; otherwise the later 0 would
    // prove nothing.
    ui->settings.setValue ("circleScale", 0.7);
    ui->settings.setValue ("heightIsLevel", true);
    other.refreshUi();
    ASSERT_EQ (other.body.stageArea.axisSwitch.selected, 1);

    editor->loadPreset (file);
    EXPECT_FLOAT_EQ (ui->settings.circleScale(), 1.2f);
    EXPECT_FALSE (ui->settings.heightIsLevel());
    // The change message arrives through the queue, so the second editor follows only once
    // messages are pumped. The shared settings themselves are checked right after the load,
    // without waiting.
    EXPECT_TRUE (pumpUntil ([&] { return other.body.stageArea.axisSwitch.selected == 0; }));

    // With the lock off at load time the stored value is ignored.
    lock ("circleScale", false);
    // The file still holds 1.2, so reading 0.7 after the load shows that the lock is checked when
    // loading, not only when saving.
    ui->settings.setValue ("circleScale", 0.7);
    editor->loadPreset (file);
    EXPECT_FLOAT_EQ (ui->settings.circleScale(), 0.7f);
}

TEST_F (PresetMenu, ALockedSettingNeverSetTravelsAsItsDefaultAndEmptyValuesAreSkipped)
{
    lock ("heightIsLevel", true);
    lock ("gridOpacity", true);
    ASSERT_FALSE (ui->settings.props.containsKey ("heightIsLevel"));

    // Neither setting has a stored value here, so the captured ones are the defaults, true and
    // 0.3. The tolerance allows for 0.3 passing through a float.
    const auto captured = editor->captureLockedSettings();
    EXPECT_TRUE ((bool) captured.getProperty ("heightIsLevel"));
    EXPECT_NEAR ((double) captured.getProperty ("gridOpacity"), 0.3, 1e-6);

    const auto file = getPresetsFolder().getChildFile ("Plain.cstlp");
    ASSERT_TRUE (editor->savePreset (file));
    // Both are moved off their defaults, so that only values really stored in the file can bring
    // them back.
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
    // Empty text would read as false too, so the check above can't tell a skipped value from one
    // that was overwritten. The stored text "0" can.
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
    // The name changes only after a successful save, so the instance never claims a preset that
    // wasn't written.
    EXPECT_EQ (own.getPresetName(), "Mine");
}

TEST_F (PresetMenu, TheSaveDialogOffersTheNameWithItsExtensionAppendsOneThatIsMissingAndAsksBeforeReplacing)
{
    const auto folder = getPresetsFolder();
    const auto vocals = writePreset ("Vocals 1", 0.2f);
    const auto fallback = writePreset ("Default", 0.2f);
    // The files hold a pan of 0.2 and the instance 0.9. Reading a file back therefore tells
    // whether it was kept (0.2) or overwritten (0.9).
    own.setParameterValueWithGesture ("x_pos", 0.9f);
    own.setPresetName ("Vocals 1");

    juce::File answer;
    cstl::ui::PresetChooserRequest seen;
    // Stands in for the real dialog: it keeps the request for the checks below and answers with
    // whatever file the test has put in "answer".
    cstl::ui::ScopedPresetChooserAnswer chooser ([&] (const cstl::ui::PresetChooserRequest& request)
    {
        seen = request;
        return answer;
    });

    int asked = 0;
    bool replace = false;
    // Replies at once with the test's choice and counts the questions. Each one must be about
    // "Default.cstlp"; a question about "Vocals 1.cstlp" would mean that the ".2" had been taken
    // for an extension.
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
        // The answer is handled through the message queue, so nothing is saved until messages are
        // pumped.
        pumpMessages (30);
    };

    // "Vocals 1.2" keeps its ".2": a new file, and "Vocals 1.cstlp" stays as it was.
    saveAs (folder.getChildFile ("Vocals 1.2"));
    EXPECT_EQ (seen.initialFile, vocals);
    EXPECT_EQ (seen.flags & juce::FileBrowserComponent::warnAboutOverwriting, 0); // the editor asks itself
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

    // The full name is asked about too; a cancel does nothing.
    replace = false;
    saveAs (fallback);
    EXPECT_EQ (asked, 3);
    // Renamed first, so that a cancel, which comes back as an empty file, would show if it changed
    // the name.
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

    // A folder exists but is not a file, so choosing it loads nothing.
    answer = getPresetsFolder();
    editor->showOpenDialog();
    pumpMessages (30);
    EXPECT_EQ (own.getPresetName(), "Default");

    // A dialog replaced by a newer one does nothing; the newer one counts.
    answer = file;
    editor->showOpenDialog();
    // This file doesn't exist. If the name became "Far" below, the first request would have been
    // carried out although a second one had replaced it.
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
    // The answer is still the valid "Far" file, and the processor outlives the editor. Only
    // dropping the request when the editor goes keeps the name at "Mine".
    editor->showOpenDialog();
    editor.reset();
    pumpMessages (30);
    EXPECT_EQ (own.getPresetName(), "Mine");
}

//==============================================================================
TEST_F (PresetDialogsOnX, TheFileDialogsCloseWithTheEditorAndSaveNothing)
{
    VELTRANE_RUN_UNDER_X();

    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "the system's own dialog is a process of its own here";

    ASSERT_TRUE (input.isAvailable()) << "no XTest";

    const struct { const char* label; int row; } menuRows[] = { { "Save preset...", 0 }, { "Open preset file...", 1 } };

    for (const auto& menuRow : menuRows)
    {
        SCOPED_TRACE (menuRow.label);

        // The first pass destroys the fixture's editor, so the second needs a new one on the same
        // processor.
        if (editor == nullptr)
            editor = std::make_unique<VeltraneEditor> (own);

        ASSERT_TRUE (showEditor());
        ASSERT_NE (openDialog (menuRow.row), nullptr) << "no dialog opened";

        // The host closes the plug-in window while the dialog is open.
        editor.reset();
        pumpMessages (200);
        // Fatal, because a window left open here would be found by the next pass and mistaken for
        // its own dialog.
        ASSERT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), 0);
        ASSERT_EQ (juce::Desktop::getInstance().getNumComponents(), 0) << windowsOnTheDesktop().joinIntoString (", ");
        EXPECT_EQ (filesInThePresetsFolder(), "");
    }
}

TEST_F (PresetDialogsOnX, TheReplaceBoxWearsTheKitsLookAndClosesWithTheEditor)
{
    VELTRANE_RUN_UNDER_X();

    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "the system's own dialog is a process of its own here";

    ASSERT_TRUE (input.isAvailable()) << "no XTest";
    const auto taken = writePreset ("Taken", 0.2f);
    own.setParameterValueWithGesture ("x_pos", 0.9f);
    const auto before = filesInThePresetsFolder();

    ASSERT_TRUE (showEditor());
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr) << "no dialog opened";
    ASSERT_TRUE (typeName (*dialog, "Taken"));

    juce::AlertWindow* box = nullptr;
    ASSERT_TRUE (pumpUntil ([&] { return (box = findWindow<juce::AlertWindow>()) != nullptr && box->isShowing(); }, 5000))
        << "no Replace box";
    // Compares addresses: the box must use the editor's own look and feel object, not merely one
    // of the same kind. Checked now, because the editor is destroyed next.
    EXPECT_EQ (&box->getLookAndFeel(), &editor->lnf);
    EXPECT_EQ (box->getNumButtons(), 2);

    // The host closes the plug-in window while the box asks.
    editor.reset();
    pumpMessages (200);
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), 0);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0) << windowsOnTheDesktop().joinIntoString (", ");

    EXPECT_EQ (filesInThePresetsFolder(), before);
    VeltraneProcessor reader;
    // The same file names don't prove that nothing was saved, since replacing "Taken" would keep
    // its name. The pan of 0.2 inside does; an overwritten file would hold 0.9.
    ASSERT_TRUE (reader.loadPresetFile (taken, nullptr));
    EXPECT_FLOAT_EQ (trackState::rawValue (reader, "x_pos"), 0.2f);
}

TEST_F (PresetDialogsOnX, TypedNamesAreTrimmedAndNamesAFileSystemRefusesSayTheSaveFailedBeforeAnythingIsWritten)
{
    VELTRANE_RUN_UNDER_X();

    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "the system's own dialog is a process of its own here";

    ASSERT_TRUE (input.isAvailable()) << "no XTest";
    ASSERT_TRUE (showEditor());

    // A null savedAs means the save must fail. These rows cover a blank name, reserved device
    // names in either case and with an extension, a trailing dot, and forbidden characters. The
    // last two are trimmed and saved, and " Bass .cstlp" also loses the space before its
    // extension.
    const struct { const char* typed; const char* savedAs; } table[] = {
        { "  ", nullptr },
        { "CON", nullptr },
        { "nul.txt", nullptr },
        { "Com1", nullptr },
        { "LPT9", nullptr },
        { "Mix.", nullptr },
        { "a<b", nullptr },
        { "a>b", nullptr },
        { "a:b", nullptr },
        { "a\"b", nullptr },
        { "a|b", nullptr },
        { "a?b", nullptr },
        { "a*b", nullptr },
        { "a\\b", nullptr },
        { "  Lead Vox  ", "Lead Vox.cstlp" },
        { " Bass .cstlp", "Bass.cstlp" },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (juce::String ("typed \"") + row.typed + "\"");
        own.setPresetName ("Mine");
        // Hidden so that the failure message from the row before can't pass for this one's.
        editor->toast.setVisible (false);
        // Taken anew for each row because saved files stay: "Lead Vox.cstlp" is already there when
        // " Bass .cstlp" is typed.
        const auto before = filesInThePresetsFolder();

        auto* dialog = openDialog();
        ASSERT_NE (dialog, nullptr) << "no dialog opened";
        ASSERT_TRUE (typeName (*dialog, row.typed));
        // The old dialog must be gone before the next row looks for one, since findWindow() can't
        // tell the two apart. The short pump after it lets the chosen name be handled.
        ASSERT_TRUE (pumpUntil ([&] { return findWindow<juce::FileChooserDialogBox>() == nullptr; }, 5000));
        pumpMessages (50);

        if (row.savedAs == nullptr)
        {
            EXPECT_EQ (toastText(), "This preset couldn't be saved");
            EXPECT_EQ (own.getPresetName(), "Mine");
            EXPECT_EQ (filesInThePresetsFolder(), before);
        }
        else
        {
            EXPECT_EQ (own.getPresetName(), juce::File (row.savedAs).getFileNameWithoutExtension());
            // The expected list is the one from before plus the new file: "Lead Vox.cstlp" and
            // "Bass.cstlp" sort to "Bass.cstlp|Lead Vox.cstlp". Empty entries are removed so that
            // a folder that was empty adds no stray separator.
            auto expected = juce::StringArray::fromTokens (before, "|", "");
            expected.add (row.savedAs);
            expected.removeEmptyStrings();
            expected.sort (false);
            EXPECT_EQ (filesInThePresetsFolder(), expected.joinIntoString ("|"));
        }
    }
}
