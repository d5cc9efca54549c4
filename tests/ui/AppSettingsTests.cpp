/*
 * Tests the settings store on real files below a temporary home folder: the text a value becomes,
 * how files are parsed, and how changes from several objects and processes come together. A
 * changed value first waits in the pending map of the shared state, and one writer thread per
 * process flushes it to disk. The tests therefore poll the file or the map, or close the settings,
 * which finishes the write. Some reach into the state and the writer to fix the order of steps,
 * and some make writes fail, repair the cause and wait for the retry.
 */
#include "ui/AppSettings.h"
#include "ui/UiShared.h"
#include "support/FileEventWatch.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>

namespace juce
{
// gtest finds this by argument lookup, so it must be in the namespace of StringArray. Failed
// comparisons then print the strings instead of raw bytes.
static void PrintTo (const StringArray& strings, std::ostream* os)
{
    *os << "{ " << strings.joinIntoString (", ") << " }";
}
} // namespace juce

namespace
{
using cstl::AppSettings;
using veltrane::test::FileEventWatch;

// The condition is tested before the clock, so it runs at least once, and it may run many times,
// every 5 ms or so. A timeout only returns false; the caller has to assert on it.
bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::Thread::sleep (5);
    }

    return true;
}

// Returns a copy made under the lock, because the writer thread takes changes out of this map and
// puts them back while a test looks at it.
juce::StringPairArray pendingOf (AppSettings& settings)
{
    const std::lock_guard<std::mutex> lock (settings.state->pendingMutex);
    return settings.state->pending;
}

// The VALUE elements of a settings file in document order, as "name=val".
juce::StringArray entriesOf (const juce::File& file)
{
    juce::StringArray entries;

    // A missing file or one that does not parse gives an empty list, so tests can poll with this
    // before the first write. Unlike loadFile it keeps duplicate names.
    if (auto root = juce::parseXML (file))
        for (auto* child : root->getChildIterator())
            entries.add (child->getStringAttribute ("name") + "=" + child->getStringAttribute ("val"));

    return entries;
}

// Building the text through XmlElement escapes the values, so cases may hold any characters.
juce::String settingsText (std::initializer_list<std::pair<const char*, const char*>> values)
{
    juce::XmlElement root ("PROPERTIES");

    for (const auto& [name, val] : values)
    {
        auto* child = root.createNewChildElement ("VALUE");
        child->setAttribute ("name", name);
        child->setAttribute ("val", val);
    }

    return root.toString();
}

// The members depend on their order: folder is made from home, and file from folder. gtest builds
// a new fixture for each test, so no settings file is carried over from one to the next.
struct AppSettingsTest : ::testing::Test
{
    veltrane::test::ScopedTempHome home;
    juce::File folder = home.getHome().getChildFile (".config/Castorel/Veltrane");
    juce::File file = folder.getChildFile ("Veltrane.settings");

    // Parses the file anew on each call, so it shows what was really written and not what a
    // settings object holds in memory. The fallback text tells a missing key from an empty value.
    juce::String valueOnDisk (const juce::String& key) const
    {
        return AppSettings::loadFile (file).getValue (key, "<missing>");
    }
};

//==============================================================================
TEST_F (AppSettingsTest, theFileIsNamedAfterTheSettingsInTheCastorelFolder)
{
    EXPECT_EQ (cstl::settingsFolder(), home.getHome().getChildFile (".config/Castorel"));

    AppSettings settings ("Veltrane");
    EXPECT_EQ (settings.state->file, file);
    EXPECT_TRUE (folder.isDirectory()) << "the folder is made when the settings open";
    EXPECT_FALSE (file.exists()) << "nothing is written before a value is set";
}

TEST_F (AppSettingsTest, oneKeyIsWrittenAsThisExactText)
{
    {
        // The inner scope closes the settings, which completes the write, so the file can be read
        // below without polling.
        AppSettings settings ("Veltrane");
        settings.setValue ("tooltips", false);
    }

    // Read as raw bytes, so that the line ends and the blank line after the declaration are
    // compared too.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
               "\r\n"
               "<PROPERTIES>\r\n"
               "  <VALUE name=\"tooltips\" val=\"0\"/>\r\n"
               "</PROPERTIES>\r\n");
}

TEST_F (AppSettingsTest, valuesAreStoredAsTheirText)
{
    // Booleans become 1 and 0. The last case holds characters that XML must escape, and has to
    // come back unchanged after writing and parsing.
    const struct
    {
        const char* key;
        juce::var value;
        const char* text;
    } cases[] = {
        { "on", true, "1" },
        { "off", false, "0" },
        { "scale", 1.25, "1.25" },
        { "count", 3, "3" },
        { "name", "Mix <A> & \"B\"", "Mix <A> & \"B\"" },
    };

    {
        AppSettings settings ("Veltrane");

        for (const auto& c : cases)
            settings.setValue (c.key, c.value);
    }

    for (const auto& c : cases)
        EXPECT_EQ (valueOnDisk (c.key), c.text) << c.key;
}

TEST_F (AppSettingsTest, typedGettersReadTheFileAndFallBackToTheirDefaults)
{
    using Getter = std::function<double (const AppSettings&)>;
    // Every getter is wrapped to return a double, so that switches and numbers fit in one table;
    // false and true compare as 0 and 1.
    const Getter heightIsLevel = [] (auto& s) { return s.heightIsLevel(); };
    const Getter ownColours = [] (auto& s) { return s.ownColours(); };
    const Getter bypassAllMode = [] (auto& s) { return s.bypassAllMode(); };
    const Getter gainMatchAllMode = [] (auto& s) { return s.gainMatchAllMode(); };
    const Getter tooltips = [] (auto& s) { return s.tooltips(); };
    const Getter circleScale = [] (auto& s) { return s.circleScale(); };
    const Getter gridOpacity = [] (auto& s) { return s.gridOpacity(); };

    // A key that is present but empty does not count as missing: tooltips is on by default, yet an
    // empty value reads as 0. Text that is no number reads as 0 as well, and a nonzero number such
    // as 2 as true.
    const struct
    {
        const char* key;
        std::optional<const char*> val; // nullopt: not in the file
        Getter get;
        // Compared exactly. The getter's float is widened to double, so 1.4 has to be written as
        // 1.4f here, while 0.75 is the same in both types.
        double expected;
    } cases[] = {
        { "heightIsLevel", std::nullopt, heightIsLevel, 1 },
        { "heightIsLevel", "0", heightIsLevel, 0 },
        { "ownColours", std::nullopt, ownColours, 0 },
        { "ownColours", "2", ownColours, 1 },
        { "bypassAllMode", std::nullopt, bypassAllMode, 0 },
        { "bypassAllMode", "1", bypassAllMode, 1 },
        { "gainMatchAllMode", std::nullopt, gainMatchAllMode, 0 },
        { "gainMatchAllMode", "yes", gainMatchAllMode, 0 },
        { "tooltips", std::nullopt, tooltips, 1 },
        { "tooltips", "", tooltips, 0 },
        { "circleScale", std::nullopt, circleScale, 1.0 },
        { "circleScale", "1.4", circleScale, 1.4f },
        { "circleScale", "", circleScale, 0.0 },
        { "gridOpacity", std::nullopt, gridOpacity, 0.3f },
        { "gridOpacity", "0.75", gridOpacity, 0.75 },
        // Numbers that are not finite (or not as a float) are the default.
        { "circleScale", "nan", circleScale, 1.0 },
        { "circleScale", "inf", circleScale, 1.0 },
        { "gridOpacity", "-inf", gridOpacity, 0.3f },
        { "gridOpacity", "1e300", gridOpacity, 0.3f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + " = " + (c.val ? juce::String (*c.val).quoted() : "missing"));
        // No settings object has made the folder yet in the first round, and the file is written
        // before one is opened.
        folder.createDirectory();

        if (c.val)
        {
            ASSERT_TRUE (file.replaceWithText (settingsText ({ { c.key, *c.val } })));
        }
        else
        {
            // Removes the file of the case before, or its value would be read instead of the
            // default.
            file.deleteFile();
        }

        // Opened only now, because the file has to be in place when the settings read it.
        const AppSettings settings ("Veltrane");
        EXPECT_EQ (c.get (settings), c.expected);
    }
}

TEST_F (AppSettingsTest, loadFile)
{
    const juce::String header ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");

    // For a duplicate name the last value wins but the first position stays: a=1, b=2, a=3 gives
    // a=3, b=2. Element names match in any case, while keys that differ in case remain two
    // entries.
    const struct
    {
        const char* name;
        std::optional<juce::String> text; // nullopt: no file
        juce::StringArray expected;       // "key=value" in order
    } cases[] = {
        { "missing file", std::nullopt, {} },
        { "empty file", juce::String(), {} },
        { "blank file", juce::String (" \r\n\t"), {} },
        { "not XML", juce::String ("heightIsLevel=1"), {} },
        { "wrong root", header + "<SETTINGS><VALUE name=\"a\" val=\"1\"/></SETTINGS>", {} },
        { "lower-case root", header + "<properties><value name=\"a\" val=\"1\"/></properties>", { "a=1" } },
        { "VALUE without name", header + "<PROPERTIES><VALUE val=\"1\"/><VALUE name=\"b\" val=\"2\"/></PROPERTIES>", { "b=2" } },
        { "VALUE without val", header + "<PROPERTIES><VALUE name=\"a\"/></PROPERTIES>", { "a=" } },
        { "empty name", header + "<PROPERTIES><VALUE name=\"\" val=\"1\"/><VALUE name=\"b\" val=\"2\"/></PROPERTIES>", { "b=2" } },
        { "other elements", header + "<PROPERTIES><OTHER name=\"x\" val=\"1\"/><VALUE name=\"b\" val=\"2\"/></PROPERTIES>", { "b=2" } },
        { "duplicate name", header + "<PROPERTIES><VALUE name=\"a\" val=\"1\"/><VALUE name=\"b\" val=\"2\"/><VALUE name=\"a\" val=\"3\"/></PROPERTIES>", { "a=3", "b=2" } },
        { "keys differing in case", header + "<PROPERTIES><VALUE name=\"uiScale\" val=\"1\"/><VALUE name=\"UISCALE\" val=\"2\"/></PROPERTIES>", { "uiScale=1", "UISCALE=2" } },
    };

    const auto target = home.getHome().getChildFile ("test.settings");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each round starts without a file, so the case that has no text really tests a missing
        // one.
        target.deleteFile();

        if (c.text)
        {
            ASSERT_TRUE (target.replaceWithText (*c.text));
        }

        auto set = AppSettings::loadFile (target);
        juce::StringArray actual;

        for (int i = 0; i < set.getAllProperties().size(); ++i)
            actual.add (set.getAllProperties().getAllKeys()[i] + "=" + set.getAllProperties().getAllValues()[i]);

        EXPECT_EQ (actual, c.expected);

        // Only the last case has this key. There a third spelling must match neither entry and
        // give the fallback.
        if (! set.getAllProperties().getAllKeys().contains ("UISCALE"))
            continue;

        EXPECT_EQ (set.getValue ("uiScale"), "1") << "keys are compared with case";
        EXPECT_EQ (set.getValue ("UiScale", "none"), "none");
    }
}

//==============================================================================
TEST_F (AppSettingsTest, aBurstOfChangesIsOneWriteAndSettingTheSameTextAgainWritesNothing)
{
    const juce::StringArray keys { "heightIsLevel", "ownColours", "circleScale", "gridOpacity", "uiScale" };
    // Held by pointer so that the settings can be closed before the file events are counted.
    auto settings = std::make_unique<AppSettings> ("Veltrane");
    // Starts after the settings have made the folder and before the first change, so no
    // replacement of the file is missed.
    FileEventWatch watch (folder);

    for (const auto& key : keys)
        settings->setValue (key, 0.5);

    // The first burst must be on disk before the second, so that the second one meets values
    // already written.
    ASSERT_TRUE (waitUntil ([&] { return entriesOf (file).size() == keys.size(); }));

    for (const auto& key : keys)
        settings->setValue (key, 0.5);

    EXPECT_EQ (pendingOf (*settings).size(), 0);

    // No write can follow once the thread has ended, so the count below is final.
    settings.reset(); // joins the writer thread

    // Placed this late so that the checks above still run where file events are not available.
    if (! watch.isActive())
        GTEST_SKIP() << "no file events on this system";

    // Ten calls of setValue, two for each of five keys, must replace the file exactly once.
    EXPECT_EQ (watch.count (file.getFileName(), FileEventWatch::replaced), 1);
}

TEST_F (AppSettingsTest, keysWrittenBySomeoneElseSurviveInTheirOrderAndNewKeysComeLast)
{
    {
        AppSettings settings ("Veltrane");

        // Written by another process after this one read the file.
        ASSERT_TRUE (file.replaceWithText (settingsText ({ { "zeta", "1" }, { "gridOpacity", "0.5" }, { "alpha", "x" } })));

        // This object opened when there was no file, so a plain dump of its own values would lose
        // zeta and alpha. The flush has to merge into what is on disk now: gridOpacity changes in
        // its place and the new key goes to the end.
        settings.setValue ("gridOpacity", 0.8);
        settings.setValue ("added", "n");
    }

    EXPECT_EQ (entriesOf (file), juce::StringArray ({ "zeta=1", "gridOpacity=0.8", "alpha=x", "added=n" }));
}

TEST_F (AppSettingsTest, aValueSetJustBeforeTheSettingsCloseIsOnDiskWhenTheyHaveClosed)
{
    // In the first round the writer thread ends together with the settings. In the second another
    // object keeps it running, so closing has to complete the write without the thread ending.
    for (const bool lastUserOfTheWriter : { true, false })
    {
        SCOPED_TRACE (lastUserOfTheWriter ? "last user of the writer" : "writer stays");
        std::optional<AppSettings> other;

        if (! lastUserOfTheWriter)
            other.emplace ("Other");

        // Each round writes a different number, from 1 to 10, so a value left from the round
        // before cannot pass for the new one.
        for (int i = 0; i < 10; ++i)
        {
            {
                AppSettings settings ("Veltrane");
                settings.setValue ("uiScale", 1.0 + i);
            }

            ASSERT_EQ (valueOnDisk ("uiScale"), juce::var (1.0 + i).toString());
        }
    }
}

TEST_F (AppSettingsTest, aQueuedStateWhoseSettingsHaveGoneIsSkipped)
{
    // Keeps the writer alive for the whole test; otherwise it would go with each settings object
    // and its queue with it.
    AppSettings keeper ("Keeper");

    // Settings opened and closed while the writer thread holds queue entries for them.
    for (int i = 0; i < 50; ++i)
    {
        AppSettings settings ("Veltrane");
        settings.setValue ("uiScale", i);
    }

    // Weak, so that the test can see the state being destroyed without prolonging its life.
    std::weak_ptr<AppSettings::State> gone;

    {
        AppSettings settings ("Veltrane");
        settings.setValue ("uiScale", 100);
        gone = settings.state;
        // Adds one more queue entry for a state that is destroyed at the end of this scope.
        settings.writer->enqueue (gone, false);
    }

    // The writer thread may still hold it for a flush of its own.
    ASSERT_TRUE (waitUntil ([&] { return gone.expired(); }));
    // Runs a pass after the state has gone, when an entry may still refer to it. The value 100 was
    // written as the settings closed and must still be there afterwards.
    keeper.writer->flushPending();

    EXPECT_EQ (valueOnDisk ("uiScale"), "100");
}

TEST_F (AppSettingsTest, everySettingsObjectOfTheProcessSharesOneNamedWriter)
{
    std::weak_ptr<AppSettings::Writer> writer;

    {
        AppSettings a ("Veltrane"), b ("Other");
        EXPECT_EQ (a.writer, b.writer);
        EXPECT_TRUE (a.writer->isThreadRunning());
        EXPECT_EQ (a.writer->getThreadName(), "Castorel settings writer");
        // Only a weak reference leaves the scope, as a strong one would keep the writer alive and
        // defeat the check below.
        writer = a.writer;
    }

    EXPECT_TRUE (writer.expired()) << "the writer goes with its last user";

    // After the old writer has gone, new settings must get a new running one.
    AppSettings again ("Veltrane");
    EXPECT_TRUE (again.writer->isThreadRunning());
}

TEST_F (AppSettingsTest, uiSharedIsOneProcessWideObjectOnTheProductSettings)
{
    {
        // SharedResourcePointer creates the object with the first pointer and deletes it with the
        // last, so both pointers lead to the same settings.
        juce::SharedResourcePointer<UiShared> first, second;
        EXPECT_EQ (&first->settings, &second->settings);
        EXPECT_EQ (first->settings.state->file, file);

        // Nothing waits for this write: the end of the scope releases both pointers, and closing
        // the settings must bring the value to disk.
        first->settings.setValue ("uiScale", 1.5);
    }

    EXPECT_EQ (valueOnDisk ("uiScale"), "1.5") << "the last release writes the pending change";
}

TEST_F (AppSettingsTest, twoProcessesWritingDifferentKeysKeepEveryKey)
{
   #ifndef VELTRANE_SETTINGS_WRITER_TOOL
    GTEST_SKIP() << "the writer tool is not built";
   #else
    const juce::File tool (VELTRANE_SETTINGS_WRITER_TOOL);
    ASSERT_TRUE (tool.existsAsFile());

    // Each process writes four keys of its own. The file must end with eight entries, first0 to
    // first3 and second0 to second3, each holding the last round, 6.
    constexpr int keys = 4, rounds = 6;
    juce::ChildProcess first, second;
    const auto command = [&] (const char* prefix)
    {
        return juce::StringArray { tool.getFullPathName(), prefix, juce::String (keys), juce::String (rounds) };
    };

    // Children inherit HOME, so they share this test's settings file.
    ASSERT_TRUE (first.start (command ("first"), 0));
    // Both are started before either is waited for, so that their writes can overlap.
    ASSERT_TRUE (second.start (command ("second"), 0));
    ASSERT_TRUE (first.waitForProcessToFinish (30000));
    ASSERT_TRUE (second.waitForProcessToFinish (30000));
    EXPECT_EQ (first.getExitCode(), 0u);
    EXPECT_EQ (second.getExitCode(), 0u);

    juce::StringArray expected;

    for (const auto* prefix : { "first", "second" })
        for (int key = 0; key < keys; ++key)
            expected.add (prefix + juce::String (key) + "=" + juce::String (rounds));

    auto actual = entriesOf (file);
    // Which process adds its keys first is left to chance, so both lists are sorted before they
    // are compared.
    actual.sort (false);
    expected.sort (false);
    EXPECT_EQ (actual, expected);
   #endif
}

//==============================================================================
struct BrokenSettingsFolder
{
    // "Castorel" becomes a plain file: nothing below it can be written.
    explicit BrokenSettingsFolder (const juce::File& settingsFolder)
        : folder (settingsFolder), castorel (settingsFolder.getParentDirectory())
    {
        // This also deletes any settings file already written, and repair() brings back only an
        // empty folder. Create the object after the settings have opened, since opening them makes
        // the folder.
        castorel.deleteRecursively();
        castorel.replaceWithText ("not a folder");
    }

    // The plain file has to go first, as no folder can be made below it.
    void repair()
    {
        castorel.deleteFile();
        folder.createDirectory();
    }

    juce::File folder, castorel;
};

TEST_F (AppSettingsTest, aFailedWriteKeepsItsChangesWithoutOverwritingNewerOnes)
{
    AppSettings settings ("Veltrane");
    BrokenSettingsFolder broken (folder);

    settings.setValue ("kept", "old");
    settings.setValue ("other", "1");
    // An empty map shows that a flush has taken both changes and now holds them itself.
    ASSERT_TRUE (waitUntil ([&] { return pendingOf (settings).size() == 0; })) << "a flush took the changes";

    // Only one of the two keys is set again, so the return of the other one shows that the failed
    // flush has put its changes back.
    settings.setValue ("kept", "new");
    juce::StringPairArray putBack;
    // The condition keeps the copy it tested, so both keys are judged from the same moment and not
    // from a second look at the map.
    ASSERT_TRUE (waitUntil ([&] { return (putBack = pendingOf (settings)).containsKey ("other"); }))
        << "the failed write put its changes back";
    EXPECT_EQ (putBack["kept"], "new") << "a newer value is not overwritten by the failed one";

    broken.repair();

    // Nothing is set after the repair, so both entries can only come from a retry of the pending
    // changes.
    EXPECT_TRUE (waitUntil ([&] { return entriesOf (file).size() == 2; }));
    EXPECT_EQ (valueOnDisk ("kept"), "new");
    EXPECT_EQ (valueOnDisk ("other"), "1");
}

TEST_F (AppSettingsTest, changesLeftByAFailedWriteAreTriedAgainOnALaterPass)
{
    AppSettings settings ("Veltrane");
    BrokenSettingsFolder broken (folder);

    // A change whose queue entries are used up, so only a retry can still write it.
    {
        // Goes past setValue on purpose: the change is pending, but no queue entry is made for it.
        // The lock is needed because the writer thread may use the map at the same time.
        const std::lock_guard<std::mutex> lock (settings.state->pendingMutex);
        settings.state->pending.set ("uiScale", "2");
    }

    // This flush runs on the test's thread and fails because the folder is broken; the change has
    // to stay pending.
    EXPECT_FALSE (settings.state->flush());

    // The writer's own pass fails as well: it takes the change and puts it back.
    ASSERT_TRUE (waitUntil ([&] { return pendingOf (settings).size() == 0; }));
    ASSERT_TRUE (waitUntil ([&] { return pendingOf (settings).size() == 1; }));
    // Repaired only after the writer has been seen to fail, so the value can reach the disk only
    // through a further try.
    broken.repair();

    EXPECT_TRUE (waitUntil ([&] { return valueOnDisk ("uiScale") == "2"; }));
}

TEST_F (AppSettingsTest, aFileBeingWrittenElsewhereIsNotReplacedByThisProcessesKeysAlone)
{
    // Taking 20 characters off the end removes at least the closing root tag, which has 13, so the
    // shortened text no longer parses.
    const auto whole = settingsText ({ { "other", "1" } });

    const struct
    {
        const char* name;
        juce::String text;
    } cases[] = {
        { "half-written", whole.substring (0, whole.length() - 20) },
        { "truncated to nothing", juce::String() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AppSettings settings ("Veltrane");
        ASSERT_TRUE (file.replaceWithText (c.text));

        // The case's name serves as the key, so the second round cannot be satisfied by the value
        // of the first.
        settings.setValue (c.name, "mine");
        // The flush has to refuse: a file that cannot be read may hold keys of another process,
        // and writing now would leave only this one's.
        EXPECT_FALSE (settings.state->flush());
        EXPECT_EQ (file.loadFileAsString(), c.text) << "the file is left to its writer";

        // The other writer finishes.
        ASSERT_TRUE (file.replaceWithText (whole));

        // The retry now finds a file it can read and merges into it, so this key and the other
        // process's are both there.
        EXPECT_TRUE (waitUntil ([&] { return valueOnDisk (c.name) == "mine"; }));
        EXPECT_EQ (valueOnDisk ("other"), "1");
    }
}

TEST_F (AppSettingsTest, aFileThatStaysUnreadableAsSettingsIsReplacedInTheEnd)
{
    AppSettings settings ("Veltrane");
    // Unlike in the test before, nobody completes this file. The refusal must end after some
    // tries, or one damaged file would keep every later change off the disk.
    ASSERT_TRUE (file.replaceWithText ("garbage"));

    settings.setValue ("uiScale", 2);

    // The replacement has to come within the five seconds that waitUntil allows by default.
    EXPECT_TRUE (waitUntil ([&] { return valueOnDisk ("uiScale") == "2"; }));
}

TEST_F (AppSettingsTest, withoutAnApplicationDataFolderTheSettingsLiveInMemoryOnly)
{
    // An empty File marks settings without a place on disk. The value can still be read back from
    // the object, and nothing stays pending, since there is no file to flush it to.
    const auto inMemoryOnly = [] (const juce::String& name)
    {
        AppSettings settings (name);
        EXPECT_EQ (settings.state->file, juce::File());

        settings.setValue ("circleScale", 1.5);
        EXPECT_FLOAT_EQ (settings.circleScale(), 1.5f);
        EXPECT_EQ (pendingOf (settings).size(), 0);
    };

    // Names that are not plain file names stay in memory too.
    inMemoryOnly ({});
    inMemoryOnly ("../Elsewhere");
    EXPECT_FALSE (home.getHome().getChildFile (".config/Castorel/Elsewhere").exists());

   #if ! JUCE_WINDOWS
    // Without a home folder the framework would place the application data at the root.
    struct NoHome
    {
        // Member initialisers run before the constructor's body, so the old value is saved before
        // HOME is emptied. The destructor restores it even when the assertion below leaves the
        // test early.
        juce::String previous = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        NoHome() { setenv ("HOME", "", 1); }
        ~NoHome() { setenv ("HOME", previous.toRawUTF8(), 1); }
    } noHome;

    // Stop before anything is created at the root of the file system.
    ASSERT_EQ (cstl::settingsFolder(), juce::File());
    inMemoryOnly ("Veltrane");
   #endif
}

} // namespace
