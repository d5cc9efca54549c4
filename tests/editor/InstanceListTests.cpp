/*
 * Checks the instance list's selection, bypass, scrolling, renaming, hiding and painting. The
 * fixture creates processors that appear on a shared hub, builds the list on that hub and records
 * what its callbacks report. Most tests call the list's mouse and key handlers directly and set or
 * read members such as target, selection and scrollY; the last two send real X input to a window.
 * What the list does later, such as hiding after an outside press, shows only once messages have
 * been pumped.
 */
#include "editor/InstanceList.h"
#include "EditorTestKit.h"
#include "ui/Theme.h"

#include "support/UiTestKit.h"
#include "support/FakeInput.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

#include <cmath>

using veltrane::test::leftButton;
using veltrane::test::makeMouseEvent;
using veltrane::test::pumpMessages;
using veltrane::test::rightButton;

namespace
{
// Passes the hub's "instance leaving" call on to the list, as the editor does.
struct RemovalForwarder : InstanceHub::Listener
{
    // Registered on the list's hub for as long as it lives, so it has to be destroyed before the
    // list it refers to.
    explicit RemovalForwarder (InstanceList& l) : list (l) { list.hub.listeners.add (this); }
    ~RemovalForwarder() override { list.hub.listeners.remove (this); }
    void instanceRemoved (HubEntry& entry) override { list.instanceRemoved (entry); }
    InstanceList& list;
};

// Some instances on the shared hub and the list open in a stage area, as the editor has it.
struct ListFixture : ::testing::Test
{
    // Must run first in each test, as it creates the list. Rows take 40 px and the space around
    // them 54, so a height of count * 40 + 54 shows them without scrolling: 174 for three. The
    // list's bottom edge stays at y 414, just above the toggle button, whatever its height.
    void make (int count, int listHeight)
    {
        for (int i = 0; i < count; ++i)
        {
            processors.push_back (std::make_unique<VeltraneProcessor>());
            processors.back()->setTrackName ("Track " + juce::String (i + 1), true);
        }

        list = std::make_unique<InstanceList> (processors.front()->hub.getObject());
        forwarder = std::make_unique<RemovalForwarder> (*list);

        area.setBounds (0, 0, 906, 466);
        toggle.setBounds (824, 422, 32, 32);
        toggle.addAndMakeVisible (toggleIcon);
        toggleIcon.setBounds (4, 4, 24, 24);
        area.addAndMakeVisible (toggle);
        area.addAndMakeVisible (elsewhere);
        elsewhere.setBounds (10, 10, 100, 100);
        // Added hidden and shown only after its bounds and toggle button are set.
        area.addChildComponent (*list);
        list->setBounds (592, 414 - listHeight, 300, listHeight);
        list->toggleButton = &toggle;
        list->setVisible (true);

        // The callbacks just record, so a test can tell which of the two fired and with what.
        list->onPick = [this] (VeltraneProcessor& p) { picks.add (&p); };
        list->onSelection = [this] (const juce::Array<VeltraneProcessor*>& s, VeltraneProcessor& focused)
        {
            reported.push_back ({ s, &focused });
        };
    }

    // The forwarder's destructor still reaches the hub through the list, so it goes first. Both
    // resets do nothing if a test has already dropped the pair.
    ~ListFixture() override
    {
        forwarder.reset();
        list.reset();
    }

    VeltraneProcessor* p (int i) { return processors[(size_t) i].get(); }

    // The top of a row in list coordinates at scrollY 0: row 2 starts at 38 + 2 * 40 = 118. A
    // scrolled list needs the offset taken off.
    static int rowY (int row) { return InstanceList::firstRowY + row * InstanceList::rowPitch; }

    // The default x of 100 lies left of the icon column, so a plain press picks the row.
    void press (int row, juce::ModifierKeys mods = leftButton(), float x = 100.0f)
    {
        list->mouseDown (makeMouseEvent (*list, { x, (float) rowY (row) + 10.0f }, mods));
    }

    // Sends the double click alone, without the presses that come before a real one, so target and
    // selection aren't changed by a pick.
    void doubleClick (int row)
    {
        list->mouseDoubleClick (makeMouseEvent (*list, { 100.0f, (float) rowY (row) + 12.0f }, leftButton(), 2));
    }

    // Keeps the order given, and the comparisons with the list's selection depend on it.
    juce::Array<VeltraneProcessor*> processorsAt (std::initializer_list<int> indexes)
    {
        juce::Array<VeltraneProcessor*> result;

        for (auto i : indexes)
            result.add (p (i));

        return result;
    }

    // The selection is a copy taken during the callback, so later changes in the list don't alter
    // it.
    struct Reported
    {
        juce::Array<VeltraneProcessor*> selection;
        VeltraneProcessor* focused;
    };

    // Declared before the list and so destroyed after it: the list never outlives the processors
    // it shows, unless a test removes some itself.
    std::vector<std::unique_ptr<VeltraneProcessor>> processors;
    juce::Component area, toggle, toggleIcon, elsewhere;
    std::unique_ptr<InstanceList> list;
    std::unique_ptr<RemovalForwarder> forwarder;
    juce::Array<VeltraneProcessor*> picks;
    std::vector<Reported> reported;
};
} // namespace

//==============================================================================
TEST_F (ListFixture, ClicksPickAndModifiersChangeTheSelection)
{
    make (5, 254);

    const auto ctrl = leftButton (juce::ModifierKeys::ctrlModifier);
    const auto shift = leftButton (juce::ModifierKeys::shiftModifier);

    // Each line is a starting state, one press and the result expected. Rows added by a press
    // follow those already selected, so row 0 pressed after row 2 gives { 2, 0 } and not { 0, 2 }.
    const struct
    {
        int target;                         // -1: none
        std::initializer_list<int> before;
        int row;
        juce::ModifierKeys mods;
        int focused;
        std::initializer_list<int> after;
        bool picked;                        // onPick, else onSelection
    } table[] = {
        { 0, { 0 }, 1, leftButton(), 1, { 1 }, true },
        { 1, { 1 }, 2, ctrl, 1, { 1, 2 }, false },
        { 1, { 1, 2 }, 1, ctrl, 2, { 2 }, false },       // the focus moves to the one left
        { 2, { 2 }, 2, ctrl, 2, { 2 }, false },          // the only one stays
        { 2, {}, 0, ctrl, 2, { 2, 0 }, false },          // an empty selection starts from the target
        { 1, { 1, 4 }, 3, shift, 1, { 1, 4, 2, 3 }, false }, // rows two to four added, in hub order
        { 3, { 3 }, 0, shift, 3, { 3, 0, 1, 2 }, false },
        { 1, { 1, 2 }, 2, leftButton (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier), 1, { 1, 2 }, false },
        { -1, {}, 3, ctrl, 3, { 3 }, true },             // no target: a plain pick
        { 1, { 1, 2, 3 }, 3, leftButton(), 3, { 3 }, true },
    };

    int line = 0;

    for (const auto& row : table)
    {
        ++line;
        // State is written straight into the list, which keeps each line independent of the ones
        // before it.
        list->target = row.target >= 0 ? p (row.target) : nullptr;
        list->selection = processorsAt (row.before);
        picks.clear();
        reported.clear();

        press (row.row, row.mods);

        EXPECT_EQ (list->target, p (row.focused)) << "line " << line;
        EXPECT_EQ (list->selection, processorsAt (row.after)) << "line " << line;

        if (row.picked)
        {
            EXPECT_EQ (picks, processorsAt ({ row.row })) << "line " << line;
            EXPECT_TRUE (reported.empty()) << "line " << line;
        }
        else
        {
            // Asserted rather than expected, because the next lines read reported[0].
            ASSERT_EQ (reported.size(), 1u) << "line " << line;
            EXPECT_EQ (reported[0].selection, processorsAt (row.after)) << "line " << line;
            EXPECT_EQ (reported[0].focused, p (row.focused)) << "line " << line;
            EXPECT_TRUE (picks.isEmpty()) << "line " << line;
        }
    }

    // Presses below the rows or on the header pick nothing.
    picks.clear();
    list->mouseDown (makeMouseEvent (*list, { 100.0f, 20.0f }));
    // Five rows end at 38 + 5 * 40 = 238, so y 252 is in the margin below them.
    list->mouseDown (makeMouseEvent (*list, { 100.0f, 252.0f }));
    EXPECT_TRUE (picks.isEmpty());
}

TEST_F (ListFixture, TheIconColumnBypassesTheSelectionOrOneRow)
{
    make (4, 214);
    list->target = p (0);
    list->selection = processorsAt ({ 0, 1, 2 });

    const auto icon = 300.0f - 39.0f; // inside the right 40 px

    // Row 1 belongs to the selection, so rows 0 to 2 switch together while row 3 keeps its state.
    press (1, leftButton(), icon);
    for (int i = 0; i < 3; ++i)
        EXPECT_GT (raw (*p (i), "Bypass"), 0.5f) << i;
    EXPECT_LT (raw (*p (3), "Bypass"), 0.5f);
    EXPECT_EQ (list->selection.size(), 3); // the selection and target stay
    EXPECT_TRUE (picks.isEmpty());

    // The row's own state decides: it was bypassed, so all three are switched on.
    p (0)->setParameterValueWithGesture ("Bypass", 0.0f);
    // Row 0, the target, is now on and rows 1 and 2 are bypassed. Were the target's state the one
    // that counts, this press would bypass all three; the pressed row's state switches them on
    // instead.
    press (1, leftButton(), icon);
    for (int i = 0; i < 3; ++i)
        EXPECT_LT (raw (*p (i), "Bypass"), 0.5f) << i;

    // An unselected row, or one left of the column, affects only itself (or nothing).
    press (3, leftButton(), icon);
    EXPECT_GT (raw (*p (3), "Bypass"), 0.5f);
    EXPECT_LT (raw (*p (2), "Bypass"), 0.5f);

    // At x 260 the press is just outside the column, so it is an ordinary pick: bypass stays and
    // the selection becomes row 2 alone.
    press (2, leftButton(), 300.0f - 40.0f);
    EXPECT_LT (raw (*p (2), "Bypass"), 0.5f);
    EXPECT_EQ (list->selection, processorsAt ({ 2 }));
}

TEST_F (ListFixture, ARightClickAsksForTheMenuAndKeepsTheSelection)
{
    make (3, 174);
    list->target = p (0);
    list->selection = processorsAt ({ 0 });

    VeltraneProcessor* menuFor = nullptr;
    juce::Point<int> at;
    list->onContextMenu = [&] (VeltraneProcessor& q, juce::Point<int> position) { menuFor = &q; at = position; };

    press (2, rightButton());

    EXPECT_EQ (menuFor, p (2));
    // The callback gets screen coordinates, here those of the press at x 100, y 128 in the list.
    EXPECT_EQ (at, list->localPointToGlobal (juce::Point<int> (100, rowY (2) + 10)));
    EXPECT_EQ (list->target, p (0));
    EXPECT_EQ (list->selection, processorsAt ({ 0 }));
    EXPECT_TRUE (picks.isEmpty());

    // Without the callback a right click does nothing at all.
    list->onContextMenu = nullptr;
    // Row 1 is neither picked nor made the target.
    press (1, rightButton());
    EXPECT_EQ (list->target, p (0));
}

//==============================================================================
TEST_F (ListFixture, APressOutsideHidesItLaterButNotOnItsButtonItsEditorOrItself)
{
    make (3, 174);

    // Hands the list an event that started on another component, the way a desktop-wide mouse
    // listener gets it. The returned visibility is true even for a press that will hide the list,
    // so only the check after pumpMessages() tells the cases apart.
    const auto pressOn = [this] (juce::Component& c, juce::Point<float> at)
    {
        list->mouseDown (makeMouseEvent (c, at));
        return list->isVisible(); // hiding waits for the message loop
    };

    // Opens a rename editor so that there is one to press on below.
    doubleClick (0);
    ASSERT_NE (list->getRenameEditor(), nullptr);

    EXPECT_TRUE (pressOn (toggle, { 5.0f, 5.0f }));
    // The icon is a child of the button, and a press on it must count as one on the button.
    EXPECT_TRUE (pressOn (toggleIcon, { 5.0f, 5.0f }));
    EXPECT_TRUE (pressOn (*list->getRenameEditor(), { 5.0f, 5.0f }));
    // The list covers x 592 to 892 and y 240 to 414 of the area, so this point counts as inside
    // although the event belongs to the parent.
    EXPECT_TRUE (pressOn (area, { 600.0f, 300.0f })); // the area, at a point inside the list
    EXPECT_TRUE (pressOn (*list, { 100.0f, 10.0f }));
    // Gives a hide posted by one of these presses time to run; without the wait the check below
    // would pass regardless.
    pumpMessages (30);
    EXPECT_TRUE (list->isVisible());

    EXPECT_TRUE (pressOn (elsewhere, { 10.0f, 10.0f }));
    pumpMessages (30);
    EXPECT_FALSE (list->isVisible());

    list->setVisible (true);
    // The same component as before, but x 100 is left of the list, so here the press hides it.
    EXPECT_TRUE (pressOn (area, { 100.0f, 300.0f }));
    pumpMessages (30);
    EXPECT_FALSE (list->isVisible());

    // A posted hide finds the list gone and does nothing.
    list->setVisible (true);
    list->mouseDown (makeMouseEvent (elsewhere, { 10.0f, 10.0f }));
    forwarder.reset();
    list.reset();
    pumpMessages (30);
}

TEST_F (ListFixture, EscapeHidesItButNotWithModifiers)
{
    make (2, 134);

    // Plain Escape comes last; with a modifier the key is left unused and the list stays open.
    const struct { int modifiers; bool used; } table[] = {
        { juce::ModifierKeys::shiftModifier, false },
        { juce::ModifierKeys::ctrlModifier, false },
        { juce::ModifierKeys::altModifier, false },
        { 0, true },
    };

    for (const auto& row : table)
    {
        // Shown again for each line, so that no line depends on what the previous key did.
        list->setVisible (true);
        EXPECT_EQ (list->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, row.modifiers, 0)), row.used) << row.modifiers;
        // Unlike an outside press, Escape takes effect inside the call, so nothing is pumped here.
        EXPECT_EQ (list->isVisible(), ! row.used) << row.modifiers;
    }

    list->setVisible (true);
    // A false return lets JUCE offer the key to the parent components.
    EXPECT_FALSE (list->keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (list->getWantsKeyboardFocus());
}

//==============================================================================
TEST_F (ListFixture, TwelveInstancesScrollWithinTheirContent)
{
    make (12, 368);

    // Twelve rows of 40 px plus 54 px around them. In a list 368 px high that leaves 534 - 368 =
    // 166 px to scroll.
    EXPECT_EQ (list->getContentHeight(), 534);

    // The lines build on each other at 240 px per unit of wheel delta: -0.1 moves to 24, -0.05
    // adds 12 to reach 36, and -100 stops at the limit of 166. From there 0.05 goes back to 154,
    // and 100 stops at 0.
    const struct { float delta; int scrollY; } wheels[] = {
        { 0.1f, 0 }, { -0.1f, 24 }, { -0.05f, 36 }, { -100.0f, 166 }, { -0.1f, 166 }, { 0.05f, 154 }, { 100.0f, 0 },
    };

    for (const auto& wheel : wheels)
    {
        list->mouseWheelMove (makeMouseEvent (*list, { 100.0f, 100.0f }), veltrane::test::makeWheel (wheel.delta));
        EXPECT_EQ (list->scrollY, wheel.scrollY) << wheel.delta;
    }

    // Wheel moves of other components reach it only through the desktop: ignored.
    list->mouseWheelMove (makeMouseEvent (elsewhere, { 10.0f, 10.0f }), veltrane::test::makeWheel (-1.0f));
    // Had the event been taken, a delta of -1 would have scrolled to the limit of 166.
    EXPECT_EQ (list->scrollY, 0);

    // The track is 368 - 48 = 320 px long, and the thumb takes the visible share of it, 322 / 488,
    // with 46 px left out of both heights.
    const auto expectedThumb = (368.0f - 46.0f) * (368.0f - 48.0f) / (534.0f - 46.0f); // about 211
    auto thumb = list->getThumbBounds();
    EXPECT_FLOAT_EQ (thumb.getHeight(), expectedThumb);
    EXPECT_FLOAT_EQ (thumb.getY(), 40.0f);
    EXPECT_FLOAT_EQ (thumb.getX(), 295.0f);
    EXPECT_FLOAT_EQ (thumb.getWidth(), 2.5f);

    // At the largest offset the thumb's bottom meets the end of the track, 40 + 320 = 360.
    list->scrollY = 166;
    thumb = list->getThumbBounds();
    EXPECT_FLOAT_EQ (thumb.getBottom(), 40.0f + 368.0f - 48.0f);

    // A taller list scrolls less: the offset is clamped on resize.
    list->setSize (300, 500);
    // At 500 px the content leaves only 534 - 500 = 34 px to scroll, so the old offset of 166
    // comes down to that.
    EXPECT_EQ (list->scrollY, 34);

    // When every row fits there is no thumb, and the wheel does nothing.
    list->setSize (300, 534);
    EXPECT_TRUE (list->getThumbBounds().isEmpty());
    list->mouseWheelMove (makeMouseEvent (*list, { 100.0f, 100.0f }), veltrane::test::makeWheel (-1.0f));
    EXPECT_EQ (list->scrollY, 0);
}

TEST_F (ListFixture, TheThumbNeverGetsShorterThanTwentyPixels)
{
    make (40, 120);

    // Forty rows make 1654 px of content, and the visible share alone would give 74 * 72 / 1608,
    // about 3 px, so the minimum applies.
    EXPECT_FLOAT_EQ (list->getThumbBounds().getHeight(), 20.0f);
    list->scrollY = list->getContentHeight() - 120;
    // The travel has to allow for the lengthened thumb; placed by the plain ratio, it would run
    // past the end of the track.
    EXPECT_FLOAT_EQ (list->getThumbBounds().getBottom(), 40.0f + 120.0f - 48.0f);
}

TEST_F (ListFixture, FindsTheRowUnderAPosition)
{
    make (12, 368);

    // Rows show from y 38 to 4 px above the bottom edge, which is why y 364 misses although row 8
    // would reach down to 398. Scrolled by 166, y 351 gives (351 - 38 + 166) / 40 = 11, the last
    // row, and y 352 would be a row 12 that doesn't exist.
    const struct { int scrollY, y, index; } table[] = {
        { 0, 37, -1 }, { 0, 38, 0 }, { 0, 77, 0 }, { 0, 78, 1 }, { 0, 363, 8 }, { 0, 364, -1 }, { 0, -500, -1 },
        { 166, 38, 4 }, { 166, 351, 11 }, { 166, 352, -1 }, { 166, 37, -1 },
    };

    for (const auto& row : table)
    {
        list->scrollY = row.scrollY;
        auto* entry = list->getInstanceAtY (row.y);
        EXPECT_EQ (entry, row.index >= 0 ? &p (row.index)->hubEntry : nullptr) << row.scrollY << " " << row.y;
    }

    // Below the last of a few rows there is nothing.
    list->scrollY = 0;
    list->setSize (300, 600);
    // At 600 px high, y 518 is well inside the visible rows' space, so it is the number of
    // instances that ends the search here.
    EXPECT_EQ (list->getInstanceAtY (38 + 12 * 40), nullptr);
}

TEST (InstanceListDetails, ShowPanSpreadAndLevel)
{
    VeltraneProcessor processor;

    // Pan runs from 0 to 1 with 0.5 as the centre, shown as a percentage to each side: 0.375 is
    // 0.125 * 200 = 25 to the left. Halves of a percent of spread round to the even number, so
    // 120.5 shows 120, 99.5 and 100.5 both show 100, and 101.5 shows 102.
    const struct { float pan, spread, level; const char* text; } table[] = {
        { 0.5f, 100.0f, 0.0f, "C    100%    0.0 dB" },
        { 0.0f, 0.0f, -60.0f, "L100    0%    -60.0 dB" },
        { 1.0f, 200.0f, 12.0f, "R100    200%    12.0 dB" },
        { 0.375f, 120.5f, -3.5f, "L25    120%    -3.5 dB" },
        { 0.6f, 99.5f, 6.1f, "R20    100%    6.1 dB" },
        { 0.5f, 100.5f, -0.1f, "C    100%    -0.1 dB" },
        { 0.5f, 101.5f, 0.1f, "C    102%    0.1 dB" },
    };

    for (const auto& row : table)
    {
        processor.setParameterValueWithGesture ("x_pos", row.pan);
        processor.setParameterValueWithGesture ("spread", row.spread);
        processor.setParameterValueWithGesture ("trackGain", row.level);
        EXPECT_EQ (InstanceList::getDetailsText (processor), juce::String (row.text));

        // Word for word what the knobs show, half steps included.
        juce::StringArray knobTexts;
        for (auto* id : { "x_pos", "spread", "trackGain" })
            knobTexts.add (processor.apvts.getParameter (id)->getCurrentValueAsText());

        // Compared with the parameters' own texts as well, so a change to their formatting can't
        // leave the list behind unnoticed.
        EXPECT_EQ (InstanceList::getDetailsText (processor), knobTexts.joinIntoString ("    "));
    }
}

//==============================================================================
TEST_F (ListFixture, ADoubleClickRenamesInPlace)
{
    make (3, 174);
    p (1)->setTrackName ("Bass", true);

    doubleClick (1);
    auto* editor = list->getRenameEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getParentComponent(), list.get());
    EXPECT_TRUE (editor->isVisible());
    // Row 1 starts at y 78, so the editor sits at 82. Its 180 px end at x 214, short of the meter
    // at 221.
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (34, rowY (1) + 4, 300 - 120, 24));
    EXPECT_EQ (editor->getText(), "Bass");
    // The old name is fully selected, so the first key typed replaces it.
    EXPECT_EQ (editor->getHighlightedRegion(), juce::Range<int> (0, 4));
    EXPECT_FLOAT_EQ (editor->getFont().getHeight(), cstl::ui::makeFont (13.0f).getHeight());
    EXPECT_EQ (editor->getJustificationType(), juce::Justification (juce::Justification::topLeft));

    // Double clicks of other components, or off the rows, open nothing.
    list->renameEditor.cancel();
    list->mouseDoubleClick (makeMouseEvent (elsewhere, { 10.0f, 10.0f }, leftButton(), 2));
    // Y 20 is in the header, above the first row at 38.
    list->mouseDoubleClick (makeMouseEvent (*list, { 100.0f, 20.0f }, leftButton(), 2));
    EXPECT_EQ (list->getRenameEditor(), nullptr);

    // Scrolled, the editor sits on the row under the click.
    list->setSize (300, 100);
    list->scrollY = 30;
    list->mouseDoubleClick (makeMouseEvent (*list, { 100.0f, 50.0f }, leftButton(), 2)); // row 1, drawn from 48
    ASSERT_NE (list->getRenameEditor(), nullptr);
    EXPECT_EQ (list->getRenameEditor()->getY(), 48 + 4);
    EXPECT_EQ (list->getRenameEditor()->getText(), "Bass");
}

TEST_F (ListFixture, RenamingKeepsTheRulesOfATrackName)
{
    make (2, 134);

    const auto fifty = juce::String::repeatedString ("abcde", 10);

    enum class End { returnKey, escapeKey, focusLost };
    // The lines run in order on one track, and a name that isn't taken leaves the one from the
    // line before. Surrounding spaces are trimmed, blank text and Escape change nothing, and fifty
    // characters are cut to forty.
    const struct { const char* typed; End end; juce::String expected; } table[] = {
        { "  Lead vocal  ", End::returnKey, "Lead vocal" },
        { "Lead vocal 2", End::focusLost, "Lead vocal 2" },
        { "   ", End::returnKey, "Lead vocal 2" },
        { "", End::focusLost, "Lead vocal 2" },
        { "Never stored", End::escapeKey, "Lead vocal 2" },
        { fifty.toRawUTF8(), End::returnKey, fifty.substring (0, 40) },
    };

    for (const auto& row : table)
    {
        doubleClick (0);
        auto* editor = list->getRenameEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText (row.typed, false);

        // The editor's handlers are called directly, so the test needs neither a window nor real
        // keyboard focus.
        if (row.end == End::returnKey)
            editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        else if (row.end == End::escapeKey)
            editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        else
            editor->focusLost (juce::Component::focusChangedDirectly);

        // The editor goes from the message queue, never inside its own callback.
        ASSERT_TRUE (veltrane::test::pumpUntil ([&] { return list->getRenameEditor() == nullptr; })) << row.typed;
        EXPECT_EQ (p (0)->getTrackName(), row.expected) << '"' << row.typed << '"';
    }

    // The rename also sets this property in the saved state.
    EXPECT_TRUE ((bool) p (0)->apvts.state.getProperty ("nameFromUser"));
    // Only the double-clicked track is renamed.
    EXPECT_EQ (p (1)->getTrackName(), "Track 2");
}

TEST_F (ListFixture, AnInstanceLeavingClosesTheRenameAndLeavesTheSelection)
{
    make (3, 174);
    list->target = p (1);
    list->selection = processorsAt ({ 1, 2 });

    doubleClick (0);
    ASSERT_NE (list->getRenameEditor(), nullptr);
    list->getRenameEditor()->setText ("Renamed", false);

    // The target leaves while another track is being renamed.
    auto* leaving = p (1);
    // Destroying the processor reaches the list through the hub and the forwarder before erase()
    // returns, so the checks below need no pumping. From here on the old pointer is only compared,
    // never followed.
    processors.erase (processors.begin() + 1);

    EXPECT_EQ (list->getRenameEditor(), nullptr);
    EXPECT_EQ (list->target, nullptr);
    EXPECT_FALSE (list->selection.contains (leaving));
    // Row 2's instance stays selected although the target has gone.
    EXPECT_EQ (list->selection.size(), 1);

    // Leaves time for a late commit of the typed text, so the next line shows that "Renamed" was
    // dropped and not just delayed.
    pumpMessages (30);
    EXPECT_EQ (p (0)->getTrackName(), "Track 1");
    EXPECT_EQ (list->getContentHeight(), 2 * 40 + 54);
}

//==============================================================================
TEST_F (ListFixture, PaintsRowsWithTheirStates)
{
    using namespace cstl::ui;
    make (4, 214);

    // The four rows get one state each: target, selected, hovered and plain.
    list->target = p (0);
    list->selection = processorsAt ({ 0, 1 });
    list->mouseMove (makeMouseEvent (*list, { 150.0f, (float) rowY (2) + 5.0f }));
    p (1)->setParameterValueWithGesture ("Bypass", 1.0f);
    p (0)->hubEntry.levelDb = -30.0f;
    p (1)->hubEntry.levelDb = 20.0f;

    // Rendered at twice the size, so that half-pixel positions such as 17.5 fall on real pixels.
    const auto shot = veltrane::test::renderComponent (*list, 2.0f);

    // Row washes, on a spot with no ink: target, then selected, then hovered, then none.
    juce::Colour wash[4];
    for (int i = 0; i < 4; ++i)
        wash[i] = shot.pixel (150.0f, (float) rowY (i) + 1.0f);

    EXPECT_GT (wash[0].getBrightness(), wash[1].getBrightness());
    EXPECT_GT (wash[1].getBrightness(), wash[2].getBrightness());
    EXPECT_GT (wash[2].getBrightness(), wash[3].getBrightness());

    // Meters from x 221, 38 px long: -30 dB fills half, +20 dB all of it.
    const auto meterInk = [&] (int row)
    {
        // The strip searched starts 3 px before the meter and ends 3 px after it, so ink that
        // begins too early or runs too far is found as well.
        return shot.boundsWhere ([] (juce::Colour c) { return c.getBrightness() > 0.5f; },
                                 { 218.0f, (float) rowY (row) + 17.5f, 44.0f, 3.0f });
    };
    EXPECT_NEAR (meterInk (0).getX(), 221.0f, 0.6f);
    EXPECT_NEAR (meterInk (0).getWidth(), 19.0f, 1.0f);
    // A level of +20 dB must stop at the meter's full 38 px.
    EXPECT_NEAR (meterInk (1).getWidth(), 38.0f, 1.0f);
    EXPECT_TRUE (meterInk (2).isEmpty()); // -120 dB

    // The bypass icon lights in the accent on the bypassed row only.
    const auto accentIn = [&] (int row)
    {
        // Hues between 0.05 and 0.15 are orange; the saturation and alpha limits keep grey icons
        // and faint edges out.
        return ! shot.boundsWhere ([] (juce::Colour c) { return c.getSaturation() > 0.5f && c.getHue() > 0.05f && c.getHue() < 0.15f && c.getAlpha() > 0x80; },
                                   { 262.0f, (float) rowY (row) + 10.0f, 22.0f, 18.0f }).isEmpty();
    };
    EXPECT_TRUE (accentIn (1));
    EXPECT_FALSE (accentIn (0));

    // The bypassed row's swatch is faded.
    EXPECT_LT (shot.pixel (21.5f, (float) rowY (1) + 19.0f).getBrightness(), shot.pixel (21.5f, (float) rowY (0) + 19.0f).getBrightness());

    // Moving off the list clears the hover.
    list->mouseExit (makeMouseEvent (*list, { -5.0f, -5.0f }));
    // Negative coordinates stand for no hover, since no row lies there.
    EXPECT_EQ (list->hoverPos, juce::Point<int> (-1, -1));
}

//==============================================================================
// The list's own events through a real window: each reaches it once.
TEST (InstanceListEvents, ARealWheelNotchAndARealDoubleClickActOnce)
{
    VELTRANE_RUN_UNDER_X();

    veltrane::test::FakeInput input;
    ASSERT_TRUE (input.isAvailable()) << "no XTest extension";

    std::vector<std::unique_ptr<VeltraneProcessor>> processors;

    for (int i = 0; i < 12; ++i)
        processors.push_back (std::make_unique<VeltraneProcessor>());

    juce::Component window, toggle, elsewhere;
    window.setBounds (100, 100, 906, 466);
    toggle.setBounds (824, 422, 32, 32);
    elsewhere.setBounds (10, 10, 100, 100);
    window.addAndMakeVisible (toggle);
    window.addAndMakeVisible (elsewhere);

    // Declared after the window and the processors, so it is destroyed before them. No forwarder
    // is needed, as no processor leaves while this list lives.
    InstanceList list (processors.front()->hub.getObject());
    list.toggleButton = &toggle;
    window.addChildComponent (list);
    list.setBounds (592, 46, 300, 368);
    list.setVisible (true);

    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    // The clicks below use screen positions, so the window has to be up first.
    ASSERT_TRUE (veltrane::test::pumpUntil ([&] { return window.isShowing(); }, 3000));

    const auto onScreen = [&] (juce::Component& c, int x, int y) { return c.getScreenPosition() + juce::Point<int> (x, y); };

    input.moveTo (onScreen (list, 100, 200));
    // A real wheel event goes to whatever is under the pointer, so the notch waits until the list
    // has seen it arrive.
    ASSERT_TRUE (veltrane::test::pumpUntil ([&] { return list.hoverPos == juce::Point<int> (100, 200); })) << "the pointer never reached the list";
    input.wheelNotch (false);

    ASSERT_TRUE (veltrane::test::pumpUntil ([&] { return list.scrollY != 0; }));
    // The first movement ends the wait above; this extra time lets a second delivery of the same
    // notch show up.
    pumpMessages (150);
    // 50 / 256 * 240 is 46.875, rounded to 47. A notch handled twice would scroll further.
    EXPECT_EQ (list.scrollY, (int) std::lround (50.0 / 256.0 * 240.0)); // one notch on X, once

    // Counts changes to the list's children; opening a rename editor adds one child and so counts
    // as one.
    struct ChildCount : juce::ComponentListener
    {
        void componentChildrenChanged (juce::Component&) override { ++changes; }
        int changes = 0;
    } children;

    // The counter is declared after the list and dies before it, so it has to be taken off again
    // before the test ends.
    list.addComponentListener (&children);
    // With 47 px scrolled, y 60 falls on row 1: (60 - 38 + 47) / 40.
    input.doubleClick (onScreen (list, 100, 60));

    ASSERT_TRUE (veltrane::test::pumpUntil ([&] { return list.getRenameEditor() != nullptr; }));
    // Time for a second editor to open, should the double click arrive twice.
    pumpMessages (300);
    EXPECT_EQ (children.changes, 1) << "more than one rename editor was opened";
    ASSERT_NE (list.getRenameEditor(), nullptr);
    EXPECT_TRUE (list.getRenameEditor()->hasKeyboardFocus (false));

    // A real press on the toggle button leaves the list open; one elsewhere hides it.
    list.removeComponentListener (&children);
    input.click (onScreen (toggle, 10, 10));
    // Hiding is posted, so without this wait the list would still be visible even if the press had
    // been taken as one outside.
    pumpMessages (150);
    EXPECT_TRUE (list.isVisible());

    input.click (onScreen (elsewhere, 10, 10));
    EXPECT_TRUE (veltrane::test::pumpUntil ([&] { return ! list.isVisible(); }));
}

// Scrolled to the bottom with the real wheel, then tracks close: the list keeps showing rows
// down to its bottom edge instead of a blank band.
TEST (InstanceListEvents, InstancesLeavingWhileScrolledLeaveNoBlankBand)
{
    VELTRANE_RUN_UNDER_X();

    veltrane::test::FakeInput input;
    ASSERT_TRUE (input.isAvailable()) << "no XTest extension";

    std::vector<std::unique_ptr<VeltraneProcessor>> processors;

    for (int i = 0; i < 12; ++i)
        processors.push_back (std::make_unique<VeltraneProcessor>());

    juce::Component window;
    window.setBounds (100, 100, 906, 466);

    InstanceList list (processors.front()->hub.getObject());
    // Needed here because processors leave while the list is open. Declared after the list, it
    // unregisters before the list goes.
    RemovalForwarder forwarder (list);
    window.addChildComponent (list);
    list.setBounds (592, 46, 300, 368);
    list.setVisible (true);

    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    ASSERT_TRUE (veltrane::test::pumpUntil ([&] { return window.isShowing(); }, 3000));

    input.moveTo (list.getScreenPosition() + juce::Point<int> (100, 200));
    ASSERT_TRUE (veltrane::test::pumpUntil ([&] { return list.hoverPos == juce::Point<int> (100, 200); })) << "the pointer never reached the list";

    // Five notches of 47 px ask for 235, more than the 166 available, so the list ends at its
    // limit.
    for (int i = 0; i < 5; ++i)
        input.wheelNotch (false);

    ASSERT_TRUE (veltrane::test::pumpUntil ([&] { return list.scrollY == 166; })) << list.scrollY;

    // Fully scrolled, the last row ends 18 px above the list's bottom edge.
    const auto lastRowAtTheBottom = [&]
    {
        // The point is 2 px above the end of the last row: (348 - 38 + 166) / 40 is row 11.
        return list.getInstanceAtY (list.getHeight() - 20) == list.hub.getInstances().getLast();
    };
    EXPECT_TRUE (lastRowAtTheBottom());

    // Three tracks close: nine rows scroll at most 9 x 40 + 54 - 368 = 46 px.
    processors.erase (processors.begin() + 2, processors.begin() + 5);
    pumpMessages (100);
    EXPECT_EQ (list.scrollY, 46);
    // Now (348 - 38 + 46) / 40 gives row 8, the last of the nine that remain.
    EXPECT_TRUE (lastRowAtTheBottom());
    EXPECT_FLOAT_EQ (list.getThumbBounds().getBottom(), 40.0f + 368.0f - 48.0f);

    // Three more, and every row fits: back at the top, no thumb.
    processors.erase (processors.begin(), processors.begin() + 3);
    // The processor whose hub pointer built the list is among those gone; the hub is shared, so
    // the list goes on using it through the others.
    pumpMessages (100);
    // Six rows need 6 * 40 + 54 = 294 px, less than the list's 368.
    EXPECT_EQ (list.scrollY, 0);
    EXPECT_TRUE (list.getThumbBounds().isEmpty());
    // With the offset back at 0, the first row shows the first instance still on the hub.
    EXPECT_EQ (list.getInstanceAtY (InstanceList::firstRowY), list.hub.getInstances().getFirst());
}
