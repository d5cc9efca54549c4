// The stage's model: scales, geometry, targets and easing, hit testing, draw order,
// selection, the visual list and instances leaving.

#include "StageTestFixture.h"

#include <cmath>

using stage_test::StageFixture;
using stage_test::TrackSpec;

//==============================================================================
TEST (StageScales, LevelToPositionAndBack)
{
    // The scale is linear between knots at -60, -30, 0, 6 and 12 dB, whose positions are 0, 0.1,
    // 0.8, 0.93 and 1. So -45 dB lies halfway along the first piece and gives 0.05, and 3 dB gives
    // (0.8 + 0.93) / 2 = 0.865. Levels past either end clamp.
    const struct { float dB, position; } table[] = {
        { -100.0f, 0.0f }, { -60.0f, 0.0f }, { -45.0f, 0.05f }, { -30.0f, 0.1f }, { -15.0f, 0.45f },
        { 0.0f, 0.8f }, { 3.0f, 0.865f }, { 6.0f, 0.93f }, { 9.0f, 0.965f }, { 12.0f, 1.0f }, { 40.0f, 1.0f },
    };

    for (const auto& row : table)
    {
        EXPECT_NEAR (levelToPosition (row.dB), row.position, 1.0e-5f) << row.dB << " dB";

        // The inverse holds just inside the range: -100 dB and 40 dB were clamped on the way in,
        // so their positions lead back to -60 and 12 dB.
        if (row.dB >= -60.0f && row.dB <= 12.0f)
        {
            // The tolerance is wider here because the lowest piece spreads 30 dB over 0.1 of
            // position, so a tiny error in position grows 300 times in dB.
            EXPECT_NEAR (positionToLevel (row.position), row.dB, 1.0e-3f) << row.position;
        }
    }

    EXPECT_FLOAT_EQ (positionToLevel (-0.5f), -60.0f);
    EXPECT_FLOAT_EQ (positionToLevel (1.5f), 12.0f);
    // For NaN the test asks for a finite result without fixing its value, so that a bad level
    // cannot end up in a coordinate.
    EXPECT_TRUE (std::isfinite (levelToPosition (std::nanf (""))));
    EXPECT_TRUE (std::isfinite (positionToLevel (std::nanf (""))));
}

TEST (StageScales, FrequencyToPosition)
{
    // The scale is logarithmic from 40 to 5000 Hz, so its middle is the geometric mean: sqrt (40 *
    // 5000) = 447.2136 Hz. Zero, negative and NaN input rests at the middle, while infinity clamps
    // to the top.
    const struct { float hz, position; } table[] = {
        { -10.0f, 0.5f }, { 0.0f, 0.5f }, { 20.0f, 0.0f }, { 40.0f, 0.0f }, { 447.2136f, 0.5f },
        { 5000.0f, 1.0f }, { 20000.0f, 1.0f }, { std::numeric_limits<float>::infinity(), 1.0f }, { std::nanf (""), 0.5f },
    };

    for (const auto& row : table)
        EXPECT_NEAR (frequencyToPosition (row.hz), row.position, 1.0e-5f) << row.hz << " Hz";
}

//==============================================================================
TEST_F (StageFixture, RadiusFollowsViewHeightAndCircleScaleAtAndBeyondItsEnds)
{
    auto& p = addTrack();

    // At scale 1 a height of 430 gives 11.5. The height factor stays within 0.8 to 1.5 (9.2 and
    // 17.25) and the circle scale within 0.6 to 1.6 (6.9 and 18.4). The texts "inf" and "nan"
    // count as scale 1, but "abc" ends at the lower limit, as 0 would.
    const struct { int height; juce::var circleScale; float radius; } table[] = {
        { 300, 1.0, 9.2f },    { 430, 1.0, 11.5f },   { 700, 1.0, 17.25f },  { 2000, 1.0, 17.25f },
        { 0, 1.0, 9.2f },      { 430, 2.0, 18.4f },   { 430, 1.6, 18.4f },   { 430, 0.6, 6.9f },
        { 430, 0.3, 6.9f },    { 430, -4.0, 6.9f },   { 430, 1.0e30, 18.4f }, { 430, "inf", 11.5f },
        { 430, "nan", 11.5f }, { 430, "abc", 6.9f },
    };

    for (const auto& row : table)
    {
        ui->settings.setValue ("circleScale", row.circleScale);
        view->setSize (600, row.height);
        tick();
        const auto v = visualOf (p);
        EXPECT_NEAR (v.radius, row.radius, 1.0e-4f) << row.height << " px, scale " << row.circleScale.toString();
        // The row with height 0 leaves an empty stage, and the position must still be a number
        // there.
        EXPECT_TRUE (std::isfinite (v.x) && std::isfinite (v.y));
    }
}

TEST_F (StageFixture, HandlesSitOutsideTheCircleBySpread)
{
    auto& p = addTrack();
    view->setSize (600, 430);

    // The factor is 1 + spread / 50, in radii. At 100 % the handle sits 3 * 11.5 + 7 = 41.5 px
    // from the centre; the fixed 7 px keep it clear of the circle at spread 0.
    const struct { float spread, offsetInRadii; } table[] = { { 0.0f, 1.0f }, { 50.0f, 2.0f }, { 100.0f, 3.0f }, { 200.0f, 5.0f } };

    for (const auto& row : table)
    {
        setPlain (p, "spread", row.spread);
        tick();
        EXPECT_NEAR (visualOf (p).handleOffset, row.offsetInRadii * 11.5f + 7.0f, 1.0e-4f) << row.spread << " %";
    }
}

TEST_F (StageFixture, StageBoundsLeaveMarginsAndNeverGoNegative)
{
    // The margins are symmetrical: 0.085 of the width on the left and right, 0.15 of the height
    // above and below, which leaves 0.83 and 0.7 for the stage.
    EXPECT_EQ (view->getStageBounds(), juce::Rectangle<float> (0.085f * 1004.0f, 0.15f * 756.0f, 1004.0f * 0.83f, 756.0f * 0.7f));
    view->setSize (0, 0);
    EXPECT_TRUE (view->getStageBounds().isEmpty());
    // isEmpty() is also true for a negative width, so the sign needs its own check.
    EXPECT_GE (view->getStageBounds().getWidth(), 0.0f);
}

//==============================================================================
TEST_F (StageFixture, ThreeTracksEndWhereTheirPansAndLevelsSay)
{
    auto& left = addTrack ({ "Kick", 0xffe0609a, 0.0f, -60.0f, 100.0f });
    auto& centre = addTrack ({ "Snare", 0xff9b6cff, 0.5f, 0.0f, 100.0f });
    auto& right = addTrack ({ "Hats", 0xff43a7f5, 1.0f, 12.0f, 100.0f });
    tick();

    const auto s = view->getStageBounds();
    // Pan runs from the left edge to the right, and level from the bottom edge up. As y grows
    // downwards, 0 dB at position 0.8 lies 0.8 of the height above the bottom, and 12 dB reaches
    // the top.
    const struct { VeltraneProcessor* p; float x, y; const char* name; juce::uint32 argb; } table[] = {
        { &left, s.getX(), s.getBottom(), "Kick", 0xffe0609a },
        { &centre, s.getCentreX(), s.getBottom() - 0.8f * s.getHeight(), "Snare", 0xff9b6cff },
        { &right, s.getRight(), s.getY(), "Hats", 0xff43a7f5 },
    };

    ASSERT_EQ (view->visuals.size(), 3);

    for (const auto& row : table)
    {
        const auto v = visualOf (*row.p);
        EXPECT_NEAR (v.x, row.x, 1.0e-3f) << row.name;
        EXPECT_NEAR (v.y, row.y, 1.0e-3f) << row.name;
        EXPECT_TRUE (v.placed);
        EXPECT_EQ (v.getProcessor()->getTrackName(), row.name);
        EXPECT_EQ (v.colour, row.argb) << row.name;
    }

    // Hub order is visual order.
    EXPECT_EQ (indexOf (left), 0);
    EXPECT_EQ (indexOf (right), 2);
}

TEST_F (StageFixture, FrequencyModeFollowsTheCentroid)
{
    // With this setting off, the height of a circle comes from the centroid frequency instead of
    // the level.
    ui->settings.setValue ("heightIsLevel", false);
    auto& p = addTrack();
    const auto s = view->getStageBounds();

    const struct { float hz, y; } table[] = {
        { 0.0f, s.getCentreY() }, { 40.0f, s.getBottom() }, { 5000.0f, s.getY() }, { 12000.0f, s.getY() },
    };

    for (const auto& row : table)
    {
        p.hubEntry.centroidHz.store (row.hz);
        tick();
        // The target is checked rather than y, because y eases and would still be on its way after
        // one tick.
        EXPECT_NEAR (visualOf (p).targetY, row.y, 1.0e-3f) << row.hz << " Hz";
    }
}

TEST_F (StageFixture, ANewCircleSitsAtItsTargetThenEasesAndStops)
{
    auto& p = addTrack ({ "A", 0xffe0609a, 0.2f });
    tick();
    // The stage must be still before the late track arrives, so that the later steps of p start
    // from a known resting place.
    ASSERT_TRUE (settle());

    auto& late = addTrack ({ "Late", 0xff9b6cff, 0.9f, 6.0f });
    tick();
    // A circle's first tick places it directly at its target; easing applies to later moves.
    EXPECT_FLOAT_EQ (visualOf (late).x, visualOf (late).targetX);
    EXPECT_FLOAT_EQ (visualOf (late).y, visualOf (late).targetY);

    // Automation moves p: 30 % of the way per tick, then it snaps and the stage goes still.
    const auto startX = visualOf (p).x;
    setPlain (p, "x_pos", 0.8f);
    tick();
    // Read after the tick, when the target already reflects the new pan. It stays fixed from here
    // on, so both easing steps and the final snap are measured against it.
    const auto targetX = visualOf (p).targetX;
    EXPECT_NEAR (visualOf (p).x, startX + (targetX - startX) * 0.3f, 1.0e-3f);
    tick();
    // Each tick covers 30 % of what is left, so two ticks cover 1 - 0.7 * 0.7 = 0.51 of the whole
    // way.
    EXPECT_NEAR (visualOf (p).x, startX + (targetX - startX) * 0.51f, 1.0e-3f);

    ASSERT_TRUE (settle());
    EXPECT_FLOAT_EQ (visualOf (p).x, targetX);
    EXPECT_FALSE (view->advanceAnimation()) << "a still stage repaints nothing";

    // The flag asks for one repaint without any movement. The call that reports it also clears it,
    // so the next call returns false again.
    view->needsRepaint = true;
    EXPECT_TRUE (view->advanceAnimation());
    EXPECT_FALSE (view->advanceAnimation());
}

TEST_F (StageFixture, WhileACircleIsPressedEveryCircleJumpsToItsTarget)
{
    auto& pressed = addTrack ({ "Pressed", 0xffe0609a, 0.2f });
    auto& other = addTrack ({ "Other", 0xff9b6cff, 0.7f, -30.0f });
    ASSERT_TRUE (settle());

    view->mouseDown (mouseAt (centreOf (pressed)));
    // An index of -1 means nothing is pressed; without a real press the jump below would not be
    // tested.
    ASSERT_GE (view->getPressed().index, 0);

    setPlain (other, "x_pos", 0.1f);
    tick();
    // With nothing pressed, this circle would have covered just 30 % of the way by now.
    EXPECT_FLOAT_EQ (visualOf (other).x, visualOf (other).targetX);
    view->mouseUp (mouseAt (centreOf (pressed)));
}

TEST_F (StageFixture, MetersSmoothTheGlowAndLevelFromTheAudio)
{
    auto& loud = addTrack ({ "Loud", 0xffe0609a, 0.3f });
    auto& quiet = addTrack ({ "Quiet", 0xff9b6cff, 0.7f });
    loud.hubEntry.levelDb.store (0.0f);
    loud.hubEntry.sideShare.store (0.4f);
    // A NaN that entered a smoothed value would stay there for good, since each step builds on the
    // last. The glow must therefore remain 0.
    quiet.hubEntry.levelDb.store (std::nanf (""));

    tick();
    EXPECT_NEAR (visualOf (loud).levelGlow, 0.45f, 1.0e-4f);
    // One tick takes the side share 15 % of the way from 0: 0.4 * 0.15 = 0.06.
    EXPECT_NEAR (visualOf (loud).sideShare, 0.06f, 1.0e-4f);
    EXPECT_FLOAT_EQ (visualOf (quiet).levelGlow, 0.0f);

    loud.hubEntry.levelDb.store (-120.0f);
    tick();
    // A level of -120 dB pulls the glow towards 0, and falling removes 9 % per tick: 0.45 * 0.91 =
    // 0.4095.
    EXPECT_NEAR (visualOf (loud).levelGlow, 0.45f * 0.91f, 1.0e-4f) << "falls slower than it rises";
}

//==============================================================================
TEST_F (StageFixture, HitTestingPrefersFocusedThenHoveredThenLaterInHubOrder)
{
    // The three tracks share the default pan and level, so their circles lie on top of each other
    // and the hit depends on priority alone.
    auto& first = addTrack ({ "First" });
    auto& second = addTrack ({ "Second" });
    auto& third = addTrack ({ "Third" });
    tick();

    const auto at = centreOf (first);
    EXPECT_EQ (view->findVisualAt (at).index, indexOf (third));

    view->mouseMove (mouseAt (at));
    EXPECT_EQ (view->getHover().index, indexOf (third));

    // The third circle is still hovered, so this shows that focus outranks hover as well as hub
    // order.
    view->focused = &first;
    EXPECT_EQ (view->findVisualAt (at).index, indexOf (first));
    EXPECT_EQ (view->findVisualAt (at).part, StageView::circle);

    view->focused = nullptr;
    juce::ignoreUnused (second);
    // A miss equals a default-constructed Hit, which callers can compare against.
    EXPECT_EQ (view->findVisualAt ({ 2.0f, 2.0f }), StageView::Hit());
}

TEST_F (StageFixture, HitPartsAroundACircle)
{
    auto& p = addTrack ({ "Vocal" });
    tick();
    const auto v = visualOf (p);
    const auto c = centreOf (p);
    const auto labelY = v.y - v.radius - 16.0f;

    // The offsets bracket the hit areas: the circle still reacts 2.9 px outside its radius, and a
    // handle reacts 7.5 px from its centre but not 8.5 px. The label is found above the circle,
    // and the same side below it is empty.
    const struct { juce::Point<float> at; StageView::Part part; } table[] = {
        { c, StageView::circle },
        { c.translated (v.radius + 2.9f, 0.0f), StageView::circle },
        { c.translated (-v.handleOffset, 0.0f), StageView::leftHandle },
        { c.translated (v.handleOffset + 7.5f, 0.0f), StageView::rightHandle },
        { c.translated (v.handleOffset + 8.5f, 0.0f), StageView::none },
        { { v.x, labelY }, StageView::label },
        { c.translated (0.0f, v.radius + 20.0f), StageView::none },
    };

    for (const auto& row : table)
        EXPECT_EQ (view->findVisualAt (row.at).part, row.part) << row.at.toString();
}

TEST_F (StageFixture, MonoInstancesHaveNoHandlesToHit)
{
    auto& p = addTrack();
    // The state is written straight into the processor, and the tick carries it into the visual's
    // mono flag.
    p.channelState.store (VeltraneProcessor::monoInput);
    tick();
    const auto v = visualOf (p);
    // This is the spot where a stereo circle has its right handle.
    EXPECT_EQ (view->findVisualAt (centreOf (p).translated (v.handleOffset, 0.0f)).part, StageView::none);
    EXPECT_TRUE (v.mono);
}

TEST_F (StageFixture, TheBadgeCanBeHitOnlyWhileTheLabelShows)
{
    auto& p = addTrack ({ "Bass" });
    tick();
    // The badge's place follows from the visual's geometry alone, so it can be worked out before
    // the badge is showing.
    const auto badgeCentre = view->getBadgeBounds (visualOf (p)).getCentre();
    // The hit area reaches 4 px beyond the drawn badge on each side.
    const auto badgeEdge = view->getBadgeBounds (visualOf (p)).expanded (4.0f);

    // Quiet and not hovered: the label area beneath wins, or nothing.
    EXPECT_NE (view->findVisualAt (badgeCentre).part, StageView::badge);

    // Hovered.
    view->mouseMove (mouseAt (centreOf (p)));
    tick (7);
    EXPECT_EQ (view->findVisualAt (badgeCentre).part, StageView::badge);
    EXPECT_EQ (view->findVisualAt (badgeEdge.getTopLeft()).part, StageView::badge) << "left and top edges inside";
    // A JUCE rectangle contains its left and top edges but not its right and bottom ones, so the
    // two corners give different answers.
    EXPECT_NE (view->findVisualAt (badgeEdge.getBottomRight()).part, StageView::badge) << "right and bottom edges outside";

    // Fading out after the hover, while above 0.25.
    view->mouseExit (mouseAt ({ 1.0f, 1.0f }));
    tick (3);
    // Guards the next check: at or below 0.25 a miss would be correct.
    ASSERT_GT (visualOf (p).labelAlpha, 0.25f);
    EXPECT_EQ (view->findVisualAt (badgeCentre).part, StageView::badge);

    // Bypassed: always.
    view->visuals.getReference (indexOf (p)).labelAlpha = 0.0f;
    // The alpha was written into the array element itself, and no tick follows that could change
    // it before this hit test.
    EXPECT_NE (view->findVisualAt (badgeCentre).part, StageView::badge);
    // The label's alpha is still 0, so from here bypass alone makes the badge hittable.
    setPlain (p, "Bypass", 1.0f);
    EXPECT_EQ (view->findVisualAt (badgeCentre).part, StageView::badge);
}

TEST_F (StageFixture, TheLabelFadesInFastHoldsThenFadesOutSlowly)
{
    auto& p = addTrack();
    tick();
    view->mouseMove (mouseAt (centreOf (p)));
    tick();
    // Fading in halves the distance to 1 on each tick. After seven ticks 0.5^7, about 0.008, would
    // remain, so the exact 1 checked below shows that the value snaps at the end.
    EXPECT_NEAR (visualOf (p).labelAlpha, 0.5f, 1.0e-4f);
    tick (6);
    EXPECT_FLOAT_EQ (visualOf (p).labelAlpha, 1.0f);

    view->mouseExit (mouseAt ({ 1.0f, 1.0f }));
    tick();
    EXPECT_FLOAT_EQ (visualOf (p).labelAlpha, 1.0f) << "held for 700 ms after the hover";

    // The hold is measured in real time, so ticks alone do not use it up; the sleep has to outlast
    // the 700 ms.
    juce::Thread::sleep (720);
    tick();
    // Fading out takes 14 % per tick, against 50 % for fading in.
    EXPECT_NEAR (visualOf (p).labelAlpha, 0.86f, 1.0e-4f);
    EXPECT_TRUE (settle());
    EXPECT_FLOAT_EQ (visualOf (p).labelAlpha, 0.0f);
}

//==============================================================================
TEST_F (StageFixture, DrawOrderPutsTheHoveredNextToLastAndTheFocusedLast)
{
    auto& a = addTrack ({ "A" });
    addTrack ({ "B" });
    auto& c = addTrack ({ "C" });
    addTrack ({ "D" });
    tick();

    EXPECT_EQ (view->getDrawOrder(), juce::Array<int> ({ 0, 1, 2, 3 }));

    view->mouseMove (mouseAt (centreOf (c)));
    ASSERT_EQ (view->getHover().index, 3) << "D is in front of C at the centre";
    // Focus goes to the first track, which is at the back in hub order, so it has to move past all
    // the others.
    view->focused = &a;
    EXPECT_EQ (view->getDrawOrder(), juce::Array<int> ({ 1, 2, 3, 0 }));
    EXPECT_TRUE (view->isDrawnBefore (1, 3));
    EXPECT_TRUE (view->isDrawnBefore (3, 0));
    EXPECT_FALSE (view->isDrawnBefore (0, 3));
    // Neither circle is hovered or focused, so the comparison calls them equal and leaves their
    // order to the sort.
    EXPECT_FALSE (view->isDrawnBefore (1, 2)) << "hub order is kept by the stable sort";
}

TEST_F (StageFixture, SetSelectionAddsTheFocusAndTellsTheOwner)
{
    auto& a = addTrack ({ "A" });
    auto& b = addTrack ({ "B" });
    int picks = 0, selections = 0;
    VeltraneProcessor* picked = nullptr;
    juce::Array<VeltraneProcessor*> reported;

    view->onPick = [&] (VeltraneProcessor& p) { ++picks; picked = &p; };
    view->onSelection = [&] (const juce::Array<VeltraneProcessor*>& s, VeltraneProcessor& f) { ++selections; reported = s; picked = &f; };

    // An empty selection still gains the focused track. With one track in the result, onPick is
    // called rather than onSelection.
    view->setSelection ({}, &a);
    EXPECT_EQ (picks, 1);
    EXPECT_EQ (picked, &a);
    EXPECT_EQ (view->selection, juce::Array<VeltraneProcessor*> ({ &a }));

    // The focus is missing from the list and is appended at its end. That makes two tracks, so
    // onSelection is called and onPick is not.
    view->setSelection ({ &b }, &a);
    EXPECT_EQ (selections, 1);
    EXPECT_EQ (reported, juce::Array<VeltraneProcessor*> ({ &b, &a }));
    EXPECT_EQ (view->focused, &a);

    // A track inside the selection stands for the whole selection; one outside it, as a is further
    // down, stands for itself alone.
    EXPECT_EQ (view->getSelectionFor (&b), juce::Array<VeltraneProcessor*> ({ &b, &a }));

    // The owner's own writes call nothing.
    view->selection = { &b };
    view->focused = &b;
    EXPECT_EQ (view->getSelectionFor (&a), juce::Array<VeltraneProcessor*> ({ &a }));
    // One pick and one selection came from the two setSelection calls; the direct writes to the
    // members added none.
    EXPECT_EQ (picks + selections, 2);
}

TEST_F (StageFixture, ARebuildKeepsEveryVisualsStateAndFollowsTheHub)
{
    auto& a = addTrack ({ "A", 0xffe0609a, 0.1f });
    tick();
    // These values are set by hand and no tick runs before they are checked, so they can survive
    // only if the rebuild carries them over.
    view->visuals.getReference (0).labelAlpha = 0.6f;
    view->visuals.getReference (0).levelGlow = 0.3f;

    auto& b = addTrack ({ "B", 0xff9b6cff, 0.9f });
    ASSERT_EQ (view->visuals.size(), 2);
    EXPECT_FLOAT_EQ (visualOf (a).labelAlpha, 0.6f);
    EXPECT_FLOAT_EQ (visualOf (a).levelGlow, 0.3f);
    EXPECT_TRUE (visualOf (a).placed);
    // The new visual has no position until its first tick, which is what lets it start at its
    // target instead of easing there.
    EXPECT_FALSE (visualOf (b).placed);

    // The hub's change message rebuilds too.
    auto other = std::make_unique<VeltraneProcessor>();
    // This instance was created without the fixture's helper, so its visual appears once the hub's
    // message has been delivered.
    ASSERT_TRUE (veltrane::test::pumpUntil ([&] { return view->visuals.size() == 3; }));
    other.reset();
    // No messages are pumped between the reset and this check. Waiting for one would leave a
    // visual that refers to a destroyed instance.
    EXPECT_EQ (view->visuals.size(), 2) << "removed at once by the hub listener";

    // An index outside the list yields a default visual with a null entry and radius 12, so
    // callers can test the entry instead of checking the range. Index 2 is the first one past the
    // end.
    EXPECT_EQ (view->getVisual (-1).entry, nullptr);
    EXPECT_EQ (view->getVisual (2).entry, nullptr);
    EXPECT_FLOAT_EQ (view->getVisual (7).radius, 12.0f);
}

TEST_F (StageFixture, RemovingTheFocusedOrPressedInstanceForgetsIt)
{
    auto& stays = addTrack ({ "Stays", 0xffe0609a, 0.2f });
    auto& leaves = addTrack ({ "Leaves", 0xff9b6cff, 0.8f });
    tick();

    view->setSelection ({ &stays, &leaves }, &leaves);
    view->mouseDown (mouseAt (centreOf (leaves)));
    ASSERT_GE (view->getPressed().index, 0);
    // Pressing one member of the selection prepares a drag item for each selected track.
    ASSERT_EQ (view->getDragItems().size(), 2);

    // The track goes away in the middle of the press, while focus, selection, pressed part and
    // drag items all refer to it. The reference must not be used after this.
    removeTrack (leaves);

    EXPECT_EQ (view->focused, nullptr);
    EXPECT_EQ (view->selection, juce::Array<VeltraneProcessor*> ({ &stays }));
    EXPECT_EQ (view->getPressed().index, -1);
    EXPECT_EQ (view->getHover().index, -1);
    ASSERT_EQ (view->visuals.size(), 1);
    EXPECT_EQ (view->visuals[0].getProcessor(), &stays);
    // The remaining track keeps its drag item until the release, which empties the list below.
    ASSERT_EQ (view->getDragItems().size(), 1);

    // The drag of the pressed circle has stopped; the release still closes what remains.
    const auto before = plain (stays, "x_pos");
    // A drag of 100 px would move the remaining track if the press were still alive.
    view->mouseDrag (mouseAt (centreOf (stays).translated (100.0f, 0.0f), veltrane::test::leftButton(), 1, centreOf (stays)));
    EXPECT_FLOAT_EQ (plain (stays, "x_pos"), before);
    view->mouseUp (mouseAt (centreOf (stays)));
    EXPECT_TRUE (view->getDragItems().isEmpty());
    tick();
}

TEST_F (StageFixture, RemovingTheRenamedInstanceClosesTheEditorWithoutRenaming)
{
    auto& p = addTrack ({ "Guitar", 0xffe0609a, 0.2f });
    auto& other = addTrack ({ "Other", 0xff9b6cff, 0.8f });
    tick();

    view->startRename (visualOf (p));
    ASSERT_NE (view->getRenameEditor(), nullptr);
    // The text is left uncommitted, so closing the editor is the moment at which it could wrongly
    // be stored.
    view->getRenameEditor()->setText ("Never stored");

    // Under ASan a late commit into the destroyed track would fail here.
    removeTrack (p);
    EXPECT_EQ (view->getRenameEditor(), nullptr);
    // Gives any callback still queued by the editor time to run before the names are checked.
    veltrane::test::pumpMessages (30);
    // The typed text must not land in the track that takes over the removed one's place in the
    // list either.
    EXPECT_EQ (other.getTrackName(), "Other");
    ASSERT_EQ (view->visuals.size(), 1);
}
