// The in-place rename editor: what a commit stores, how each way out behaves, and that a
// replaced or cancelled editor commits nothing.

#include "editor/TrackRenameEditor.h"

#include "support/UiTestKit.h"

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
