/*
 * Checks a popup preset list: where it hangs, how its rows map to y positions, and how it scrolls,
 * reports clicks and closes. The fixture cases open it in a plain component tree with preset files
 * from a temporary home and items that log their index, then call its mouse, key and focus
 * handlers directly and read its fields. Closing after an outside press or a lost focus is
 * deferred, so those cases must pump the message queue before they look. The chooser case supplies
 * the dialog's answer itself. The last two cases use real desktop windows, where the system moves
 * the focus and delivers the events.
 */
#include "ui/PresetBrowser.h"

#include "support/TestEnvironment.h"
#include "support/UiTestKit.h"
#include "support/WindowedTest.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace cstl::ui;
using veltrane::test::makeMouseEvent;
using veltrane::test::pumpMessages;
using veltrane::test::renderComponent;

namespace
{
// The anchor, in the body's coordinates. Its bottom edge is y 38, so the browser starts at y 42
// after a 4 px gap. The room for it is the body's height minus 48: the 38 px above, and 10 px for
// that gap and the margin below.
const juce::Rectangle<int> fieldArea { 300, 8, 220, 30 };

// An editor body with the preset field at the anchor, another widget, and preset files on disk.
struct BrowserFixture : ::testing::Test
{
    BrowserFixture()
    {
        body.setSize (1000, 700);
        field.setBounds (fieldArea);
        other.setBounds (20, 400, 100, 100);
        body.addAndMakeVisible (field);
        body.addAndMakeVisible (other);
    }

    // Members are destroyed in reverse order of declaration, so the browser goes before the body
    // that may still hold it. Closing first takes it out of the body while both are whole.
    ~BrowserFixture() override
    {
        browser.close();
    }

    juce::Array<juce::File> makeFiles (int count)
    {
        juce::Array<juce::File> files;

        for (int i = 0; i < count; ++i)
        {
            // The padding applies to the number alone, because the member call binds before the +.
            // Index 7 gives "Preset 07.cstlp", so a case can name a row by its two-digit index.
            auto file = home.getHome().getChildFile ("Preset " + juce::String (i).paddedLeft ('0', 2) + ".cstlp");
            file.replaceWithText ("<VeltranePreset/>");
            files.add (file);
        }

        return files;
    }

    // Item i appends i to actions when it runs, so the log shows which rows fired and in what
    // order. The lambda keeps i by value but reaches the log through this.
    juce::Array<PresetBrowser::Item> makeItems (int count)
    {
        juce::Array<PresetBrowser::Item> items;

        for (int i = 0; i < count; ++i)
            items.add ({ "Action " + juce::String (i), [this, i] { actions.add (i); } });

        return items;
    }

    // Rewrites the first fileCount preset files and passes exactly those. Files from an earlier,
    // longer open stay on disk but are not in the array. It may be called while the browser is
    // already open, with no close in between.
    void open (int fileCount, int itemCount, const juce::String& current = {})
    {
        browser.open (body, fieldArea, makeFiles (fileCount), current, makeItems (itemCount));
    }

    // Visibility alone would not do: a closed browser has also left its parent, so both are asked.
    bool isOpen() const
    {
        return browser.isVisible() && browser.getParentComponent() == &body;
    }

    // Sends just the release, at x 60 and the given y in the browser's own coordinates. Rows react
    // to the release; mouseDown serves the outside-press check and is exercised separately.
    void clickAt (int y)
    {
        browser.mouseUp (makeMouseEvent (browser, { 60.0f, (float) y }));
    }

    // Declared first, so it is destroyed last, after the browser that lists files from it.
    veltrane::test::ScopedTempHome home;
    juce::Component body, field, other;
    PresetBrowser browser;
    juce::Array<int> actions;
};
} // namespace

//==============================================================================
TEST_F (BrowserFixture, StartsClosedAndWantingTheFocus)
{
    EXPECT_FALSE (browser.isVisible());
    EXPECT_EQ (browser.getParentComponent(), nullptr);
    EXPECT_TRUE (browser.getWantsKeyboardFocus());
}

TEST_F (BrowserFixture, HangsUnderTheAnchorSizedToItsRows)
{
    open (3, 4);

    EXPECT_TRUE (isOpen());
    // Seven rows of 28 px plus 46 px of fixed height make 242. The 46 are 30 for the header, 8 for
    // the gap between files and items, and 8 below the last row. The width is the anchor's.
    EXPECT_EQ (browser.getBounds(), juce::Rectangle<int> (300, 42, 220, 242));
    EXPECT_EQ (browser.anchor, fieldArea);
    EXPECT_EQ (browser.getListHeight(), 84);
    // In JUCE the last child is the front one, so the browser covers its siblings.
    EXPECT_EQ (body.getIndexOfChildComponent (&browser), body.getNumChildComponents() - 1);

    // Three file rows, the gap with the separator (y 117), then the item rows at 122, 150, 178, 206.
    const struct { int y, row; } table[] = {
        { 29, -1 }, { 30, 0 }, { 57, 0 }, { 58, 1 }, { 113, 2 }, { 114, -1 }, { 121, -1 },
        { 122, 3 }, { 150, 4 }, { 178, 5 }, { 206, 6 }, { 233, 6 }, { 234, -1 },
    };

    // The values sit on the row edges: y 57 is the last of row 0 and y 58 the first of row 1.
    // Items carry on the numbering after the files, so with three files the first item is row 3.
    for (const auto& row : table)
        EXPECT_EQ (browser.rowAt (row.y), row.row) << row.y;

    const auto shot = renderComponent (browser, 2.0f);
    // The strip from y 112 to 122 runs across the gap. What differs from its first pixel is the
    // line, 3 px below the end of the list at 114.
    const auto separator = shot.boundsWhere ([&] (juce::Colour c) { return c != shot.pixel (100.0f, 112.0f); },
                                             { 100.0f, 112.0f, 20.0f, 10.0f });
    EXPECT_EQ (separator, juce::Rectangle<float> (100.0f, 117.0f, 20.0f, 1.0f));
    // 84 px of rows fit the 84 px list exactly, so there is nothing to scroll and no thumb.
    EXPECT_TRUE (browser.getThumbBounds().isEmpty());
}

TEST_F (BrowserFixture, ALongListOpensWithTheCurrentPresetCentred)
{
    // 300 px of room under the anchor: 8 + 30 + 300 + 10.
    body.setSize (1000, 348);
    open (40, 4, "Preset 20");

    EXPECT_EQ (browser.getHeight(), 300);
    // What the fixed 46 px and four item rows leave of the 300: 300 - 46 - 112 = 142. The items
    // keep their full height and the file list gives way.
    EXPECT_EQ (browser.getListHeight(), 142);
    // Forty rows are 1120 px tall, less the 142 in view.
    EXPECT_EQ (browser.getMaxScrollOffset(), 978);
    EXPECT_EQ (browser.scrollOffset, 503); // 20 x 28 + 14 - 71

    // The computed thumb (16.99 px) is raised to 18.
    const auto thumb = browser.getThumbBounds();
    // The track is 134 px, the list less 4 px at each end, and 134 x 142 / 1120 = 16.99.
    EXPECT_FLOAT_EQ (thumb.getHeight(), 18.0f);
    // The share scrolled, 503 / 978, is spread over the 116 px the thumb can travel (134 - 18),
    // starting at 30 + 4. That puts its top at about y 93.7.
    EXPECT_FLOAT_EQ (thumb.getY(), 503.0f * (142.0f - 8.0f - 18.0f) / 978.0f + 34.0f);
    EXPECT_FLOAT_EQ (thumb.getX(), 214.0f);

    const auto shot = renderComponent (browser, 2.0f);
    // y 40 is in the thumb's column but above the thumb, so the two samples compare the thumb with
    // the bare list.
    EXPECT_GT (shot.pixel (215.0f, thumb.getCentreY()).getBrightness(), shot.pixel (215.0f, 40.0f).getBrightness() + 0.05f);

    // The centred row is the current one.
    EXPECT_EQ (browser.rowAt (30 + 71), 20);
}

TEST_F (BrowserFixture, OpensAtTheTopWhenTheCurrentNameIsNotListed)
{
    body.setSize (1000, 348);

    // The names miss for different reasons: not in the list, different in case, and empty.
    // Matching is exact, so none of them moves the offset.
    for (const auto* name : { "Preset 99", "preset 20", "" })
    {
        open (40, 4, name);
        EXPECT_EQ (browser.scrollOffset, 0) << name;
        EXPECT_FALSE (PresetBrowser::isNamed (browser.files[20], name));
    }

    // Near the end the offset stops at the last row.
    open (40, 4, "Preset 39");
    // Centring row 39 would ask for 39 x 28 + 14 - 71 = 1035, which is cut to the maximum of 978.
    EXPECT_EQ (browser.scrollOffset, 978);
}

TEST_F (BrowserFixture, MarksOnlyTheFileOfTheCurrentName)
{
    open (3, 1, "Preset 01");
    const auto marked = renderComponent (browser, 2.0f);

    // Differs from the first name in case alone, so no file is marked and this render serves as
    // the baseline.
    open (3, 1, "preset 01");
    const auto unmarked = renderComponent (browser, 2.0f);

    // The glow dot at (18, 72) and the semibold name are the only difference.
    const auto changed = veltrane::test::differenceBounds (marked.image, unmarked.image, 2).toFloat() / 2.0f;
    // Row 1 covers y 58 to 86. A change outside it would mean that another row was touched too.
    EXPECT_TRUE (juce::Rectangle<float> (0.0f, 58.0f, 220.0f, 28.0f).contains (changed)) << changed.toString();
    EXPECT_GT (marked.pixel (18.0f, 72.0f).getBrightness(), unmarked.pixel (18.0f, 72.0f).getBrightness() + 0.3f);
}

TEST_F (BrowserFixture, WheelStepsAreClampedAtBothEnds)
{
    body.setSize (1000, 348);
    open (40, 4);

    // The rows build on one another, so their order matters. A delta moves the list by 200 px per
    // unit, against its sign: -0.1 gives 20, -0.26 adds 52 to make 72, and 0.05 takes 10 back.
    const struct { float delta; int offset; } table[] = {
        { 0.1f, 0 }, { -0.1f, 20 }, { -0.26f, 72 }, { 0.05f, 62 }, { -100.0f, 978 }, { -0.1f, 978 }, { 100.0f, 0 },
    };

    for (const auto& row : table)
    {
        browser.mouseWheelMove (makeMouseEvent (browser, { 50.0f, 60.0f }), veltrane::test::makeWheel (row.delta));
        EXPECT_EQ (browser.scrollOffset, row.offset) << row.delta;
    }

    // A short list does not scroll at all.
    open (3, 4);
    browser.mouseWheelMove (makeMouseEvent (browser, { 50.0f, 60.0f }), veltrane::test::makeWheel (-1.0f));
    EXPECT_EQ (browser.scrollOffset, 0);
}

TEST_F (BrowserFixture, AFileClickClosesTheBrowserThenReportsTheFile)
{
    open (3, 4);
    juce::File chosen;
    bool wasClosed = false;

    // Looks at the browser from inside the callback, which is what proves that closing comes
    // first. A check after the click could not tell the order.
    browser.onChoose = [&] (const juce::File& file)
    {
        chosen = file;
        wasClosed = ! browser.isVisible() && browser.getParentComponent() == nullptr;
    };

    // y 63 is 5 px into the second file row, "Preset 01".
    clickAt (30 + 28 + 5);

    EXPECT_EQ (chosen.getFileName(), "Preset 01.cstlp");
    EXPECT_TRUE (wasClosed);
    EXPECT_TRUE (actions.isEmpty());

    // Without a callback a click still closes it.
    open (3, 4);
    // This also drops the references to chosen and wasClosed, which end before the fixture's
    // browser does.
    browser.onChoose = nullptr;
    clickAt (35);
    EXPECT_FALSE (isOpen());
}

TEST_F (BrowserFixture, ActionRowsRunTheirActionsAndMayReopenTheBrowser)
{
    for (int k = 0; k < 4; ++k)
    {
        // A click on an item closes the browser, so each round has to open it again.
        open (3, 4);
        clickAt (122 + k * 28 + 14);
        EXPECT_FALSE (isOpen());
    }

    EXPECT_EQ (actions, juce::Array<int> ({ 0, 1, 2, 3 }));

    // An action that opens the browser again finds it closed and its lists replaceable.
    juce::Array<PresetBrowser::Item> reopening;
    // The action calls open() while the click that started it is still being handled, and so
    // replaces the array of items it came from.
    reopening.add ({ "Reopen", [this] { open (2, 1); } });
    reopening.add ({ "No action", {} });
    browser.open (body, fieldArea, makeFiles (1), {}, std::move (reopening));

    // 38 is the 30 px header plus the 8 px gap, so this lands 5 px into the first item row
    // whatever the list's height.
    clickAt (browser.getListHeight() + 38 + 5);
    EXPECT_TRUE (isOpen());
    // Two files instead of one show that the list was replaced, and the browser was not closed
    // again after the action returned.
    EXPECT_EQ (browser.files.size(), 2);

    // An item without an action only closes the browser.
    juce::Array<PresetBrowser::Item> inert;
    inert.add ({ "No action", {} });
    browser.open (body, fieldArea, {}, {}, std::move (inert));
    // With no files the list still takes 28 px, so the item row starts at y 66.
    clickAt (browser.getListHeight() + 38 + 5);
    EXPECT_FALSE (isOpen());
}

TEST_F (BrowserFixture, ClicksOffTheRowsLeaveItOpen)
{
    open (3, 4);

    // In turn: the header, the gap above the separator, the padding below the last row's end at
    // 234, and points above and below the browser.
    for (const auto y : { 5, 115, 236, -20, 400 })
    {
        clickAt (y);
        EXPECT_TRUE (isOpen()) << y;
    }

    // Events of other components reaching it as a desktop listener are not clicks on it.
    browser.mouseUp (makeMouseEvent (other, { 10.0f, 40.0f }));
    // Taken as a position in the browser, y 40 would be the first file row and would have closed
    // it.
    EXPECT_TRUE (isOpen());
}

TEST_F (BrowserFixture, AnEmptyListSaysSoAndKeepsItsActions)
{
    open (0, 2);

    // One row for the message, two for the items and the fixed 46 px: 130.
    EXPECT_EQ (browser.getHeight(), (1 + 2) * 28 + 46);
    EXPECT_EQ (browser.getListHeight(), 28);
    // The message has the height of a row but is not one, so a hit on it gives -1 and a click
    // there does nothing.
    EXPECT_EQ (browser.rowAt (40), -1);

    const auto shot = renderComponent (browser, 2.0f);
    // Collects the bright pixels in the message's strip. The checks below want a left margin of 16
    // px and a width that a stray mark would not reach.
    const auto text = shot.boundsWhere ([] (juce::Colour c) { return c.getBrightness() > 0.25f; }, { 0.0f, 30.0f, 220.0f, 28.0f });
    EXPECT_GE (text.getX(), 16.0f);
    EXPECT_GT (text.getWidth(), 60.0f);

    clickAt (40);
    EXPECT_TRUE (isOpen());
    EXPECT_TRUE (actions.isEmpty());

    // The items start at 28 + 38 = 66, so y 97 is 3 px into the second one, index 1.
    clickAt (28 + 38 + 28 + 3);
    EXPECT_EQ (actions, juce::Array<int> ({ 1 }));
}

TEST_F (BrowserFixture, WithLittleRoomTheListKeepsOneRow)
{
    body.setSize (1000, 100); // 52 px of room below the anchor
    open (5, 4);

    // The room wins over the content: even one file row and four items would need 186 px.
    EXPECT_EQ (browser.getHeight(), 52);
    // 52 - 46 - 112 is negative, so the list falls back to its minimum of one row.
    EXPECT_EQ (browser.getListHeight(), 28);
    EXPECT_EQ (browser.rowAt (30), 0);
    EXPECT_EQ (browser.rowAt (66), 5); // the first item row, past the bottom edge

    // No room at all gives a zero height, never a negative one.
    body.setSize (1000, 40);
    open (5, 4);
    // 40 - 48 would be -8.
    EXPECT_EQ (browser.getHeight(), 0);
}

TEST_F (BrowserFixture, HoverFollowsTheRowsOfItsOwnEvents)
{
    open (3, 4);

    // hoverRow uses the numbering of rowAt: y 60 is file row 1, and y 125 is row 3, the first item
    // after three files.
    browser.mouseMove (makeMouseEvent (browser, { 50.0f, 60.0f }));
    EXPECT_EQ (browser.hoverRow, 1);
    browser.mouseMove (makeMouseEvent (browser, { 50.0f, 125.0f }));
    EXPECT_EQ (browser.hoverRow, 3);

    // In the browser y 40 would be row 0, and an exit would give -1. Staying at 3 shows that both
    // events are ignored when they belong to another component.
    browser.mouseMove (makeMouseEvent (other, { 50.0f, 40.0f }));
    browser.mouseExit (makeMouseEvent (other, { 50.0f, 40.0f }));
    EXPECT_EQ (browser.hoverRow, 3);

    browser.mouseExit (makeMouseEvent (browser, { 50.0f, 300.0f }));
    EXPECT_EQ (browser.hoverRow, -1);
}

TEST_F (BrowserFixture, EscapeClosesButNotWithModifiers)
{
    // The plain key comes last because it closes the browser, and the rows before it need it open.
    const struct { int modifiers; bool closes; } table[] = {
        { juce::ModifierKeys::ctrlModifier, false },
        { juce::ModifierKeys::shiftModifier, false },
        { juce::ModifierKeys::altModifier, false },
        { 0, true },
    };

    open (3, 4);

    for (const auto& row : table)
    {
        // The result says whether the key was used; JUCE offers an unused key to the parent
        // components.
        const auto used = browser.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, row.modifiers, 0));
        EXPECT_EQ (used, row.closes) << row.modifiers;
        EXPECT_EQ (isOpen(), ! row.closes) << row.modifiers;
    }

    open (3, 4);
    EXPECT_FALSE (browser.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (isOpen());
}

TEST_F (BrowserFixture, APressOutsideClosesItOnceTheMessageLoopRuns)
{
    open (3, 4);

    // Calls the handler as a global mouse listener would be called. The event belongs to the other
    // widget, and its 10, 10 is 30, 410 in the body, outside both the anchor and the browser.
    browser.mouseDown (makeMouseEvent (other, { 10.0f, 10.0f }));
    EXPECT_TRUE (isOpen()); // closing waits for the posted call
    pumpMessages (30);
    EXPECT_FALSE (isOpen());

    // A press outside the body's children, on the body itself.
    open (3, 4);
    browser.mouseDown (makeMouseEvent (body, { 900.0f, 600.0f }));
    pumpMessages (30);
    EXPECT_FALSE (isOpen());
}

TEST_F (BrowserFixture, PressesOnTheAnchorOrInsideItPostNoClose)
{
    open (3, 4);

    // The field is the anchor; the body at a point inside the browser's bounds; the browser itself.
    browser.mouseDown (makeMouseEvent (field, { 100.0f, 15.0f }));
    // 310, 100 falls within the browser's x 300 to 520 and y 42 to 284, so the place of the press
    // counts even though the event belongs to the body.
    browser.mouseDown (makeMouseEvent (body, { 310.0f, 100.0f }));
    browser.mouseDown (makeMouseEvent (browser, { 10.0f, 10.0f }));
    // Runs the queue long enough for a wrongly posted close to have acted.
    pumpMessages (30);
    EXPECT_TRUE (isOpen());

    // A posted close finds the browser already closed, or gone, and does nothing.
    browser.mouseDown (makeMouseEvent (other, { 10.0f, 10.0f }));
    browser.close();
    pumpMessages (30);
    EXPECT_FALSE (browser.isVisible());

    {
        // Destroyed with its close still in the queue. The pump after the block runs that call,
        // which must not touch the dead object.
        auto doomed = std::make_unique<PresetBrowser>();
        doomed->open (body, fieldArea, {}, {}, {});
        doomed->mouseDown (makeMouseEvent (other, { 10.0f, 10.0f }));
    }

    pumpMessages (30);
}

TEST_F (BrowserFixture, AFocusCheckAfterTheBrowserHasGoneDoesNothing)
{
    {
        auto doomed = std::make_unique<PresetBrowser>();
        doomed->open (body, fieldArea, {}, {}, {});
        doomed->focusLost (juce::Component::focusChangedDirectly);
    }

    // focusLost() starts a delayed check, and the browser is gone before it is due. Pumping 60 ms
    // past the delay makes sure that the check's time has come.
    pumpMessages (PresetBrowser::focusCheckDelayMs + 60);

    // Headless, nothing holds the focus afterwards, so the check closes the browser.
    open (1, 1);
    browser.focusLost (juce::Component::focusChangedDirectly);
    pumpMessages (PresetBrowser::focusCheckDelayMs + 60);
    EXPECT_FALSE (isOpen());
}

//==============================================================================
TEST (PresetChooser, AsksForPresetFilesAndReportsTheAnswerLater)
{
    veltrane::test::ScopedTempHome home;
    const auto folder = home.getHome().getChildFile ("Presets");
    const auto picked = folder.getChildFile ("Wide.cstlp");

    // Declared before the answer whose lambda writes to it, so it outlives that lambda.
    cstl::ui::PresetChooserRequest seen;
    cstl::ui::ScopedPresetChooserAnswer answer ([&] (const cstl::ui::PresetChooserRequest& request)
    {
        seen = request;
        // Saving is answered with an empty File, so the table covers a picked file and an empty
        // answer.
        return request.flags & juce::FileBrowserComponent::saveMode ? juce::File() : picked;
    });

    const struct { const char* title; int flags; juce::File expected; } table[] = {
        { "Open preset", juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, picked },
        { "Save preset", juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles, {} },
    };

    for (const auto& row : table)
    {
        // Optional, so that a callback that has not come yet can be told from one that reported an
        // empty File.
        std::optional<juce::File> reported;
        choosePresetFile (row.title, folder, row.flags, [&] (const juce::File& file) { reported = file; });

        EXPECT_EQ (seen.title, row.title);
        EXPECT_EQ (seen.initialFile, folder);
        EXPECT_EQ (seen.filePatterns, "*.cstlp");
        EXPECT_EQ (seen.flags, row.flags);

        // Like a dialog, the answer arrives from the message queue.
        EXPECT_FALSE (reported.has_value());
        // An ASSERT, because reading the empty optional below would be undefined.
        ASSERT_TRUE (veltrane::test::pumpUntil ([&] { return reported.has_value(); }));
        EXPECT_EQ (*reported, row.expected);
    }

    EXPECT_NE (makePresetChooser ("Open preset", folder), nullptr);
}

//==============================================================================
// The focus check needs a window system: real windows and real keyboard focus.
TEST (PresetBrowserFocus, ClosesWhenTheFocusLeavesItsWindowAndNotWhenItStaysInside)
{
    VELTRANE_NEEDS_WINDOWS();

    // An editor window with the preset field and a focusable widget, and a second window.
    juce::Component editor, sibling, elsewhere;
    juce::Component field;
    editor.setBounds (100, 100, 700, 500);
    field.setBounds (fieldArea);
    sibling.setBounds (20, 400, 100, 40);
    sibling.setWantsKeyboardFocus (true);
    editor.addAndMakeVisible (field);
    editor.addAndMakeVisible (sibling);
    editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor.setVisible (true);

    elsewhere.setBounds (900, 100, 200, 200);
    elsewhere.setWantsKeyboardFocus (true);
    elsewhere.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    elsewhere.setVisible (true);

    PresetBrowser browser;
    // True once the browser itself holds the focus, as the false argument leaves its children out;
    // false if that takes more than 3 s.
    const auto openBrowser = [&]
    {
        browser.open (editor, fieldArea, {}, {}, {});
        return veltrane::test::pumpUntil ([&] { return browser.hasKeyboardFocus (false); }, 3000);
    };

    // A component can take the keyboard focus only while it is showing, so both windows must be up
    // first.
    ASSERT_TRUE (veltrane::test::pumpUntil ([&] { return editor.isShowing() && elsewhere.isShowing(); }, 3000));
    ASSERT_TRUE (openBrowser()) << "the browser never got the keyboard focus";

    // Focus moving to another widget of the same window keeps it open.
    sibling.grabKeyboardFocus();
    // Waits past the delay. Looking sooner would pass even if the check then went on to close the
    // browser.
    pumpMessages (PresetBrowser::focusCheckDelayMs + 150);
    EXPECT_TRUE (browser.isVisible());

    // Focus moving to another window closes it, about 120 ms later.
    browser.close();
    // The sibling took the focus above, so the browser has to win it back before it can lose it to
    // the other window.
    ASSERT_TRUE (openBrowser());

    const auto start = juce::Time::getMillisecondCounterHiRes();
    elsewhere.grabKeyboardFocus();
    ASSERT_TRUE (veltrane::test::pumpUntil ([&] { return ! browser.isVisible(); }, 2000));
    // The clock started before the focus moved, so the measured time covers the whole delay, with
    // 5 ms of slack.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, PresetBrowser::focusCheckDelayMs - 5.0);
    EXPECT_EQ (browser.getParentComponent(), nullptr);
}

// The browser's own events through a real window: each reaches it once.
TEST (PresetBrowserEvents, ARealWheelNotchScrollsOnceAndARealClickRunsItsActionOnce)
{
    VELTRANE_NEEDS_WINDOWS();

    veltrane::test::FakeInput input;
    ASSERT_TRUE (input.isOpen()) << "no XTest extension";

    juce::Component editor, field;
    editor.setBounds (100, 100, 700, 500);
    field.setBounds (fieldArea);
    editor.addAndMakeVisible (field);
    editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor.setVisible (true);
    ASSERT_TRUE (veltrane::test::pumpUntil ([&] { return editor.isShowing(); }, 3000));

    juce::Array<juce::File> files;

    // These paths are not created on disk; the browser just needs names to list.
    for (int i = 0; i < 40; ++i)
        files.add (juce::File ("/presets/Preset " + juce::String (i) + ".cstlp"));

    PresetBrowser browser;
    int reopened = 0;
    // A std::function, because the item's action has to call the function that creates it, and an
    // auto lambda cannot name itself in its own initialiser.
    std::function<void()> openBrowser = [&]
    {
        juce::Array<PresetBrowser::Item> items;
        items.add ({ "Reopen", [&] { ++reopened; openBrowser(); } });
        browser.open (editor, fieldArea, files, {}, std::move (items));
    };

    openBrowser();
    const auto onScreen = [&] (int x, int y) { return browser.getScreenPosition() + juce::Point<int> (x, y); };

    // y 60 is row 1 while the list is unscrolled. A wheel event goes to what lies under the
    // pointer, so the notch has to wait for the hover.
    input.moveTo (onScreen (100, 60));
    ASSERT_TRUE (veltrane::test::pumpUntil ([&] { return browser.hoverRow == 1; })) << "the pointer never reached the list";
    input.wheelNotch (false);

    ASSERT_TRUE (veltrane::test::pumpUntil ([&] { return browser.scrollOffset != 0; }));
    // Leaves time for a duplicate to arrive: handling the notch twice would give 78 instead of 39.
    pumpMessages (150);
    EXPECT_EQ (browser.scrollOffset, (int) std::lround (50.0 / 256.0 * 200.0)); // one notch on X, once

    // The middle of the first item row. The 500 px editor leaves 452 px for the browser and 378
    // for the list, so the click falls at y 430.
    input.click (onScreen (100, browser.getListHeight() + PresetBrowser::headerHeight + 8 + 14));

    ASSERT_TRUE (veltrane::test::pumpUntil ([&] { return reopened > 0; }));
    // The reopened browser lies under the pointer again, so a click delivered twice would run the
    // action again and make the count 2.
    pumpMessages (150);
    EXPECT_EQ (reopened, 1);
    EXPECT_TRUE (browser.isVisible());
    browser.close();
}
