// The in-place rename editor: what a commit stores, how each way out behaves, that a
// replaced or cancelled editor commits nothing, and that it keeps the keyboard in a real
// window (the stage's own ways to open it are in the stage's window tests).

#include "editor/TrackRenameEditor.h"

#include "editor/InstanceList.h"
#include "support/FakeInput.h"
#include "support/UiTestKit.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

using veltrane::test::pumpMessages;

TEST (TrackRenameEditor, CleanNameTrimsAndCutsToFortyCharacters)
{
    const juce::String fifty = juce::String::repeatedString ("abcde", 10);
    const auto accented = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")), 45);

    const struct { juce::String typed, stored; const char* what; } table[] = {
        { "  Lead vocal \t", "Lead vocal", "trimmed" },
        { "   ", "", "blank" },
        { "", "", "empty" },
        { fifty, fifty.substring (0, 40), "cut to 40" },
        { "  " + fifty, fifty.substring (0, 40), "trimmed, then cut" },
        { accented, accented.substring (0, 40), "40 characters, not bytes" },
        { "Inner  spaces stay", "Inner  spaces stay", "inner spaces" },
    };

    for (const auto& row : table)
    {
        const auto cleaned = TrackRenameEditor::cleanName (row.typed);
        EXPECT_EQ (cleaned, row.stored) << row.what;
        EXPECT_LE (cleaned.length(), TrackRenameEditor::maxNameLength) << row.what;
    }
}

namespace
{
struct RenameFixture : ::testing::Test
{
    juce::Component parent;
    TrackRenameEditor rename;
    juce::StringArray committed;

    void SetUp() override { parent.setSize (400, 300); }

    void start (const juce::String& name, juce::StringArray* into = nullptr)
    {
        auto* target = into != nullptr ? into : &committed;
        rename.start (parent, { 10, 10, 172, 24 }, name, [target] (const juce::String& n) { target->add (n); });
    }

    juce::TextEditor& editor() { return *rename.getEditor(); }
};
} // namespace

TEST_F (RenameFixture, OpensOverTheAreaWithTheNameSelected)
{
    start ("Bass");
    ASSERT_TRUE (rename.isOpen());
    EXPECT_EQ (editor().getParentComponent(), &parent);
    EXPECT_EQ (editor().getBounds(), juce::Rectangle<int> (10, 10, 172, 24));
    EXPECT_EQ (editor().getText(), "Bass");
    EXPECT_EQ (editor().getHighlightedRegion(), juce::Range<int> (0, 4));
    EXPECT_TRUE (editor().isVisible());
}

TEST_F (RenameFixture, ReturnCommitsOnceThenTheEditorGoesFromTheQueue)
{
    start ("Bass");
    editor().setText ("  Sub bass  ");
    editor().onReturnKey();
    EXPECT_EQ (committed, juce::StringArray ({ "Sub bass" }));
    ASSERT_TRUE (rename.isOpen()) << "never deleted inside its own callback";

    // The focus loss that follows Return commits nothing more.
    editor().onFocusLost();
    EXPECT_EQ (committed.size(), 1);

    ASSERT_TRUE (veltrane::test::pumpUntil ([&] { return ! rename.isOpen(); }, 1000));
    EXPECT_EQ (parent.getNumChildComponents(), 0);
}

TEST_F (RenameFixture, EscapeCancelsAndFocusLossCommits)
{
    start ("Bass");
    editor().setText ("Never");
    editor().onEscapeKey();
    EXPECT_TRUE (committed.isEmpty());
    ASSERT_TRUE (veltrane::test::pumpUntil ([&] { return ! rename.isOpen(); }, 1000));

    start ("Bass");
    editor().setText ("Clicked away");
    editor().onFocusLost();
    EXPECT_EQ (committed, juce::StringArray ({ "Clicked away" }));

    start ("Bass");
    editor().setText ("   ");
    editor().onReturnKey();
    EXPECT_EQ (committed.size(), 1) << "a blank entry keeps the name";
    pumpMessages (20);
}

TEST_F (RenameFixture, AReplacedOrCancelledEditorCommitsNothing)
{
    juce::StringArray first, second;
    start ("First", &first);
    editor().setText ("Typed into the first");

    // Its callbacks, as a message posted before the replacement would still hold them.
    const auto lateReturn = editor().onReturnKey;
    const auto lateFocusLoss = editor().onFocusLost;

    start ("Second", &second);
    EXPECT_EQ (editor().getText(), "Second");
    EXPECT_EQ (parent.getNumChildComponents(), 1);

    lateReturn();
    lateFocusLoss();
    EXPECT_TRUE (first.isEmpty());
    EXPECT_TRUE (second.isEmpty()) << "nothing commits into the wrong track";
    EXPECT_TRUE (rename.isOpen());

    rename.cancel();
    EXPECT_FALSE (rename.isOpen());
    EXPECT_EQ (parent.getNumChildComponents(), 0);
    pumpMessages (20);
    EXPECT_TRUE (second.isEmpty());
}

TEST_F (RenameFixture, ADeletionPostedForAnEditorThatIsGoneDoesNothing)
{
    {
        TrackRenameEditor shortLived;
        shortLived.start (parent, { 0, 0, 100, 20 }, "Gone", nullptr);
        shortLived.close();
    }

    start ("Stays");
    pumpMessages (30);
    EXPECT_TRUE (rename.isOpen()) << "a deletion posted for another editor leaves this one";
    EXPECT_EQ (parent.getNumChildComponents(), 1);
}

// The list's double click, in a window that another window (the host's, say) had taken the
// focus from: the window's focus comes back after the field has opened, and the framework hands
// it to the component that had it before, unless the field takes it back.
TEST (TrackRenameEditorWindow, TheListsRenameOwnsTheKeyboardWhenItsWindowRegainsFocus)
{
    VELTRANE_RUN_UNDER_X();

    veltrane::test::FakeInput input;
    ASSERT_TRUE (input.isAvailable()) << "no XTest";

    std::vector<std::unique_ptr<VeltraneProcessor>> processors;

    for (int i = 0; i < 2; ++i)
        processors.push_back (std::make_unique<VeltraneProcessor>());

    juce::Component window, elsewhere;
    window.setBounds (100, 100, 400, 300);
    InstanceList list (processors.front()->hub.getObject());
    window.addAndMakeVisible (list);
    list.setBounds (50, 20, 300, 200);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);

    elsewhere.setWantsKeyboardFocus (false);
    elsewhere.setBounds (600, 100, 200, 200);
    elsewhere.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    elsewhere.setVisible (true);
    ASSERT_TRUE (veltrane::test::pumpUntil ([&] { return window.isShowing() && elsewhere.isShowing(); }, 3000));

    // A click on the list's title gives its window the focus the way a user does.
    input.click (list.getScreenPosition() + juce::Point<int> (100, 10));
    ASSERT_TRUE (veltrane::test::pumpUntil ([&] { return list.hasKeyboardFocus (false); }, 3000));
    pumpMessages (100);

    auto& p = *processors.front();
    const auto row = list.getScreenPosition() + juce::Point<int> (100, InstanceList::firstRowY + 19);

    for (const auto* name : { "Snare top", "Snare bottom", "Hats" })
    {
        SCOPED_TRACE (name);
        // The other window takes the X focus as a host's window does (a press in one of ours
        // would also close the list, as a press outside it should).
        elsewhere.getPeer()->grabFocus();
        ASSERT_TRUE (veltrane::test::pumpUntil ([] { return juce::Component::getCurrentlyFocusedComponent() == nullptr; }, 2000));
        pumpMessages (100);

        input.doubleClick (row);
        ASSERT_TRUE (veltrane::test::pumpUntil ([&] { return list.getRenameEditor() != nullptr; }, 2000)) << "no rename field";
        pumpMessages (300);
        ASSERT_TRUE (list.getRenameEditor()->hasKeyboardFocus (false)) << "the field shows without the keyboard";

        input.typeText (name);
        input.typeKey (veltrane::test::FakeInput::returnKey);
        EXPECT_TRUE (veltrane::test::pumpUntil ([&] { return p.getTrackName() == name; }, 3000)) << p.getTrackName();
        EXPECT_TRUE (veltrane::test::pumpUntil ([&] { return list.getRenameEditor() == nullptr; }, 2000));
        pumpMessages (600);
    }
}
