// Preset files: saving, loading both generations, the presets folder and its list, and
// the default preset a new instance loads.

#include <gtest/gtest.h>

#include "StateTestKit.h"
#include "engine/PresetFiles.h"
#include "support/TestEnvironment.h"

using namespace veltrane::test;

namespace
{
// The assertion is fatal only inside this helper: a failed write returns from here and the calling
// test runs on, so its later checks fail as well.
void write (const juce::File& file, const juce::String& text)
{
    // Lets a test name a file in a folder that does not exist yet, as the list test does with
    // "sub/d.cstlp".
    file.getParentDirectory().createDirectory();
    // The null line ending leaves the text's own line breaks as they are, so a case such as " \r\n
    // " reaches the disk unchanged.
    ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
}

// The attributes are spliced in unescaped, so the caller passes complete name="value" pairs. The
// result is a single empty root element with no children.
juce::String oldPresetXml (const juce::String& attributes)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Veltrane " + attributes + "/>\r\n";
}

// The "compensation on" case below searches this text for BypassGainCompensation="1" and replaces
// it. If the spelling here changes, that replacement finds nothing, and the case would feed in the
// neutral settings while expecting them to be rejected.
const juce::String neutralOld = "x_pos=\"0.5\" width=\"100\" Ftfreq=\"20\" FtQ=\"0.01\" BypassGainCompensation=\"1\"";

class PresetFiles : public ::testing::Test
{
protected:
    // Has to stay the first member. Members are built in the order they are declared, and both the
    // folder lookup and the processor, which looks for a default preset as it starts, must already
    // see the temporary home.
    ScopedTempHome home;
    juce::File folder = getPresetsFolder();
    VeltraneProcessor processor;
};
} // namespace

TEST_F (PresetFiles, SavingNamesTheFileAndThePresetWithItsExtension)
{
    // The rows share one folder and one processor, so the second save overwrites the file of the
    // first. The order matters too: "Tight" comes last and is the name the failed save at the end
    // must leave in place.
    const struct
    {
        const char* given;
        const char* written;
    } cases[] = { { "My Mix", "My Mix.cstlp" }, { "My Mix.xml", "My Mix.cstlp" }, { "Tight.cstlp", "Tight.cstlp" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.given);
        ASSERT_TRUE (processor.savePresetFile (folder.getChildFile (c.given), {}));
        EXPECT_TRUE (folder.getChildFile (c.written).existsAsFile());
        EXPECT_EQ (processor.getPresetName(), folder.getChildFile (c.written).getFileNameWithoutExtension());
    }

    // A foreign extension is replaced and not added to, so "My Mix.xml" leaves one file, "My
    // Mix.cstlp", and nothing under the name that was asked for.
    EXPECT_FALSE (folder.getChildFile ("My Mix.xml").exists());

    // A failed write keeps the name.
    EXPECT_FALSE (processor.savePresetFile (folder.getChildFile ("missing folder").getChildFile ("X"), {}));
    EXPECT_EQ (processor.getPresetName(), "Tight");
}

TEST_F (PresetFiles, ASavedPresetHoldsTheVersionWithoutBypassAndSettingsOnlyWhenGiven)
{
    // Bypass is moved off its default, so a save that skipped only default values would still
    // write it and fail the attribute count below.
    setPlain (processor, "Bypass", 1.0f);
    setPlain (processor, "spread", 140.0f);

    juce::ValueTree settings ("Settings");
    settings.setProperty ("heightIsLevel", true, nullptr);

    ASSERT_TRUE (processor.savePresetFile (folder.getChildFile ("With"), settings));
    ASSERT_TRUE (processor.savePresetFile (folder.getChildFile ("Without"), {}));

    for (const auto* name : { "With", "Without" })
    {
        SCOPED_TRACE (name);
        const auto text = folder.getChildFile (juce::String (name) + ".cstlp").loadFileAsString();
        // Checked on the raw text, because an XML parser treats \r\n and \n alike and would hide a
        // change of line ending.
        EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

        const auto xml = juce::parseXML (text);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "VeltranePreset");
        EXPECT_EQ (xml->getStringAttribute ("version"), "2");

        const auto* params = xml->getChildByName ("Params");
        ASSERT_NE (params, nullptr);
        // Compared by position, so the order in which parameters are written is part of what this
        // test fixes. With exactly seven attributes allowed, Bypass cannot slip in as an eighth.
        const juce::StringArray order { "x_pos", "spread", "trackGain", "sidesHpfFreq", "sidesHpfSlope", "sidesHpfQ", "gainMatch" };
        ASSERT_EQ (params->getNumAttributes(), 7);

        for (int i = 0; i < 7; ++i)
            EXPECT_EQ (params->getAttributeName (i), order[i]);

        EXPECT_EQ (params->getDoubleAttribute ("spread"), 140.0);
        // "Params" is the first child. "Settings" follows as the second when a valid tree was
        // passed, and an invalid tree adds no empty element.
        EXPECT_EQ (xml->getNumChildElements(), juce::String (name) == "With" ? 2 : 1);
    }

    const auto with = juce::parseXML (folder.getChildFile ("With.cstlp"));
    EXPECT_EQ (with->getChildElement (1)->getTagName(), "Settings");
    EXPECT_TRUE (with->getChildElement (1)->getBoolAttribute ("heightIsLevel"));
}

TEST_F (PresetFiles, APresetComesBackWithItsSettingsButNeverTouchesBypassOrTrack)
{
    setPlain (processor, "x_pos", 0.2f);
    setPlain (processor, "trackGain", -9.3f);
    setPlain (processor, "sidesHpfSlope", 3.0f);
    // Captured before saving and compared as a whole tree after loading, so all seven values have
    // to survive the trip through text, including -9.3, which has no exact binary form.
    const auto saved = processor.captureParamsTree();

    juce::ValueTree settings ("Settings");
    settings.setProperty ("uiScale", 1.25, nullptr);
    ASSERT_TRUE (processor.savePresetFile (folder.getChildFile ("Round"), settings));

    // A second instance starts from its own defaults, so matching values can only have come from
    // the file. Its bypass and track name are set to differ from those of the saving instance,
    // which shows that they stay behind.
    VeltraneProcessor other;
    setPlain (other, "Bypass", 1.0f);
    other.setTrackName ("Kick", true);
    juce::ValueTree settingsOut;

    ASSERT_TRUE (other.loadPresetFile (folder.getChildFile ("Round.cstlp"), &settingsOut));
    EXPECT_TRUE (other.captureParamsTree().isEquivalentTo (saved));
    EXPECT_EQ ((double) settingsOut.getProperty ("uiScale"), 1.25);
    EXPECT_EQ (other.getPresetName(), "Round");
    EXPECT_EQ (plain (other, "Bypass"), 1.0f);
    EXPECT_EQ (other.getTrackName(), "Kick");

    // A hand-edited preset that carries the bypass still leaves it alone.
    write (folder.getChildFile ("Edited.cstlp"),
           "<VeltranePreset version=\"2\"><Params spread=\"50\" Bypass=\"0\"/></VeltranePreset>");
    // The output tree still holds the settings of "Round" from the load above. Finding it invalid
    // afterwards shows that a current preset without "Settings" clears it, so a caller can't
    // mistake earlier settings for those of this file.
    ASSERT_TRUE (other.loadPresetFile (folder.getChildFile ("Edited.cstlp"), &settingsOut));
    EXPECT_EQ (plain (other, "spread"), 50.0f);
    EXPECT_EQ (plain (other, "Bypass"), 1.0f);
    EXPECT_FALSE (settingsOut.isValid());

    // No "Params": nothing changes but the name.
    write (folder.getChildFile ("Bare.cstlp"), "<VeltranePreset version=\"2\"><Settings a=\"1\"/></VeltranePreset>");
    // Taken after "Edited" was loaded, so it holds spread 50. A load that fell back to defaults
    // when "Params" is absent would differ from it.
    const auto before = other.captureParamsTree();
    ASSERT_TRUE (other.loadPresetFile (folder.getChildFile ("Bare.cstlp"), &settingsOut));
    EXPECT_TRUE (other.captureParamsTree().isEquivalentTo (before));
    // Read as text because XML attributes carry no type: a number saved in "Settings" comes back
    // as a string, and the reader has to convert it.
    EXPECT_EQ (settingsOut.getProperty ("a").toString(), "1");
    EXPECT_EQ (other.getPresetName(), "Bare");
}

TEST_F (PresetFiles, OldPresetsLoadAsXmlAndAsScrambledText)
{
    // Old widths are rescaled on loading: 150 becomes spread 100 here, and 30 becomes 20 in the
    // default preset test, two thirds in both. The first row stores no width and the second no
    // x_pos, so they also cover the values used for absent attributes.
    const struct
    {
        const char* file;
        juce::String text;
        float pan, spread;
    } cases[] = {
        { "Old xml.cstlp", oldPresetXml ("x_pos=\"0.25\" Bypass=\"1\" ID=\"Old\" colour=\"ff00ff00\" presetName=\"P\""), 0.25f, 66.5f },
        { "Old scrambled.cstlp", scramblePresetText (oldPresetXml ("width=\"150\" Bypass=\"1\" ID=\"Old\"")), 0.5f, 100.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        VeltraneProcessor p;
        // The files carry ID, colour or both. The values read here, before loading, must still
        // stand afterwards, since a preset does not rename or recolour the track.
        const auto name = p.getTrackName();
        const auto colour = p.getTrackColour();
        // A marker type tells "left alone" from "cleared". An old preset leaves the output tree as
        // it was, unlike a current one without settings, which makes it invalid.
        juce::ValueTree settingsOut ("Untouched");
        write (folder.getChildFile (c.file), c.text);

        ASSERT_TRUE (p.loadPresetFile (folder.getChildFile (c.file), &settingsOut));
        EXPECT_NEAR (plain (p, "x_pos"), c.pan, 1.0e-5f);
        EXPECT_NEAR (plain (p, "spread"), c.spread, 1.0e-4f);
        EXPECT_EQ (plain (p, "sidesHpfFreq"), 20.0f);
        EXPECT_EQ (plain (p, "gainMatch"), 1.0f);
        EXPECT_NEAR (plain (p, "trackGain"), -3.0f, 1.0e-4f);
        // Both files say Bypass="1", so 0 shows that the stored bypass is ignored in the old
        // format too.
        EXPECT_EQ (plain (p, "Bypass"), 0.0f);
        EXPECT_EQ (p.getTrackName(), name);
        EXPECT_EQ (p.getTrackColour(), colour);
        EXPECT_EQ (p.getPresetName(), folder.getChildFile (c.file).getFileNameWithoutExtension());
        EXPECT_TRUE (settingsOut.hasType ("Untouched"));
    }
}

TEST_F (PresetFiles, AnUnreadableFileChangesNothing)
{
    // Values other than the defaults, so that a failed load which reset the processor would show.
    // The preset name is part of the saved state, so comparing states covers it as well.
    setPlain (processor, "spread", 33.0f);
    processor.setPresetName ("Kept");
    const auto before = stateOf (processor);

    // A directory with a preset's extension exists but can't be read as a file. Its row has null
    // text, so the loop does not try to write over it.
    folder.getChildFile ("Folder.cstlp").createDirectory();
    // "Cut" already contains a complete spread="50" before it breaks off, so it catches a loader
    // that applies values while still reading. The last three rows put a negative number, a very
    // large one, and one far above the four characters that follow in front of the dot.
    const struct
    {
        const char* file;
        const char* text; // null: not written
    } cases[] = {
        { "Missing.cstlp", nullptr },
        { "Folder.cstlp", nullptr },
        { "Empty.cstlp", "" },
        { "Blank.cstlp", " \r\n " },
        { "Garbage.cstlp", "\x01\x02 not a preset at all" },
        { "Cut.cstlp", "<VeltranePreset version=\"2\"><Params spread=\"50\"" },
        { "Negative.cstlp", "-1.AAAA" },
        { "Huge.cstlp", "2000000000.AAAA" },
        { "Short.cstlp", "40.AAAA" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto file = folder.getChildFile (c.file);

        if (c.text != nullptr)
            write (file, c.text);

        juce::ValueTree settingsOut ("Untouched");
        EXPECT_FALSE (processor.loadPresetFile (file, &settingsOut));
        // An unreadable file is not taken for the neutral default either, so "can't be read" and
        // "read and found neutral" stay separate answers.
        EXPECT_FALSE (isNeutralLegacyDefault (file));
        EXPECT_TRUE (settingsOut.hasType ("Untouched"));
        EXPECT_EQ (stateOf (processor), before);
    }
}

TEST (PresetNeutralDefault, OnlyAScrambledOldPresetOfTheNeutralSettingsIsSkipped)
{
    ScopedTempHome home;
    const auto file = getPresetsFolder().getChildFile ("Default.cstlp");

    // The rows close in on each limit from both sides: x_pos 0.505 passes and 0.51 fails, width
    // 100.4 and 101, Ftfreq 21 and 22 or 0 and -2, FtQ 0.015 and 0.02, compensation 0.5 and 0.4. A
    // missing compensation passes, but a missing pan does not. The last two rows show that
    // scrambling and the old root element are both required.
    const struct
    {
        const char* what;
        juce::String text;
        bool neutral;
    } cases[] = {
        { "neutral", scramblePresetText (oldPresetXml (neutralOld)), true },
        { "near enough", scramblePresetText (oldPresetXml ("x_pos=\"0.505\" width=\"100.4\" Ftfreq=\"0\" FtQ=\"0.015\" BypassGainCompensation=\"0.5\"")), true },
        { "as PARAM children", scramblePresetText ("<Veltrane><PARAM id=\"x_pos\" value=\"0.5\"/><PARAM id=\"width\" value=\"100\"/>"
                                                   "<PARAM id=\"Ftfreq\" value=\"21\"/><PARAM id=\"FtQ\" value=\"0.01\"/></Veltrane>"), true },
        { "compensation not stored", scramblePresetText (oldPresetXml ("x_pos=\"0.5\" width=\"100\" Ftfreq=\"20\" FtQ=\"0.01\"")), true },
        { "panned", scramblePresetText (oldPresetXml ("x_pos=\"0.51\" width=\"100\" Ftfreq=\"20\" FtQ=\"0.01\"")), false },
        { "width moved", scramblePresetText (oldPresetXml ("x_pos=\"0.5\" width=\"101\" Ftfreq=\"20\" FtQ=\"0.01\"")), false },
        { "filter on", scramblePresetText (oldPresetXml ("x_pos=\"0.5\" width=\"100\" Ftfreq=\"22\" FtQ=\"0.01\"")), false },
        { "filter below 0", scramblePresetText (oldPresetXml ("x_pos=\"0.5\" width=\"100\" Ftfreq=\"-2\" FtQ=\"0.01\"")), false },
        { "Q moved", scramblePresetText (oldPresetXml ("x_pos=\"0.5\" width=\"100\" Ftfreq=\"20\" FtQ=\"0.02\"")), false },
        { "compensation on", scramblePresetText (oldPresetXml (neutralOld.replace ("BypassGainCompensation=\"1\"", "BypassGainCompensation=\"0.4\""))), false },
        { "pan not stored", scramblePresetText (oldPresetXml ("width=\"100\" Ftfreq=\"20\" FtQ=\"0.01\"")), false },
        { "plain XML of neutral settings", oldPresetXml (neutralOld), false },
        { "scrambled current preset", scramblePresetText ("<VeltranePreset x_pos=\"0.5\" width=\"100\" Ftfreq=\"20\" FtQ=\"0.01\"/>"), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        write (file, c.text);
        EXPECT_EQ (isNeutralLegacyDefault (file), c.neutral);
    }
}

TEST (PresetDefault, ANewInstanceLoadsTheDefaultPresetUnlessItIsTheOldNeutralOne)
{
    ScopedTempHome home;
    const auto file = getPresetsFolder().getChildFile ("Default.cstlp");

    // The name is "Default" in all rows, so only the spread tells whether a file was applied. For
    // the old neutral preset, two thirds of width 100 would be about 67; reading 100 shows that
    // the file was skipped.
    const struct
    {
        const char* what;
        juce::String text;
        float spread;
        const char* presetName;
    } cases[] = {
        { "no default preset", {}, 100.0f, "Default" },
        { "current format, whatever it holds", "<VeltranePreset version=\"2\"><Params spread=\"42\" Bypass=\"1\"/></VeltranePreset>", 42.0f, "Default" },
        { "old neutral: skipped", scramblePresetText (oldPresetXml (neutralOld)), 100.0f, "Default" },
        { "other old: loaded", scramblePresetText (oldPresetXml ("width=\"30\"")), 20.0f, "Default" },
        { "unreadable: ignored", "-1.AAAA", 100.0f, "Default" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Removes the file of the previous row. The first row has empty text and writes nothing,
        // so it runs with no default preset at all.
        file.deleteFile();

        if (c.text.isNotEmpty())
            write (file, c.text);

        // Built after the file is in place, because the instance picks up the default preset by
        // itself: no load call follows.
        VeltraneProcessor p;
        EXPECT_NEAR (plain (p, "spread"), c.spread, 1.0e-4f);
        EXPECT_EQ (plain (p, "Bypass"), 0.0f);
        EXPECT_EQ (p.getPresetName(), c.presetName);

        // Nothing to undo in a new instance: copyState writes any pending values into the tree.
        p.apvts.copyState();
        EXPECT_FALSE (p.undoManager.canUndo());
    }
}

TEST (PresetFolder, FollowsTheTestDataVariableOrTheDocuments)
{
    ScopedTempHome home;
    const auto documents = home.getHome().getChildFile ("Documents").getChildFile ("Castorel_Veltrane").getChildFile ("Presets");
    const auto dataDir = home.getHome().getChildFile ("data");

    // Needs CSTL_TEST_DATA_DIR to be unset or empty at this point, since a set variable takes
    // precedence over the documents folder.
    EXPECT_EQ (getPresetsFolder(), documents);
    EXPECT_TRUE (documents.isDirectory());

    // An empty value counts as not set. Otherwise the folder would be resolved against an empty
    // path.
    setenv ("CSTL_TEST_DATA_DIR", "", 1);
    EXPECT_EQ (getPresetsFolder(), documents);

    ASSERT_TRUE (dataDir.createDirectory());
    setenv ("CSTL_TEST_DATA_DIR", dataDir.getFullPathName().toRawUTF8(), 1);
    // Checked before the lookup, so that finding the directory two lines later proves the lookup
    // itself creates it.
    EXPECT_FALSE (dataDir.getChildFile ("Veltrane Presets").exists());
    EXPECT_EQ (getPresetsFolder(), dataDir.getChildFile ("Veltrane Presets"));
    EXPECT_TRUE (dataDir.getChildFile ("Veltrane Presets").isDirectory());
}

TEST (PresetFolder, ListsItsPresetFilesIgnoringCase)
{
    ScopedTempHome home;
    const auto folder = getPresetsFolder();

    // Written out of order and in mixed case: a plain character sort would put "B" before "a". The
    // text file and the one in a subfolder must not be listed.
    for (const auto* name : { "c.cstlp", "B.cstlp", "a.cstlp", "notes.txt", "sub/d.cstlp" })
        write (folder.getChildFile (name), "<VeltranePreset/>");

    // The right extension on a directory is not enough; the list holds files only.
    folder.getChildFile ("e.cstlp").createDirectory();

    juce::StringArray names;

    for (const auto& f : getPresetFiles())
        names.add (f.getFileName());

    EXPECT_EQ (names, juce::StringArray ({ "a.cstlp", "B.cstlp", "c.cstlp" }));
}

TEST (PresetNames, OnlyNamesEveryFileSystemTakesArePortable)
{
    // Device names are compared without regard to case and only up to the first dot, ignoring a
    // space before it. So "AUX .txt" and "prn.a.b" fail, while "CONSOLE" and "COM10" pass because
    // their first part is longer than the device name.
    const struct { const char* name; bool portable; } table[] = {
        { "Lead Vox", true },
        { "Vocals 1.2", true },
        { " Leading space", true },
        { ".hidden", true },
        { "Drums (room) #2 & more", true },
        { "CONSOLE", true },        // a device name only when it is the whole first part
        { "COM10", true },
        { "LPTX", true },
        { "", false },
        { "   ", false },
        { "Mix.", false },          // Windows drops a trailing dot or space
        { "Mix ", false },
        { "..", false },
        { "CON", false },
        { "con", false },
        { "Nul.txt", false },       // also with an extension
        { "AUX .txt", false },
        { "prn.a.b", false },
        { "COM1", false },
        { "com9", false },
        { "LPT1", false },
        { "lpt9.x", false },
        { "COM0", false },
    };

    for (const auto& row : table)
        EXPECT_EQ (isPortablePresetName (row.name), row.portable) << '"' << row.name << '"';

    // Set between two letters, so neither the start nor the end of the name can be the reason for
    // the refusal.
    for (const auto c : juce::String ("<>:\"/\\|?*"))
        EXPECT_FALSE (isPortablePresetName ("A" + juce::String::charToString (c) + "B")) << (char) c;

    // Samples the control characters up to 31, the last one before the space, which is allowed
    // inside a name.
    for (const juce::juce_wchar c : { 1, 9, 10, 13, 31 })
        EXPECT_FALSE (isPortablePresetName ("A" + juce::String::charToString (c) + "B")) << (int) c;

    EXPECT_FALSE (isPortablePresetName (juce::String (juce::CharPointer_UTF8 ("COM\xc2\xb9"))));
    // The literal is split because "c" is a hex digit: unsplit, the compiler would read it as part
    // of the escape before it. The accepted name shows that characters outside ASCII are not
    // refused as such.
    EXPECT_TRUE (isPortablePresetName (juce::String (juce::CharPointer_UTF8 ("Br\xc3\xbc" "cke"))));
}
