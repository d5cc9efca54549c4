/*
 * Drives a real ControlsPanel against live processors and checks what reaches their parameters,
 * selection, layout and pixels. Most tests share a fixture with three instances: a change made on
 * a knob goes to the panel's target and, if it counts as the user's, on to the other selected
 * instances. Whether it counts hangs on the slider's last interaction time, and its size is
 * measured from the panel's lastValues. Clicks and departures from the hub take effect through the
 * message loop, so those tests pump messages before they check. The last test repeats the typing
 * path with real key events in a desktop window.
 */
#include "editor/ControlsPanel.h"
#include "EditorTestKit.h"
#include "ui/Theme.h"

#include "support/FakeInput.h"
#include "support/UiTestKit.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

using veltrane::test::makeMouseEvent;
using veltrane::test::pumpMessages;

namespace
{
// Three instances on the shared hub; the panel targets the first and selects all three.
struct PanelFixture : ::testing::Test
{
    PanelFixture()
    {
        for (auto& p : processors)
            p = std::make_unique<VeltraneProcessor>();

        panel.setBounds (0, 0, 930, 168);
        panel.setTarget (target());
    }

    // Stays the first processor even after a test has moved the panel to another target with
    // setTarget.
    VeltraneProcessor& target() { return *processors[0]; }
    VeltraneProcessor& other (int i) { return *processors[(size_t) i]; }

    // Needs all three processors alive: after a reset() it would put a null pointer into the
    // selection.
    void selectAll()
    {
        panel.setSelection ({ processors[0].get(), processors[1].get(), processors[2].get() });
    }

    // What a press, a wheel move or a typed value does to the slider: the change counts as the user's.
    static void userSets (cstl::ui::Knob& knob, float plainValue)
    {
        // The stamp has to come first: sendNotificationSync runs the slider's listeners inside
        // setValue, and by then the interaction must look recent. A value the slider already shows
        // sends no notification, so a test has to pass a different one.
        knob.slider.lastInteractionMs = juce::Time::getMillisecondCounter();
        knob.slider.setValue (plainValue, juce::sendNotificationSync);
    }

    // Members are destroyed in reverse order, so the panel goes before the processors its
    // selection points to. Keep it declared last.
    std::unique_ptr<VeltraneProcessor> processors[3];
    juce::SharedResourcePointer<UiShared> ui;
    ControlsPanel panel { *ui };
};
} // namespace

//==============================================================================
TEST_F (PanelFixture, AUserChangeOnTheTargetReachesTheOthersByEachParametersRule)
{
    selectAll();
    // Written straight into the atomic. No audio block runs here, so detectChannelState never
    // overwrites it and the third instance stays mono for the whole table.
    other (2).channelState = VeltraneProcessor::monoInput;

    // First row: the target moves by 120 - 100 = 20, so the stereo track would reach 190 + 20 =
    // 210 and stops at 200, while the mono track keeps 80. In the Level row -58 - 6 = -64 stops at
    // -60, and the mono track follows from 3 to -3.
    const struct
    {
        const char* id;
        // A pointer to member, so a row can name a knob without a panel at hand; panel.*row.knob
        // below yields the unique_ptr, which is then dereferenced.
        std::unique_ptr<cstl::ui::Knob> ControlsPanel::*knob;
        float from, to;     // the target
        float otherFrom, otherTo;
        float monoFrom, monoTo;
    } table[] = {
        // add the change, clamped to the range; the mono track follows Pan and Level only
        { "spread", &ControlsPanel::spreadKnob, 100.0f, 120.0f, 190.0f, 200.0f, 80.0f, 80.0f },
        { "spread", &ControlsPanel::spreadKnob, 120.0f, 60.0f, 150.0f, 90.0f, 80.0f, 80.0f },
        { "x_pos", &ControlsPanel::panKnob, 0.5f, 0.6f, 0.95f, 1.0f, 0.2f, 0.3f },
        { "trackGain", &ControlsPanel::levelKnob, 0.0f, -6.0f, -58.0f, -60.0f, 3.0f, -3.0f },
        // scale: 1.4 x 1.5 = 2.1 is clamped to the end of the range
        { "sidesHpfQ", &ControlsPanel::resonanceKnob, 0.7f, 1.05f, 1.4f, 2.0f, 0.5f, 0.5f },
        { "sidesHpfQ", &ControlsPanel::resonanceKnob, 1.0f, 0.5f, 0.8f, 0.4f, 0.5f, 0.5f },
        // scale above off: from off every other track takes the new value; on ones scale, off ones take it
        { "sidesHpfFreq", &ControlsPanel::frequencyKnob, 20.0f, 200.0f, 100.0f, 200.0f, 20.0f, 20.0f },
        { "sidesHpfFreq", &ControlsPanel::frequencyKnob, 100.0f, 200.0f, 150.0f, 300.0f, 20.0f, 20.0f },
        { "sidesHpfFreq", &ControlsPanel::frequencyKnob, 100.0f, 200.0f, 20.0f, 200.0f, 20.0f, 20.0f },
        { "sidesHpfFreq", &ControlsPanel::frequencyKnob, 300.0f, 20.0f, 600.0f, 20.0f, 20.0f, 20.0f },
        // the same value (slope choice index)
        { "sidesHpfSlope", &ControlsPanel::slopeKnob, 1.0f, 4.0f, 5.0f, 4.0f, 0.0f, 0.0f },
    };

    for (const auto& row : table)
    {
        // The target first: when it happens soon after a user change, the others are set again below.
        target().setParameterValueWithGesture (row.id, row.from);
        // Every row sets all three starting values again, so no row depends on where the one
        // before it left the parameters.
        other (1).setParameterValueWithGesture (row.id, row.otherFrom);
        other (2).setParameterValueWithGesture (row.id, row.monoFrom);

        userSets (*(panel.*row.knob), row.to);

        const auto where = juce::String (row.id) + " " + juce::String (row.from) + " -> " + juce::String (row.to);
        // The small tolerance is for sums and products such as 0.2 + 0.1, which are not exact in
        // float.
        EXPECT_NEAR (raw (target(), row.id), row.to, 1.0e-4f) << where;
        EXPECT_NEAR (raw (other (1), row.id), row.otherTo, 1.0e-4f) << where;
        EXPECT_NEAR (raw (other (2), row.id), row.monoTo, 1.0e-4f) << where;
    }
}

// Checks the arithmetic alone through the static propagate, with no panel, processor or hub
// involved.
TEST (ControlsPanelRules, PropagateByMode)
{
    // addDelta gives 50 + (120 - 100) = 70 and scale gives 0.5 x 1 / 2 = 0.25. For scaleAboveOff,
    // 20.5 still counts as off: plain scaling would turn 100 into about 976 in the first such row
    // and 20.5 into 41 in the third, yet both take 200. At 21.0 the track is on and scales to 21 x
    // 1.5 = 31.5. A mode outside the named ones hands over the new value.
    const struct { ControlsPanel::PropagationMode mode; float from, to, current, expected; } table[] = {
        { ControlsPanel::addDelta, 100.0f, 120.0f, 50.0f, 70.0f },
        { ControlsPanel::scale, 0.0f, 1.0f, 0.5f, 1.0f },   // nothing to scale from: the new value
        { ControlsPanel::scale, 2.0f, 1.0f, 0.5f, 0.25f },
        { ControlsPanel::scaleAboveOff, 20.5f, 200.0f, 100.0f, 200.0f },
        { ControlsPanel::scaleAboveOff, 100.0f, 20.5f, 100.0f, 20.5f },
        { ControlsPanel::scaleAboveOff, 100.0f, 200.0f, 20.5f, 200.0f },
        { ControlsPanel::scaleAboveOff, 100.0f, 150.0f, 21.0f, 31.5f },
        { ControlsPanel::sameValue, 1.0f, 3.0f, 5.0f, 3.0f },
        { (ControlsPanel::PropagationMode) 9, 1.0f, 3.0f, 5.0f, 3.0f },
    };

    for (const auto& row : table)
        EXPECT_FLOAT_EQ (ControlsPanel::propagate (row.mode, row.from, row.to, row.current), row.expected) << row.mode;
}

// Walks one knob through three cases in order: a user change with a single track selected, a move
// from elsewhere with all selected, then a user change again. Each step starts from the values the
// last one left.
TEST_F (PanelFixture, ChangesThatAreNotTheUsersStayOnTheTarget)
{
    // One selected track: nothing to pass on.
    userSets (*panel.spreadKnob, 150.0f);
    EXPECT_FLOAT_EQ (raw (other (1), "spread"), 100.0f);

    // Automation (or another editor) moving the target, with no interaction on the knob.
    selectAll();
    // The call to userSets above has just stamped this knob, so the stamp is moved five seconds
    // back; otherwise the next move could still pass for the user's.
    panel.spreadKnob->slider.lastInteractionMs = juce::Time::getMillisecondCounter() - 5000;
    target().setParameterValueWithGesture ("spread", 40.0f);
    EXPECT_FLOAT_EQ (raw (other (1), "spread"), 100.0f);
    // The reference value has to follow moves that are not passed on. Were it still 150, the
    // change to 50 below would subtract 100 from the others instead of adding 10.
    EXPECT_FLOAT_EQ (panel.lastValues["spread"], 40.0f);

    // The next user change is measured from there: 40 -> 50 adds 10.
    userSets (*panel.spreadKnob, 50.0f);
    EXPECT_FLOAT_EQ (raw (other (1), "spread"), 110.0f);
    EXPECT_FLOAT_EQ (raw (other (2), "spread"), 110.0f);
}

// Goes through the slider's own text box and wheel handling instead of userSets, so the controls
// themselves have to mark the change as the user's.
TEST_F (PanelFixture, TypedValuesAndWheelMovesArePassedOn)
{
    selectAll();

    auto& box = panel.spreadKnob->valueBox;
    box.showEditor();
    ASSERT_NE (box.getCurrentTextEditor(), nullptr);
    // Setting the text sends no change message. The value is taken when the editor closes: the
    // false given to hideEditor means that its contents are not discarded.
    box.getCurrentTextEditor()->setText ("130", false);
    box.hideEditor (false);

    EXPECT_FLOAT_EQ (raw (target(), "spread"), 130.0f);
    // All tracks start at 100, so adding the target's change of 30 brings this one to 130 as well.
    EXPECT_FLOAT_EQ (raw (other (1), "spread"), 130.0f);

    auto& slider = panel.levelKnob->slider;
    slider.mouseWheelMove (makeMouseEvent (slider, { 40.0f, 40.0f }, juce::ModifierKeys()), veltrane::test::makeWheel (0.5f));
    // The step is read back because its size is the slider's business. The check for non-zero
    // stops the test when the wheel did nothing, as the comparison after it would then prove
    // nothing. The other track starts from the same level, so it must land on the same value.
    const auto step = raw (target(), "trackGain");
    ASSERT_NE (step, 0.0f);
    EXPECT_FLOAT_EQ (raw (other (2), "trackGain"), step);
}

//==============================================================================
TEST_F (PanelFixture, TheBypassCaptionActsOnTheWholeSelection)
{
    auto& caption = panel.bypassText;
    EXPECT_EQ (caption.getButtonText(), "Bypass");
    EXPECT_EQ (caption.getTooltip(), "Click to bypass this track");
    // A click must not flip the button by itself: its toggle state is there to show the bypass of
    // the selection, not the number of clicks.
    EXPECT_FALSE (caption.getClickingTogglesState());
    EXPECT_EQ (caption.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // triggerClick only posts a message, so nothing has happened until the message loop has run.
    caption.triggerClick();
    pumpMessages (20);
    EXPECT_GT (raw (target(), "Bypass"), 0.5f);
    EXPECT_EQ (caption.getButtonText(), "Bypassed");
    EXPECT_TRUE (caption.getToggleState());
    EXPECT_EQ (caption.getTooltip(), "Click to switch this track back on");

    // A mixed selection: one click bypasses all, the next switches all back on.
    selectAll();
    // The target is still bypassed from the click above, but the two others are not. The caption
    // reads "Bypassed" only when the whole selection is.
    EXPECT_EQ (caption.getButtonText(), "Bypass");
    EXPECT_EQ (caption.getTooltip(), "Click to bypass the selected tracks");

    const struct { const char* text; const char* tooltip; bool all; } clicks[] = {
        { "Bypassed", "Click to switch the selected tracks back on", true },
        { "Bypass", "Click to bypass the selected tracks", false },
    };

    for (const auto& click : clicks)
    {
        caption.triggerClick();
        pumpMessages (20);

        // Looks at each instance, since flipping them one by one would switch the already bypassed
        // target back on at the first click.
        for (auto& p : processors)
            EXPECT_EQ (raw (*p, "Bypass") > 0.5f, click.all) << click.text;

        EXPECT_EQ (caption.getButtonText(), click.text);
        EXPECT_EQ (caption.getTooltip(), click.tooltip);
        EXPECT_EQ (caption.getToggleState(), click.all);
    }
}

TEST_F (PanelFixture, ControlsAreDimmedWhereTheyHaveNoEffect)
{
    // The argument is a ChannelState value: 1 is monoSource, 2 is monoInput and 3 is monoOutput.
    const juce::String noticeSource = ControlsPanel::getNoticeText (1), noticeInput = ControlsPanel::getNoticeText (2),
                       noticeTrack = ControlsPanel::getNoticeText (3);
    EXPECT_TRUE (noticeInput.startsWith ("Mono input: there is no stereo side"));
    EXPECT_TRUE (noticeTrack.startsWith ("Mono track: the output is mono"));
    EXPECT_TRUE (noticeSource.startsWith ("Mono source (left and right identical)"));

    // Knobs in the order Pan, Spread, Level, Frequency, Resonance, Slope, then the LED; the
    // tooltips: n for the notice, s for the knob's own, for Pan, Spread, Frequency, Resonance, Slope.
    const struct
    {
        // Bypass dims a control to .45 but leaves it usable, while a mono state also disables the
        // knobs it makes pointless and dims them to .35. Where both apply the lower value holds
        // and they are not multiplied: in the bypassed row with state 3, Pan is at .35 and Level,
        // which still has an effect, at .45.
        bool bypassed, hpfOn;
        int channelState;
        const char* enabled;
        float alpha[7];
        const char* tooltips;
    } table[] = {
        { false, true, 0, "111111", { 1, 1, 1, 1, 1, 1, 1 }, "sssss" },
        { true, true, 0, "111111", { .45f, .45f, .45f, .45f, .45f, .45f, .45f }, "sssss" },
        { false, false, 0, "111100", { 1, 1, 1, 1, .45f, .45f, 1 }, "sssss" },
        { false, true, 1, "101000", { 1, .35f, 1, .35f, .35f, .35f, 1 }, "snnnn" },
        { false, false, 2, "101000", { 1, .35f, 1, .35f, .35f, .35f, 1 }, "snnnn" },
        { false, true, 3, "001000", { .35f, .35f, 1, .35f, .35f, .35f, 1 }, "nnnnn" },
        { true, false, 3, "001000", { .35f, .35f, .45f, .35f, .35f, .35f, .45f }, "nnnnn" },
        { false, true, 0, "111111", { 1, 1, 1, 1, 1, 1, 1 }, "sssss" }, // back to stereo: all restored
    };

    // In the order of the tipped array below. Level is missing here, as its tooltip is checked
    // separately in every row.
    const juce::String ownTooltips[] = {
        "Pan. Constant power on the mid signal, the side stays where it is (as in v1). Double-click: centre. Shift: fine.",
        "Stereo width of this track: 0% = mono, 100% = unchanged, 200% = twice the side signal. Double-click: 100%. Shift: fine.",
        "Sides high-pass: below this frequency the track stays mono (tight low end). Leftmost = off.",
        "Resonance at the cutoff. 0.71 = flat (Butterworth). Higher values add a bump just above the cutoff.",
        "Steepness of the sides high-pass: 6, 12, 18, 24, 36 or 48 dB per octave. Double-click: 12.",
    };

    // One panel goes through all the rows, so each row also checks that the dimming and notices of
    // the row before are taken back.
    for (const auto& row : table)
    {
        target().setParameterValueWithGesture ("Bypass", row.bypassed ? 1.0f : 0.0f);
        // 20 is the bottom of the range and means off; 120 is simply a frequency above it.
        target().setParameterValueWithGesture ("sidesHpfFreq", row.hpfOn ? 120.0f : 20.0f);
        target().channelState = row.channelState;
        // channelState is a plain atomic and writing it notifies nobody, so the panel has to be
        // told to look again.
        panel.updateState();

        const juce::Component* controls[] = { panel.panKnob.get(), panel.spreadKnob.get(), panel.levelKnob.get(),
                                               panel.frequencyKnob.get(), panel.resonanceKnob.get(),
                                               panel.slopeKnob.get(), panel.gainMatchLed.get() };
        const auto where = juce::String (row.bypassed ? "bypassed" : "playing") + (row.hpfOn ? " hpf on" : " hpf off")
                           + " channel state " + juce::String (row.channelState);

        for (int i = 0; i < 7; ++i)
        {
            // The LED is the seventh control and has no digit in the six-character enabled string;
            // it is checked after the loop.
            if (i < 6)
            {
                EXPECT_EQ (controls[i]->isEnabled(), row.enabled[i] == '1') << where << ", knob " << i;
            }

            // One byte step is 1/255, about 0.0039, which the tolerance just covers.
            EXPECT_NEAR (controls[i]->getAlpha(), row.alpha[i], 0.004f) /* stored as a byte */ << where << ", control " << i;
        }

        EXPECT_TRUE (panel.gainMatchLed->isEnabled());
        EXPECT_EQ (panel.levelKnob->slider.getTooltip().substring (0, 11), "Track level") << where;

        // Without the Level knob, so an index here differs from the one in controls from Frequency
        // onwards.
        cstl::ui::Knob* tipped[] = { panel.panKnob.get(), panel.spreadKnob.get(), panel.frequencyKnob.get(),
                                           panel.resonanceKnob.get(), panel.slopeKnob.get() };

        for (int i = 0; i < 5; ++i)
        {
            const auto expected = row.tooltips[i] == 'n' ? ControlsPanel::getNoticeText (row.channelState) : ownTooltips[i];
            EXPECT_EQ (tipped[i]->slider.getTooltip(), expected) << where << ", tooltip " << i;
        }
    }
}

// Resonance and Slope only matter while the sides high-pass is on. Unlike the table test above,
// this one never calls updateState: the change of the parameter has to refresh the panel by
// itself.
TEST_F (PanelFixture, TurningTheFrequencyKnobWakesResonanceAndSlope)
{
    // A new instance starts with the high-pass off. If the knob were already enabled, the checks
    // that it wakes up would show nothing.
    ASSERT_FALSE (panel.resonanceKnob->isEnabled());

    // An automation move counts too: the dependent knobs follow whatever moved the frequency.
    target().setParameterValueWithGesture ("sidesHpfFreq", 80.0f);
    EXPECT_TRUE (panel.resonanceKnob->isEnabled());
    EXPECT_TRUE (panel.slopeKnob->isEnabled());

    userSets (*panel.frequencyKnob, 20.0f);
    EXPECT_FALSE (panel.slopeKnob->isEnabled());
}

//==============================================================================
TEST_F (PanelFixture, LaysOutBothSizes)
{
    // Plain numbers, so that the rows can be written as nested braces; rect turns them into
    // rectangles for the comparison.
    struct Expected { int x, y, w, h; };
    const struct
    {
        // The right margin is 22 and the bottom one 14. At 300 x 60 the content ends at x 278 and
        // y 46: Spatial shrinks from 178 to 98 wide, Spread starts at 274 and keeps 4, and the
        // pieces after it have no width. In each row the LED's lower edge sits at the middle of
        // the knobs: 34 + 120 / 2 - 28 = 66, 34 + 110 / 2 - 28 = 61 and 34 + 12 / 2 - 28 = 12.
        int width, height;
        Expected spatial, sides, level, pan, spread, frequency, resonance, slope, levelKnob, led;
    } table[] = {
        // the editor's panel
        { 930, 168, { 180, 14, 178, 140 }, { 378, 14, 272, 140 }, { 670, 14, 238, 140 },
          { 180, 34, 84, 120 }, { 274, 34, 84, 120 }, { 378, 34, 84, 120 }, { 472, 34, 84, 120 },
          { 566, 34, 84, 120 }, { 670, 34, 84, 120 }, { 770, 66, 124, 28 } },
        // the full-screen card's panel
        { 988, 158, { 180, 14, 178, 130 }, { 378, 14, 272, 130 }, { 670, 14, 296, 130 },
          { 180, 34, 84, 110 }, { 274, 34, 84, 110 }, { 378, 34, 84, 110 }, { 472, 34, 84, 110 },
          { 566, 34, 84, 110 }, { 670, 34, 84, 110 }, { 770, 61, 124, 28 } },
        // too narrow: every piece cut to what is left, nothing negative
        { 300, 60, { 180, 14, 98, 32 }, { 278, 14, 0, 32 }, { 278, 14, 0, 32 },
          { 180, 34, 84, 12 }, { 274, 34, 4, 12 }, { 278, 34, 0, 12 }, { 278, 34, 0, 12 },
          { 278, 34, 0, 12 }, { 278, 34, 0, 12 }, { 278, 12, 0, 28 } },
    };

    const auto rect = [] (Expected e) { return juce::Rectangle<int> (e.x, e.y, e.w, e.h); };

    for (const auto& row : table)
    {
        // Setting a new size lays the panel out before the call returns, so the bounds can be read
        // without pumping messages.
        panel.setSize (row.width, row.height);
        const auto where = juce::String (row.width) + " x " + juce::String (row.height);

        // The header and the bypass caption are the same in every row: they do not depend on the
        // panel's size.
        EXPECT_EQ (panel.headerBounds, juce::Rectangle<int> (22, 14, 150, 44)) << where;
        ASSERT_EQ (panel.sections.size(), 3);
        EXPECT_EQ (panel.sections[0].title, "Spatial");
        EXPECT_EQ (panel.sections[1].title, "Sides high-pass");
        EXPECT_EQ (panel.sections[2].title, "Level");
        EXPECT_EQ (panel.sections[0].bounds, rect (row.spatial)) << where;
        EXPECT_EQ (panel.sections[1].bounds, rect (row.sides)) << where;
        EXPECT_EQ (panel.sections[2].bounds, rect (row.level)) << where;
        EXPECT_EQ (panel.panKnob->getBounds(), rect (row.pan)) << where;
        EXPECT_EQ (panel.spreadKnob->getBounds(), rect (row.spread)) << where;
        EXPECT_EQ (panel.frequencyKnob->getBounds(), rect (row.frequency)) << where;
        EXPECT_EQ (panel.resonanceKnob->getBounds(), rect (row.resonance)) << where;
        EXPECT_EQ (panel.slopeKnob->getBounds(), rect (row.slope)) << where;
        EXPECT_EQ (panel.levelKnob->getBounds(), rect (row.levelKnob)) << where;
        EXPECT_EQ (panel.gainMatchLed->getBounds(), rect (row.led)) << where;
        EXPECT_EQ (panel.bypassText.getBounds(), juce::Rectangle<int> (42, 36, 96, 18)) << where;
    }

    // The caption moves right with several selected, at once.
    panel.setSize (930, 168);
    // Selecting has to trigger the layout itself, as the size does not change here. The ten pixels
    // from 42 to 52 match the shift of the title in the header test.
    selectAll();
    EXPECT_EQ (panel.bypassText.getBounds(), juce::Rectangle<int> (52, 36, 96, 18));
}

TEST_F (PanelFixture, BeforeATargetOnlyTheCaptionIsThere)
{
    // A second panel beside the fixture's, which already has a target.
    ControlsPanel empty (*ui);
    empty.setBounds (0, 0, 930, 168);
    empty.updateState();

    EXPECT_EQ (empty.getNumChildComponents(), 1);
    EXPECT_EQ (empty.bypassText.getBounds(), juce::Rectangle<int> (42, 36, 96, 18));
    EXPECT_TRUE (empty.sections.isEmpty());
    // An empty selection does not count as bypassed, although a plain "is every one bypassed" loop
    // would say yes.
    EXPECT_FALSE (empty.allSelectedBypassed());

    // A click on the caption with nothing selected does nothing.
    empty.bypassText.triggerClick();
    pumpMessages (20);
    EXPECT_LT (raw (target(), "Bypass"), 0.5f);

    // Without the background it paints nothing at all.
    empty.paintsBackground = false;
    // The caption is a child component and would draw its own text into the image, so it is hidden
    // to leave only what the panel paints.
    empty.bypassText.setVisible (false);
    EXPECT_TRUE (veltrane::test::renderComponent (empty).inkBounds().isEmpty());
}

TEST_F (PanelFixture, ANewTargetRebuildsTheControlsOnItsParameters)
{
    // Kept for comparing addresses only. The switch to another target replaces the knob, so this
    // pointer must not be dereferenced after that.
    auto* oldPan = panel.panKnob.get();
    panel.setTarget (target());
    EXPECT_EQ (panel.panKnob.get(), oldPan); // the same target: nothing rebuilt

    other (1).setParameterValueWithGesture ("x_pos", 0.25f);
    selectAll();
    panel.setTarget (other (1));

    EXPECT_NE (panel.panKnob.get(), oldPan);
    EXPECT_EQ (panel.panKnob->getParameter(), other (1).apvts.getParameter ("x_pos"));
    // The reference values are taken afresh from the new target. With those of the old one, the
    // first user change would pass on the difference between two tracks.
    EXPECT_FLOAT_EQ (panel.lastValues["x_pos"], 0.25f);
    EXPECT_EQ (panel.selection.size(), 3); // it was selected: the selection stays
    EXPECT_EQ ((int) panel.slopeKnob->slider.getProperties()["ticks"], 6);
    // Six knobs, the LED and the bypass caption: a rebuild must not leave the old controls behind
    // as children.
    EXPECT_EQ (panel.getNumChildComponents(), 8);
    EXPECT_EQ (panel.gainMatchLed->getButtonText(), "Gain match");
    EXPECT_TRUE (panel.gainMatchLed->getTooltip().startsWith ("Gain match (Ctrl+G)"));

    // An instance outside the selection becomes the only one selected.
    panel.setSelection ({ processors[1].get() });
    panel.setTarget (other (2));
    EXPECT_EQ (panel.selection, juce::Array<VeltraneProcessor*> ({ processors[2].get() }));

    // setSelection always keeps the target, at the front.
    panel.setSelection ({ processors[0].get() });
    // Comparing arrays also compares their order, so this checks that the target was put in front
    // of the instance asked for.
    EXPECT_EQ (panel.selection, juce::Array<VeltraneProcessor*> ({ processors[2].get(), processors[0].get() }));
}

TEST_F (PanelFixture, TheGainMatchLedShowsTheTargetAndSwitchesTheOthers)
{
    selectAll();
    target().setParameterValueWithGesture ("gainMatch", 1.0f);
    panel.updateState();
    EXPECT_TRUE (panel.gainMatchLed->getToggleState());

    juce::Array<bool> asked;
    // The panel does not write the target's gain match itself: it reports the wanted state here
    // and writes only the other selected instances.
    panel.onGainMatch = [&] (bool on)
    {
        asked.add (on);
        target().setParameterValueWithGesture ("gainMatch", on ? 1.0f : 0.0f); // as the editor does
    };

    panel.gainMatchLed->triggerClick();
    pumpMessages (20);
    // The LED was lit, so a single click asks once for off.
    EXPECT_EQ (asked, juce::Array<bool> ({ false }));
    EXPECT_LT (raw (other (1), "gainMatch"), 0.5f);
    EXPECT_LT (raw (other (2), "gainMatch"), 0.5f);
    EXPECT_FALSE (panel.gainMatchLed->getToggleState());

    // Without the editor's callback the target is left to its owner; the others still follow.
    panel.onGainMatch = nullptr;
    panel.gainMatchLed->triggerClick();
    pumpMessages (20);
    EXPECT_LT (raw (target(), "gainMatch"), 0.5f);
    EXPECT_GT (raw (other (1), "gainMatch"), 0.5f);
}

// The selection holds raw pointers, so an instance that is destroyed must be dropped from it
// before anything uses it again.
TEST_F (PanelFixture, AnInstanceThatLeavesTheHubLeavesTheSelection)
{
    selectAll();
    // The processor's destructor leaves the hub. The messages pumped afterwards let the panel
    // catch up with that before the selection is read.
    processors[1].reset();
    pumpMessages (50);

    EXPECT_EQ (panel.selection, juce::Array<VeltraneProcessor*> ({ processors[0].get(), processors[2].get() }));
    EXPECT_EQ (panel.bypassText.getTooltip(), "Click to bypass the selected tracks");

    processors[2].reset();
    pumpMessages (50);
    EXPECT_EQ (panel.selection, juce::Array<VeltraneProcessor*> ({ processors[0].get() }));
    // With the target alone again, the caption returns from its position for several tracks.
    EXPECT_EQ (panel.bypassText.getBounds().getX(), 42);
}

//==============================================================================
TEST_F (PanelFixture, TheHeaderShowsTheSelectionAndTheMonoTag)
{
    using namespace cstl::ui;
    // Set as the user's, so that neither the host's colours nor the hub's automatic ones stand in
    // for the values the pixels are compared with.
    target().setTrackColour (juce::Colour (0xffe0609a), true);
    other (1).setTrackColour (juce::Colour (0xff43a7f5), true);
    target().setTrackName ("Lead vocal", true);

    // With no background drawn, the bright, unsaturated pixels searched for below can be taken as
    // text.
    panel.paintsBackground = false;
    const auto single = veltrane::test::renderComponent (panel, 2.0f);

    // The target's dot at (25, 20), 10 px wide, then the name from x 46.
    EXPECT_TRUE (veltrane::test::coloursNear (single.pixel (30.0f, 25.0f), juce::Colour (0xffe0609a)));
    // The search starts at x 40, to the right of the dot, which ends at 35.
    const auto name = single.boundsWhere ([] (juce::Colour c) { return c.getBrightness() > 0.5f && c.getSaturation() < 0.2f; },
                                          { 40.0f, 14.0f, 132.0f, 22.0f });
    EXPECT_NEAR (name.getX(), 46.0f, 1.5f);

    selectAll();
    other (1).channelState = VeltraneProcessor::monoInput;
    target().channelState = VeltraneProcessor::monoInput;
    panel.updateState();
    const auto several = veltrane::test::renderComponent (panel, 2.0f);

    // The target still on top; the second swatch peeks out 5 px to the right.
    EXPECT_TRUE (veltrane::test::coloursNear (several.pixel (30.0f, 25.0f), juce::Colour (0xffe0609a)));
    // The second swatch covers x 30 to 40 and the target's dot hides it up to 35, so 39 lies in
    // the part that shows.
    EXPECT_TRUE (veltrane::test::coloursNear (several.pixel (39.0f, 25.0f), juce::Colour (0xff43a7f5)));

    const auto title = several.boundsWhere ([] (juce::Colour c) { return c.getBrightness() > 0.5f && c.getSaturation() < 0.2f; },
                                            { 40.0f, 14.0f, 132.0f, 22.0f });
    EXPECT_NEAR (title.getX(), 56.0f, 1.5f);

    // "MONO INPUT" in the accent at the right end of the Spatial title row.
    const auto tag = several.boundsWhere ([] (juce::Colour c) { return c.getAlpha() > 0x60 && c.getHue() > 0.05f && c.getHue() < 0.15f && c.getSaturation() > 0.5f; },
                                          { 180.0f, 14.0f, 178.0f, 16.0f });
    // An empty result has no meaningful edges, so the test stops here when no tag was painted.
    ASSERT_FALSE (tag.isEmpty());
    // 358 is the right edge of the Spatial section: 180 + 178.
    EXPECT_NEAR (tag.getRight(), 358.0f, 2.5f);
    // Measured with the font on this machine instead of a fixed number, as text widths differ with
    // the fonts installed.
    const auto tagWidth = getTextWidth (makeFont (9.5f, true).withExtraKerningFactor (0.09f), "MONO INPUT");
    EXPECT_NEAR (tag.getWidth(), tagWidth, 2.5f);
}

//==============================================================================
// The panel's knobs (the editor's and the full-screen card's) in a real window: a value
// typed and left with Return reaches the target and, as the user's change, the selection.
TEST (ControlsPanelTypedValues, AValueTypedWithRealKeysReachesTheSelection)
{
    VELTRANE_RUN_UNDER_X();

    veltrane::test::FakeInput input;
    ASSERT_TRUE (input.isAvailable()) << "no XTest extension";

    std::unique_ptr<VeltraneProcessor> processors[2];

    for (auto& p : processors)
        p = std::make_unique<VeltraneProcessor>();

    juce::SharedResourcePointer<UiShared> ui;
    ControlsPanel panel { *ui };
    panel.setBounds (100, 100, 930, 168);
    panel.setTarget (*processors[0]);
    panel.setSelection ({ processors[0].get(), processors[1].get() });

    // Key events need a window that can hold the keyboard focus, which a panel without a peer does
    // not have.
    panel.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    panel.setVisible (true);
    ASSERT_TRUE (veltrane::test::pumpUntil ([&] { return panel.isShowing(); }, 3000));

    auto& box = panel.spreadKnob->valueBox;
    input.doubleClick (box.getScreenBounds().getCentre());
    // Typing waits until the editor exists and has the focus; keys sent earlier would go
    // elsewhere. The editor is fetched anew at each poll because the box creates it only when
    // editing starts.
    ASSERT_TRUE (veltrane::test::pumpUntil ([&] { return box.getCurrentTextEditor() != nullptr
                                                         && box.getCurrentTextEditor()->hasKeyboardFocus (false); }, 3000));
    input.typeText ("130");
    // Return must not be sent before all three digits have arrived, or a shorter number would be
    // committed.
    ASSERT_TRUE (veltrane::test::pumpUntil ([&] { return box.getCurrentTextEditor() != nullptr
                                                         && box.getCurrentTextEditor()->getText() == "130"; }, 3000));
    input.typeKey (veltrane::test::FakeInput::returnKey);

    EXPECT_TRUE (veltrane::test::pumpUntil ([&] { return raw (*processors[0], "spread") == 130.0f; }, 3000));
    // Read without further pumping: the change is passed on together with the target's own, so 100
    // + 30 is already there.
    EXPECT_FLOAT_EQ (raw (*processors[1], "spread"), 130.0f);
    EXPECT_EQ (box.getText(), juce::String ("130%"));
}
