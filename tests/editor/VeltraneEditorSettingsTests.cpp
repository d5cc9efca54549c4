// The editor's settings rows: their order, labels, kinds and locks, the Size arithmetic, and
// what each row writes and whom it tells.

#include "editor/VeltraneEditor.h"

#include "support/TestEnvironment.h"
#include "support/UiTestKit.h"

#include <gtest/gtest.h>

using veltrane::test::pumpMessages;
using cstl::ui::SettingsSheet;

namespace
{
// Counts the callbacks of one broadcaster for as long as it lives. JUCE may merge several sends
// into a single callback, so the tests ask for at least one message, or for none, and not for an
// exact number.
struct MessageCount : juce::ChangeListener
{
    explicit MessageCount (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
    ~MessageCount() override { broadcaster.removeChangeListener (this); }

    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    // Messages that arrive while the queue is pumped; then starts counting again.
    int take()
    {
        // Change messages are delivered by the message loop, so the count is complete only after
        // the queue has run for a while.
        pumpMessages (30);
        return std::exchange (count, 0);
    }

    // Held by reference and used again in the destructor, so the broadcaster has to outlive the
    // counter.
    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

struct SettingsRowsFixture : ::testing::Test
{
    // The editor goes first, so no open row sees its setting being put back. The hub holds the
    // colour choice in a flag beside the stored value, and both are reset.
    ~SettingsRowsFixture() override
    {
        editor.reset();
        auto& s = ui->settings;
        s.setValue ("heightIsLevel", true);
        s.setValue ("ownColours", false);
        s.setValue ("tooltips", true);
        s.setValue ("gainMatchAllMode", false);
        s.setValue ("bypassAllMode", false);
        own.hub->ownColours = false;
    }

    // Finds a row by its exact label, double spaces included. A miss records a failure and hands
    // back the first row, so that there is still a row to refer to.
    SettingsSheet::Row& row (const juce::String& label)
    {
        for (auto* r : editor->settingsSheet.rows)
            if (r->label == label)
                return *r;

        ADD_FAILURE() << "no row " << label;
        return *editor->settingsSheet.rows.getFirst();
    }

    // The cast checks the control's type as well as fetching it: naming the wrong type for a row
    // fails with that row's label.
    template <typename Control>
    Control& control (const juce::String& label)
    {
        auto* c = dynamic_cast<Control*> (row (label).control.get());
        EXPECT_NE (c, nullptr) << label;
        return *c;
    }

    // Members are built downwards and destroyed upwards: the temporary home is there before the
    // shared settings and the processor are made, and outlasts both.
    veltrane::test::ScopedTempHome home;
    juce::SharedResourcePointer<UiShared> ui;
    VeltraneProcessor own;
    // Last, because the editor refers to the processor above it.
    std::unique_ptr<VeltraneEditor> editor = std::make_unique<VeltraneEditor> (own);
};

using EditorSettings = SettingsRowsFixture;

enum class Kind { stepper, segmented, toggle, slider, chip };

bool isKind (juce::Component* c, Kind kind)
{
    switch (kind)
    {
        case Kind::stepper:   return dynamic_cast<SettingsSheet::Stepper*> (c) != nullptr;
        case Kind::segmented: return dynamic_cast<cstl::ui::Segmented*> (c) != nullptr;
        // A text chip is ruled out by name, so that one which is also a juce::Button can't pass
        // for a toggle.
        case Kind::toggle:    return dynamic_cast<juce::Button*> (c) != nullptr && dynamic_cast<SettingsSheet::TextChip*> (c) == nullptr;
        case Kind::slider:    return dynamic_cast<SettingsSheet::SliderWithValue*> (c) != nullptr;
        case Kind::chip:      return dynamic_cast<SettingsSheet::TextChip*> (c) != nullptr;
    }

    return false;
}
} // namespace

//==============================================================================
TEST_F (EditorSettings, RowsComeInOrderWithTheirLabelsKindsLocksAndTooltips)
{
    // An empty key marks a row without a lock. The description is just the beginning of the
    // expected tooltip.
    const struct { const char* label; Kind kind; const char* key; const char* description; } table[] = {
        { "Size", Kind::stepper, "", "Interface size. You can also drag the bottom-right corner." },
        { "Vertical axis", Kind::segmented, "heightIsLevel", "Level (default): circles sit at each track's level;" },
        { "Track colours", Kind::segmented, "", "DAW: each circle takes its track's colour." },
        { "Gain match acts on all tracks", Kind::toggle, "gainMatchAllMode", "The gain match switch (Ctrl+G) changes every Veltrane instance at once." },
        { "Bypass acts on all tracks  (Alt+B)", Kind::toggle, "bypassAllMode", "The bypass button (Ctrl+B) bypasses every Veltrane instance at once." },
        { "Circle size", Kind::slider, "circleScale", "Size of the circles in the view" },
        { "Grid opacity", Kind::slider, "gridOpacity", "Visibility of the room grid" },
        { "Tooltips  (Ctrl+H)", Kind::toggle, "", "Show these help bubbles" },
        { "Veltrane 1.5.0", Kind::chip, "", "Credits, website and trademarks" },
    };

    const auto& rows = editor->settingsSheet.rows;
    // Has to stop the test on a mismatch: the loop below indexes the table by row number and would
    // run past its end.
    ASSERT_EQ (rows.size(), (int) std::size (table));

    for (int i = 0; i < rows.size(); ++i)
    {
        const auto& expected = table[i];
        auto& r = *rows[i];
        EXPECT_EQ (r.label, expected.label) << i;
        EXPECT_EQ (r.key, expected.key) << i;
        EXPECT_TRUE (isKind (r.control.get(), expected.kind)) << expected.label;
        EXPECT_TRUE (r.getTooltip().startsWith (expected.description)) << r.getTooltip();
        // The lock sentence must close the tooltip exactly when the row has a key, so a lock
        // without its explanation fails, and so does an explanation without a lock.
        EXPECT_EQ (r.getTooltip().endsWith (SettingsSheet::lockSentence), r.key.isNotEmpty()) << expected.label;
    }

    // The order of the items matters, since the tests below pass their index to onChange and read
    // it from selected.
    EXPECT_EQ (control<cstl::ui::Segmented> ("Vertical axis").items, juce::StringArray ({ "Level", "Frequency" }));
    EXPECT_EQ (control<cstl::ui::Segmented> ("Track colours").items, juce::StringArray ({ "DAW", "Automatic" }));

    const auto& about = editor->settingsSheet.about;
    EXPECT_EQ (about.credits.size(), 3);
    EXPECT_EQ (about.smallPrint.size(), 2);
    EXPECT_TRUE (about.smallPrint[1].startsWith ("Built with JUCE. "));
    EXPECT_TRUE (about.linkUrl.startsWith ("https://"));
}

TEST_F (EditorSettings, SizeStepsByATenthFromTheSizeShown)
{
    // The size is rounded to a tenth before the step: 1.27 becomes 1.3, then 1.4 or 1.2. Rounding
    // 1.14994 straight to a tenth would give 1.1 and then 1.2; the 1.3 asked for needs it to count
    // as 1.15 first.
    const struct { float scale; int delta; float asked; } table[] = {
        { 1.0f, +1, 1.1f }, { 1.0f, -1, 0.9f },
        { 1.27f, +1, 1.4f }, { 1.27f, -1, 1.2f },   // after a corner drag: rounded to a tenth
        { 1.15f, +1, 1.3f }, { 1.15f, -1, 1.1f },   // halves away from zero
        { 1.14994f, +1, 1.3f },                     // 1.15 as the window's rounding leaves it
        { 0.6f, -1, 0.5f },                         // setScale clamps that
    };

    for (const auto& row : table)
        EXPECT_FLOAT_EQ (VeltraneEditor::steppedScale (row.scale, row.delta), row.asked) << row.scale << " " << row.delta;

    auto& stepper = control<SettingsSheet::Stepper> ("Size");
    editor->setScale (1.0f);
    EXPECT_EQ (stepper.text(), "100%");

    editor->setScale (1.15f);
    stepper.larger.onClick();
    EXPECT_EQ (stepper.text(), "130%");
    // Starts from the 130% now shown and not from the 1.15 set earlier, hence 120%.
    stepper.smaller.onClick();
    EXPECT_EQ (stepper.text(), "120%");

    // At the limits the factor stays, and so does the text.
    editor->setScale (VeltraneEditor::minScale);
    // Compared with the text read beforehand, so the check holds whatever percentage the limit is
    // shown as.
    const auto atMin = stepper.text();
    stepper.smaller.onClick();
    EXPECT_EQ (stepper.text(), atMin);

    editor->setScale (editor->maxScale);
    const auto atMax = stepper.text();
    stepper.larger.onClick();
    EXPECT_EQ (stepper.text(), atMax);
}

TEST_F (EditorSettings, TheVerticalAxisListsLevelFirstAndWritesBothWays)
{
    MessageCount messages (ui->broadcaster);
    auto& axis = control<cstl::ui::Segmented> ("Vertical axis");
    EXPECT_EQ (axis.selected, 0);

    // Index 1 is Frequency, which is stored as heightIsLevel being false.
    axis.onChange (1);
    EXPECT_FALSE (ui->settings.heightIsLevel());
    EXPECT_GE (messages.take(), 1);
    // The stage area's switch numbers its two sides the other way round: Frequency is 1 in the
    // sheet and 0 there. It is read after take(), whose pumping lets the message through.
    EXPECT_EQ (editor->body.stageArea.axisSwitch.selected, 0); // the stage area's own switch follows

    axis.onChange (0);
    EXPECT_TRUE (ui->settings.heightIsLevel());
    EXPECT_GE (messages.take(), 1);
    EXPECT_EQ (editor->body.stageArea.axisSwitch.selected, 1);
}

TEST_F (EditorSettings, AutomaticColoursSetTheStoredValueAndTheHubFlagForEveryInstance)
{
    // Listens to the hub's broadcaster, where the other tests here listen to the shared settings'
    // one.
    MessageCount hubMessages (own.hub->changeBroadcaster);
    auto& colours = control<cstl::ui::Segmented> ("Track colours");
    EXPECT_EQ (colours.selected, 0);

    colours.onChange (1);
    EXPECT_TRUE (ui->settings.ownColours());
    EXPECT_TRUE (own.hub->ownColours.load());
    EXPECT_GE (hubMessages.take(), 1);

    // A newly opened editor agrees with it.
    VeltraneProcessor second;
    // Opening an editor must leave the flag set, and its own row has to start from the stored
    // choice. Row 2 is Track colours.
    VeltraneEditor other (second);
    EXPECT_TRUE (own.hub->ownColours.load());
    EXPECT_EQ (dynamic_cast<cstl::ui::Segmented*> (other.settingsSheet.rows[2]->control.get())->selected, 1);

    colours.onChange (0);
    EXPECT_FALSE (ui->settings.ownColours());
    EXPECT_FALSE (own.hub->ownColours.load());
}

TEST_F (EditorSettings, TogglesAndSlidersWriteTheirSettingAndTellEveryView)
{
    MessageCount messages (ui->broadcaster);

    for (const auto* label : { "Gain match acts on all tracks", "Bypass acts on all tracks  (Alt+B)" })
    {
        auto& led = control<juce::Button> (label);
        const auto key = row (label).key;
        // Both modes must start off, otherwise the click below would turn them off instead of on.
        EXPECT_FALSE (ui->settings.props.getBoolValue (key, false));

        led.triggerClick();
        // triggerClick only posts the click, so it needs the loop to run. Messages that arrive
        // during this pump are counted too, and take() returns them.
        pumpMessages (10);
        EXPECT_TRUE (ui->settings.props.getBoolValue (key, false)) << label;
        EXPECT_GE (messages.take(), 1) << label;
    }

    // The text is the value in hundredths without a percent sign: 0.6 reads "60".
    const struct { const char* label; const char* key; double value; const char* text; double min, max; } sliders[] = {
        { "Circle size", "circleScale", 0.6, "60", 0.6, 1.6 },
        { "Grid opacity", "gridOpacity", 0.3, "30", 0.0, 1.0 },
    };

    for (const auto& s : sliders)
    {
        auto& slider = control<SettingsSheet::SliderWithValue> (s.label);
        EXPECT_EQ (slider.format (s.value), s.text);
        EXPECT_DOUBLE_EQ (slider.slider.getMinimum(), s.min);
        EXPECT_DOUBLE_EQ (slider.slider.getMaximum(), s.max);

        // A tenth above the listed value stays inside both ranges: 0.7 within 0.6 to 1.6, and 0.4
        // within 0 to 1.
        slider.set (s.value + 0.1);
        EXPECT_DOUBLE_EQ (ui->settings.props.getDoubleValue (s.key, 0.0), s.value + 0.1) << s.label;
        EXPECT_GE (messages.take(), 1) << s.label;
    }
}

TEST_F (EditorSettings, TheTooltipsRowChangesOnlyThisEditorAndSendsNoMessage)
{
    // A second open editor shows that the change stays local, although both read the same stored
    // setting.
    VeltraneProcessor second;
    VeltraneEditor other (second);
    ASSERT_NE (editor->tooltipWindow, nullptr);
    ASSERT_NE (other.tooltipWindow, nullptr);

    MessageCount messages (ui->broadcaster);
    control<juce::Button> ("Tooltips  (Ctrl+H)").triggerClick();
    pumpMessages (10);

    EXPECT_FALSE (ui->settings.tooltips());
    EXPECT_EQ (editor->tooltipWindow, nullptr);
    EXPECT_NE (other.tooltipWindow, nullptr);
    // take() pumps for another 30 ms, so a message sent late would still be counted.
    EXPECT_EQ (messages.take(), 0);
}
