/*
 * Exercises a settings sheet by building it in a fixture, feeding it plain variables through
 * getter and setter lambdas, and reading back its layout, state and pixels. Input goes straight
 * into handlers such as mouseDown, keyPressed and onClick, so no window or real mouse is involved.
 * A control's action runs the setter, the setter changes a fixture variable, and the test then
 * checks both the variable and what the control shows. Rows are found by index, so the order in
 * which a test adds them decides what each index means. Lock flags take another path, through the
 * settings object to a file in a temporary home.
 */
#include "ui/LedButton.h"
#include "ui/LookAndFeel.h"
#include "ui/Segmented.h"
#include "ui/SettingsSheet.h"

#include "support/TestEnvironment.h"
#include "support/UiTestKit.h"

#include <gtest/gtest.h>

using namespace cstl::ui;
using veltrane::test::makeMouseEvent;
using veltrane::test::pumpMessages;
using veltrane::test::renderComponent;

namespace
{
// Settings in a temporary home, a sheet over them, and plain values behind its rows.
struct SheetFixture : ::testing::Test
{
    // The look-and-feel is set before a test adds rows, and onClose counts its calls so that a
    // test can tell one close from two.
    SheetFixture()
    {
        sheet.setLookAndFeel (&lnf);
        sheet.onClose = [this] { ++closes; };
    }

    ~SheetFixture() override
    {
        // Takes lnf off the sheet while both still exist, because JUCE expects no component to be
        // using a LookAndFeel when it is destroyed.
        sheet.setLookAndFeel (nullptr);
    }

    // The editor's five kinds of row, with and without keys.
    void addEditorRows()
    {
        // The order here fixes the indices used throughout: 0 toggle, 1 stepper, 2 segmented, 3
        // slider. A later setAbout call brings row 4, the About row. Rows 0, 2 and 3 have a key
        // and row 1 has none; row 2 has a key but no description, which the tooltip test relies
        // on.
        sheet.addToggle ("Height shows level", "heightIsLevel", [this] { return toggle; }, [this] (bool v) { toggle = v; },
                         "The stage's vertical axis.");
        sheet.addStepper ("Interface size", {}, [this] { return juce::String (steps) + " %"; }, [this] (int d) { steps += d; },
                          "Size of the editor.");
        sheet.addSegmented ("Bypass acts on", "bypassAllMode", { "This track", "All tracks" }, [this] { return choice; },
                            [this] (int i) { choice = i; }, {});
        sheet.addSlider ("Circle size", "circleScale", 0.6, 1.6, [this] { return amount; }, [this] (double v) { amount = v; },
                         [] (double v) { return juce::String (juce::roundToInt (v * 100.0)) + " %"; }, "Size of the circles.");
    }

    SettingsSheet::AboutInfo makeAbout (int creditLines, const juce::String& url) const
    {
        // The initialiser is positional, so its order must follow the fields of AboutInfo. The
        // credits start empty and are filled by the loop, while the small print has two lines in
        // all tests; these two lines are the 2 x 19 px in the expected heights of the About page.
        SettingsSheet::AboutInfo info { "Veltrane", "1.5.0", {}, "castorel.example", url, { "VST is a trademark.", "(c) Castorel" } };

        for (int i = 0; i < creditLines; ++i)
            info.credits.add ("Credit " + juce::String (i));

        return info;
    }

    // The index must belong to a row already added, since the result is dereferenced at once.
    SettingsSheet::Row& row (int index) { return *sheet.rows[index]; }

    template <typename Control>
    Control& controlOf (int index)
    {
        // Control has to be the type the row was built with. The check is an EXPECT because
        // gtest's ASSERT macros can stand only in functions that return void, and this one returns
        // a reference.
        auto* control = dynamic_cast<Control*> (row (index).control.get());
        EXPECT_NE (control, nullptr);
        return *control;
    }

    void pressLock (int index, float x = 10.0f)
    {
        // Calls the row's handler directly with a position local to the row. The default x of 10
        // lies inside the 32 px lock zone at the left end, and y 20 lies inside a 46 px row.
        row (index).mouseDown (makeMouseEvent (row (index), { x, 20.0f }));
    }

    // Declaration order matters here: the temporary home must be in place before settings is
    // constructed, and the sheet needs settings. Destruction runs in reverse, so the sheet goes
    // first and the home outlives the settings.
    veltrane::test::ScopedTempHome home;
    cstl::AppSettings settings { "Veltrane" };
    LookAndFeel lnf;
    SettingsSheet sheet { settings };
    int closes = 0;

    // The values behind the rows. Tests change them directly to act as the outside world, or read
    // them to see what a setter wrote. The slider's start value of 1.0 lies inside its range of
    // 0.6 to 1.6.
    bool toggle = false;
    int steps = 100;
    int choice = 1;
    double amount = 1.0;
};

juce::KeyPress escape (int modifiers = 0)
{
    return juce::KeyPress (juce::KeyPress::escapeKey, modifiers, 0);
}
} // namespace

//==============================================================================
TEST_F (SheetFixture, StartsOnTheSettingsPageWithOnlyTheCloseButton)
{
    // This is the state straight after construction, before a row or an About text has been added.
    EXPECT_TRUE (sheet.getWantsKeyboardFocus());
    EXPECT_FALSE (sheet.showingAbout);
    EXPECT_TRUE (sheet.rows.isEmpty());
    EXPECT_TRUE (sheet.closeButton.isVisible());
    EXPECT_FALSE (sheet.backButton.isVisible());
    EXPECT_FALSE (sheet.link.isVisible());
    EXPECT_EQ (sheet.closeButton.getName(), "Close");
    EXPECT_EQ (sheet.backButton.getName(), "Back to settings");
}

TEST_F (SheetFixture, LaysOutTheCardAndRowsAtARoomyAndACrampedSize)
{
    addEditorRows();
    // Adds the fifth row, so the heights below count five rows although addEditorRows adds four.
    sheet.setAbout (makeAbout (0, {}));

    // Roomy: five rows want 78 + 5 x 46 = 308 px; the card is 520 wide at most.
    sheet.setSize (900, 700);
    // The card is centred: x = (900 - 520) / 2 = 190 and y = (700 - 308) / 2 = 196. Both header
    // buttons sit 12 px below its top.
    EXPECT_EQ (sheet.panel, juce::Rectangle<int> (190, 196, 520, 308));
    EXPECT_EQ (sheet.closeButton.getBounds(), juce::Rectangle<int> (670, 208, 28, 28));
    EXPECT_EQ (sheet.backButton.getBounds(), juce::Rectangle<int> (204, 208, 28, 28));

    // Rows start 56 px below the card's top (196 + 56 = 252) and are inset 14 px on both sides,
    // which leaves 520 - 28 = 492 px of width.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (row (i).getBounds(), juce::Rectangle<int> (204, 252 + 46 * i, 492, 46)) << i;

    // Cramped: the card takes the sheet less 40 across and 30 down; rows past its bottom get no height.
    sheet.setSize (300, 200);
    EXPECT_EQ (sheet.panel, juce::Rectangle<int> (20, 15, 260, 170));

    // The cramped card ends at y = 15 + 170 = 185. Row 2 starts at 71 + 92 = 163 and keeps 22 px;
    // row 3 would start at 209, so its y is held at 185 and its height is 0.
    const int heights[] = { 46, 46, 22, 0, 0 };

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (row (i).getBounds(), juce::Rectangle<int> (34, juce::jmin (71 + 46 * i, 185), 232, heights[i])) << i;

    // Smaller than its margins: nothing negative.
    sheet.setSize (30, 20);
    // The card's own width does go below zero, 30 - 40 = -10, while the rows inside it stop at 0.
    EXPECT_EQ (sheet.panel.getWidth(), -10);
    EXPECT_EQ (row (0).getWidth(), 0);
    EXPECT_EQ (row (0).getHeight(), 0);
}

TEST_F (SheetFixture, PlacesEachKindOfControlAtTheRightEnd)
{
    addEditorRows();
    sheet.setAbout (makeAbout (0, {}));
    sheet.setSize (900, 700); // rows 492 x 46: controls 28 high at y 9, 8 px from the right end

    // Pairs of row index and control width. A toggle therefore starts at x = 492 - 8 - 74 = 410.
    const struct { int row, width; } table[] = { { 0, 74 }, { 1, 132 }, { 2, 220 }, { 3, 220 }, { 4, 84 } };

    for (const auto& r : table)
    {
        EXPECT_EQ (row (r.row).controlWidth, r.width);
        EXPECT_EQ (row (r.row).control->getBounds(), juce::Rectangle<int> (492 - 8 - r.width, 9, r.width, 28)) << r.row;
    }

    auto& stepper = controlOf<SettingsSheet::Stepper> (1);
    EXPECT_EQ (stepper.smaller.getBounds(), juce::Rectangle<int> (0, 0, 28, 28));
    // The larger button ends flush with the stepper, 132 - 28 = 104, which leaves the 76 px
    // between the buttons for the value text.
    EXPECT_EQ (stepper.larger.getBounds(), juce::Rectangle<int> (104, 0, 28, 28));
    EXPECT_EQ (controlOf<SettingsSheet::SliderWithValue> (3).slider.getBounds(), juce::Rectangle<int> (0, 0, 160, 28));

    // A row narrower than its control keeps the control's width, centred on where it would end.
    row (3).setSize (100, 30);
    // In a 30 px row the control shrinks to 18 px high, leaving 6 px above and below it instead of
    // the usual 9.
    EXPECT_EQ (row (3).control->getBounds(), juce::Rectangle<int> (-68, 6, 220, 18));
}

TEST_F (SheetFixture, TooltipsCarryTheLockSentenceOnlyOnRowsWithAKey)
{
    addEditorRows();
    sheet.setAbout (makeAbout (1, {}));

    // The sentence follows the description after a line break. Row 2 shows that a key alone is not
    // enough: with no description to follow, the whole tooltip stays empty.
    const juce::String sentence ("Lock icon: save and recall this setting with presets.");
    EXPECT_EQ (row (0).getTooltip(), "The stage's vertical axis.\n" + sentence);
    EXPECT_EQ (row (1).getTooltip(), "Size of the editor.");
    EXPECT_EQ (row (2).getTooltip(), ""); // keyed, but no description
    EXPECT_EQ (row (3).getTooltip(), "Size of the circles.\n" + sentence);
    EXPECT_EQ (row (4).getTooltip(), "Credits, website and trademarks");
    EXPECT_EQ (row (4).label, "Veltrane 1.5.0");
    EXPECT_TRUE (row (4).key.isEmpty());
}

TEST_F (SheetFixture, TheLockZoneFlipsTheLockFlagAndReachesTheFile)
{
    addEditorRows();
    sheet.setSize (900, 700);

    EXPECT_FALSE (sheet.isLocked ("heightIsLevel"));
    pressLock (0);
    EXPECT_TRUE (sheet.isLocked ("heightIsLevel"));
    // The flag is stored under the row's key with "lock." in front, as the text "1" or "0".
    EXPECT_EQ (settings.props.getValue ("lock.heightIsLevel"), "1");

    // Presses right of the zone, and on a row without a key, change nothing.
    pressLock (0, 32.0f);
    // The zone covers x from 0 up to but not including 32, so a press at exactly 32 is the first
    // one outside it.
    pressLock (1);
    EXPECT_TRUE (sheet.isLocked ("heightIsLevel"));
    // Comparing the whole key list also shows that the press on the keyless row 1 left no entry
    // behind, not even one with an empty name.
    EXPECT_EQ (settings.props.getAllProperties().getAllKeys(), juce::StringArray ("lock.heightIsLevel"));

    // Locks row 2 and unlocks row 0, so that the file must end up with one flag of each value.
    // Unlocking stores "0" and keeps the entry.
    pressLock (2);
    pressLock (0);
    EXPECT_FALSE (sheet.isLocked ("heightIsLevel"));
    EXPECT_EQ (settings.props.getValue ("lock.heightIsLevel"), "0");

    const auto file = settings.state->file;
    // Reads the file afresh on each try while messages are pumped, for up to 3000 ms, so the write
    // need not happen within the press itself. Waiting for "0" is stricter than waiting for "not
    // 1", because a missing entry would read as empty text and not pass.
    ASSERT_TRUE (veltrane::test::pumpUntil ([&]
    {
        const auto stored = cstl::AppSettings::loadFile (file);
        return stored.getValue ("lock.heightIsLevel") == "0" && stored.getValue ("lock.bypassAllMode") == "1";
    }, 3000));
}

TEST_F (SheetFixture, PaintsTheLockOnlyOnRowsWithAKey)
{
    addEditorRows();
    sheet.setSize (900, 700);

    const juce::Rectangle<float> lockSquare (8.0f, 14.5f, 16.0f, 16.0f); // 16 px centred in (0, 0, 32, 45)

    for (const auto index : { 0, 1 })
    {
        // Looks at the lock zone alone, so the label and the control further right do not count as
        // ink. The keyless row must leave this zone blank.
        const auto ink = renderComponent (row (index), 2.0f).inkBounds ({}, 0, { 0.0f, 0.0f, 32.0f, 45.0f });

        if (index == 0)
            EXPECT_TRUE (lockSquare.expanded (1.0f).contains (ink)) << ink.toString();
        else
            EXPECT_TRUE (ink.isEmpty()) << ink.toString();
    }

    // Open and dim, brighter under the mouse, in the accent gradient once locked.
    const auto brightness = [&]
    {
        // Renders anew on each call, so the result follows the current hover state of the row.
        return renderComponent (row (0), 2.0f).brightestPixel (lockSquare).getPerceivedBrightness();
    };

    const auto idle = brightness();
    row (0).mouseMove (makeMouseEvent (row (0), { 12.0f, 20.0f }));
    EXPECT_TRUE (row (0).lockHover);
    EXPECT_GT (brightness(), idle + 0.1f);

    row (0).mouseMove (makeMouseEvent (row (0), { 40.0f, 20.0f }));
    EXPECT_FALSE (row (0).lockHover);

    pressLock (0);
    const auto locked = renderComponent (row (0), 2.0f).brightestPixel (lockSquare);
    // Checks saturation, not brightness, because hovering brightens the icon too; a strong colour
    // is what tells the locked state apart.
    EXPECT_GT (locked.getSaturation(), 0.5f);
}

TEST_F (SheetFixture, ControlsWriteThroughTheirCallbacksAndShowWhatTheGettersSay)
{
    addEditorRows();
    sheet.setSize (900, 700);

    auto& led = controlOf<LedButton> (0);
    EXPECT_EQ (led.getButtonText(), "Off");
    // Calling onClick directly skips the button's own click handling, so the new toggle state has
    // to come from the row's callback and the value behind it.
    led.onClick();
    EXPECT_TRUE (toggle);
    EXPECT_TRUE (led.getToggleState());
    EXPECT_EQ (led.getButtonText(), "On");

    auto& stepper = controlOf<SettingsSheet::Stepper> (1);
    stepper.larger.onClick();
    stepper.larger.onClick();
    stepper.smaller.onClick();
    // Two steps up and one down from 100 give 101, so each press passes +1 or -1 to the setter.
    EXPECT_EQ (steps, 101);

    auto& segmented = controlOf<Segmented> (2);
    EXPECT_EQ (segmented.selected, 1);
    // With two segments across 220 px, x = 10 falls in the first one, index 0.
    segmented.mouseDown (makeMouseEvent (segmented, { 10.0f, 10.0f }));
    EXPECT_EQ (choice, 0);

    auto& slider = controlOf<SettingsSheet::SliderWithValue> (3);
    EXPECT_EQ (slider.slider.getMinimum(), 0.6);
    EXPECT_EQ (slider.slider.getMaximum(), 1.6);
    EXPECT_EQ (slider.slider.getValue(), 1.0);
    // The synchronous notification runs the setter before setValue returns, so amount can be
    // checked on the next line.
    slider.slider.setValue (1.25, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (amount, 1.25);

    // A toggle whose setter changes nothing keeps showing what its getter reports.
    sheet.addToggle ("Stuck", {}, [] { return true; }, [] (bool) {}, {});
    auto& stuck = controlOf<LedButton> (4);
    EXPECT_EQ (row (4).getBounds(), juce::Rectangle<int> (204, 252 + 4 * 46, 492, 46)); // added to a laid-out sheet
    EXPECT_EQ (stuck.getBounds(), juce::Rectangle<int> (410, 9, 74, 28));
    stuck.onClick();
    EXPECT_TRUE (stuck.getToggleState());
    EXPECT_EQ (stuck.getButtonText(), "On");
}

TEST_F (SheetFixture, RefreshRowsRereadsEveryControl)
{
    addEditorRows();
    sheet.setSize (900, 700);
    // Taken before the values change, because the stepper's text is compared as pixels and not
    // read from a member.
    const auto stepperBefore = renderComponent (*row (1).control, 2.0f);

    // Changes the values behind the controls' backs; nothing tells the sheet until refreshRows is
    // called.
    toggle = true;
    steps = 250;
    choice = 0;
    amount = 1.5;
    sheet.refreshRows();

    EXPECT_TRUE (controlOf<LedButton> (0).getToggleState());
    EXPECT_EQ (controlOf<LedButton> (0).getButtonText(), "On");
    EXPECT_EQ (controlOf<Segmented> (2).selected, 0);
    EXPECT_EQ (controlOf<SettingsSheet::SliderWithValue> (3).slider.getValue(), 1.5);

    // The stepper reads its text whenever it paints.
    const auto stepperAfter = renderComponent (*row (1).control, 2.0f);
    EXPECT_GT (veltrane::test::countDifferentPixels (stepperBefore.image, stepperAfter.image, 8), 0);
}

TEST_F (SheetFixture, RowsWithEmptyCallbacksShowDefaultsAndDoNothing)
{
    // An empty std::function throws when it is called, so each kind of row has to check its
    // getter, setter and format before use. "Read only" rows have a getter but no setter.
    sheet.addToggle ("No callbacks", "a", {}, {}, {});
    sheet.addToggle ("Read only", "b", [] { return true; }, {}, {});
    sheet.addStepper ("No callbacks", {}, {}, {}, {});
    sheet.addSegmented ("No callbacks", {}, { "One", "Two", "Three" }, {}, {}, {});
    sheet.addSegmented ("Read only", {}, { "One", "Two", "Three" }, [] { return 1; }, {}, {});
    sheet.addSlider ("No callbacks", {}, 2.0, 5.0, {}, {}, {}, {});
    sheet.addSlider ("Read only", {}, 2.0, 5.0, [] { return 3.0; }, {}, {}, {});
    sheet.setSize (900, 800);

    auto& off = controlOf<LedButton> (0);
    EXPECT_FALSE (off.getToggleState());
    EXPECT_EQ (off.getButtonText(), "Off");
    off.onClick();
    EXPECT_FALSE (off.getToggleState());

    auto& on = controlOf<LedButton> (1);
    on.onClick();
    EXPECT_TRUE (on.getToggleState());
    EXPECT_EQ (on.getButtonText(), "On");

    auto& stepper = controlOf<SettingsSheet::Stepper> (2);
    stepper.smaller.onClick();
    stepper.larger.onClick();
    // Painting is where the stepper asks for its text, so rendering it covers the empty getter.
    EXPECT_TRUE (renderComponent (stepper, 1.0f).image.isValid());

    // A press selects a segment for a moment; without a setter it returns to what the getter says.
    for (const auto& [index, expected] : { std::pair { 3, 0 }, std::pair { 4, 1 } })
    {
        auto& segmented = controlOf<Segmented> (index);
        EXPECT_EQ (segmented.selected, expected);
        segmented.mouseDown (makeMouseEvent (segmented, { 200.0f, 10.0f }));
        EXPECT_EQ (segmented.selected, expected);
    }

    // Without a getter the slider rests at its minimum of 2.0. The attempted 4.5 lies inside the
    // range of 2 to 5, so it is the missing setter and not the range that sends the value back.
    for (const auto& [index, expected] : { std::pair { 5, 2.0 }, std::pair { 6, 3.0 } })
    {
        auto& slider = controlOf<SettingsSheet::SliderWithValue> (index);
        EXPECT_EQ (slider.slider.getValue(), expected);
        slider.slider.setValue (4.5, juce::sendNotificationSync);
        EXPECT_EQ (slider.slider.getValue(), expected);
    }

    // Without a format the value column stays empty.
    const auto shot = renderComponent (controlOf<SettingsSheet::SliderWithValue> (5), 2.0f);
    // The value column runs from x = 166 to 220, the control's right edge, beyond the 160 px
    // slider.
    EXPECT_TRUE (shot.inkBounds ({}, 0, { 166.0f, 0.0f, 54.0f, 28.0f }).isEmpty());

    sheet.refreshRows();
    EXPECT_FALSE (off.getToggleState());
}

TEST_F (SheetFixture, ClosesByButtonBackdropAndEscapeCallingOnCloseOnce)
{
    addEditorRows();
    sheet.setSize (900, 700);

    // With four rows the card is 262 px high and covers y 219 to 481. The press at (20, 20) misses
    // it on both axes, while (450, 690) is within its width but below its bottom.
    const std::function<void()> ways[] = {
        [this] { sheet.closeButton.onClick(); },
        [this] { sheet.mouseDown (makeMouseEvent (sheet, { 20.0f, 20.0f })); },
        [this] { sheet.mouseDown (makeMouseEvent (sheet, { 450.0f, 690.0f })); },
        [this] { EXPECT_TRUE (sheet.keyPressed (escape())); },
        [this] { sheet.close(); },
    };

    for (const auto& way : ways)
    {
        closes = 0;
        sheet.setVisible (true);
        way();
        EXPECT_FALSE (sheet.isVisible());
        EXPECT_EQ (closes, 1);
    }

    // A press on the card's empty space and Escape with a modifier leave it open.
    closes = 0;
    sheet.setVisible (true);
    // One pixel below the card's top edge at 219 and above the first row at 275, so it hits the
    // card itself and no row.
    sheet.mouseDown (makeMouseEvent (sheet, { 450.0f, 220.0f }));

    // Returning false tells JUCE that the key was not used, so it can travel on to other
    // components.
    for (const auto modifier : { juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::shiftModifier, juce::ModifierKeys::altModifier })
        EXPECT_FALSE (sheet.keyPressed (escape (modifier)));

    EXPECT_FALSE (sheet.keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (sheet.isVisible());
    EXPECT_EQ (closes, 0);

    // Without an onClose, closing only hides it.
    sheet.onClose = nullptr;
    sheet.close();
    EXPECT_FALSE (sheet.isVisible());
}

TEST_F (SheetFixture, TheAboutPageShowsItsLinkBelowTheCredits)
{
    addEditorRows();
    sheet.setAbout (makeAbout (2, "https://castorel.example"));
    sheet.setSize (900, 700);
    sheet.setVisible (true);

    EXPECT_EQ (sheet.link.getButtonText(), "castorel.example");
    EXPECT_NE (sheet.link.onClick, nullptr);
    EXPECT_EQ (sheet.link.getTooltip(), "https://castorel.example");

    auto& chip = controlOf<SettingsSheet::TextChip> (4);
    EXPECT_EQ (chip.getButtonText(), "About");
    EXPECT_EQ (chip.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    // The chip in the About row is what a user presses to get to this page.
    chip.onClick();

    // 211 + 2 x 24 + 2 x 19 = 297 px high; the link at card top + 140 + 2 x 24.
    EXPECT_TRUE (sheet.showingAbout);
    EXPECT_EQ (sheet.panel, juce::Rectangle<int> (190, 201, 520, 297));
    EXPECT_TRUE (sheet.link.isVisible());
    // The card's top is (700 - 297) / 2, rounded down to 201. The link is inset 36 px from the
    // card's left edge at 190.
    EXPECT_EQ (sheet.link.getBounds(), juce::Rectangle<int> (226, 201 + 188, 260, 28));
    EXPECT_TRUE (sheet.backButton.isVisible());

    // The rows are hidden but stay in the list, so going back only has to show them again.
    for (auto* r : sheet.rows)
        EXPECT_FALSE (r->isVisible());

    // Escape goes back to the settings page and keeps the sheet open.
    EXPECT_TRUE (sheet.keyPressed (escape()));
    EXPECT_FALSE (sheet.showingAbout);
    EXPECT_TRUE (sheet.isVisible());
    EXPECT_EQ (closes, 0);
    EXPECT_FALSE (sheet.link.isVisible());
    EXPECT_FALSE (sheet.backButton.isVisible());
    EXPECT_TRUE (row (0).isVisible());
    EXPECT_EQ (sheet.panel.getHeight(), 78 + 5 * 46);

    // The Back button does the same.
    sheet.showAbout (true);
    sheet.backButton.onClick();
    EXPECT_FALSE (sheet.showingAbout);
}

TEST_F (SheetFixture, TheAboutPageHasNoLinkWithoutAnAddress)
{
    sheet.setAbout (makeAbout (0, {}));
    sheet.setSize (900, 700);
    sheet.showAbout (true);

    EXPECT_FALSE (sheet.link.isVisible());
    EXPECT_EQ (sheet.panel.getHeight(), 211 + 2 * 19);
    // The link is still given its place, with no credits to push it down, even though it is
    // hidden.
    EXPECT_EQ (sheet.link.getY(), sheet.panel.getY() + 140);

    // The page itself draws its title, name and small print on the card.
    const auto shot = renderComponent (sheet, 1.0f);
    const auto p = sheet.panel.toFloat();
    const auto text = [&] (float top, float height)
    {
        // Text counts as pixels brighter than 0.35, which leaves out the dark card behind it. The
        // strip is inset 36 px on both sides, and its top is measured from the card's top.
        return shot.boundsWhere ([] (juce::Colour c) { return c.getBrightness() > 0.35f; },
                                 { p.getX() + 36.0f, p.getY() + top, p.getWidth() - 72.0f, height });
    };

    EXPECT_FALSE (text (64.0f, 34.0f).isEmpty());   // the name
    EXPECT_FALSE (text (98.0f, 22.0f).isEmpty());   // the version
    EXPECT_FALSE (text (189.0f, 38.0f).isEmpty());  // two lines of small print
}
