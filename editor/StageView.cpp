/*
 * Keeps one visual per hub entry and moves it towards a target worked out from the instance's
 * parameters and meter values. A timer tick computes the targets, eases positions, label fades and
 * meters towards theirs, and asks for a repaint only when something has changed enough to see.
 * Change messages from the hub or the shared settings rebuild the list, carrying over the state of
 * instances that stay. Hit testing walks the draw order backwards, so the topmost instance wins.
 * Visuals, selection and drag items refer to processors by plain pointer, so instanceRemoved has
 * to drop them as an instance leaves.
 */
#include "editor/StageView.h"

#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

// The stage's model: visuals, geometry, scales, animation, hit testing, draw order and selection.

namespace
{
    struct Breakpoint
    {
        float dB, position;
    };

    // Both columns must rise strictly: the interpolation divides by the gap between neighbours in
    // either of them, and reading the table backwards relies on one level per position. The
    // stretch from -30 to 0 dB takes 70 % of the height.
    constexpr Breakpoint levelScale[] = { { -60.0f, 0.0f }, { -30.0f, 0.1f }, { 0.0f, 0.8f }, { 6.0f, 0.93f }, { 12.0f, 1.0f } };

    constexpr float lowestHz = 40.0f;
    constexpr float highestHz = 5000.0f;

    // The share of the remaining distance covered in one tick: a circle 10 pixels off is 7 off
    // after one tick and 4.9 after two.
    constexpr float easing = 0.3f;
    constexpr float snapDistance = 0.05f;
    constexpr float movedDistance = 0.02f;
    constexpr float meterThreshold = 0.002f;
    constexpr float labelThreshold = 0.001f;
    constexpr juce::uint32 labelHoldMs = 700;

    float finiteOr (float value, float fallback) noexcept
    {
        return std::isfinite (value) ? value : fallback;
    }
}

//==============================================================================
namespace
{
    // Linear between the breakpoints of the level scale, read from one field to the other:
    // the first segment whose upper end is at least the value; the last point past the end.
    float interpolateLevelScale (float value, float Breakpoint::*from, float Breakpoint::*to)
    {
        for (size_t i = 1; i < std::size (levelScale); ++i)
        {
            const auto& lo = levelScale[i - 1];
            const auto& hi = levelScale[i];

            // For example, -15 dB falls between -30 and 0, giving 0.1 + 15 / 30 * 0.7 = 0.45, and
            // 0.45 read the other way gives -15 again. A value below the first point would be
            // extrapolated, so both callers clamp first.
            if (hi.*from >= value)
                return lo.*to + (value - lo.*from) / (hi.*from - lo.*from) * (hi.*to - lo.*to);
        }

        return levelScale[std::size (levelScale) - 1].*to;
    }
}

float levelToPosition (float dB)
{
    // The fallback is applied before the clamp, so a level that is not finite lands at the 0 dB
    // position, 0.8.
    return interpolateLevelScale (juce::jlimit (-60.0f, 12.0f, finiteOr (dB, 0.0f)), &Breakpoint::dB, &Breakpoint::position);
}

float positionToLevel (float position)
{
    return interpolateLevelScale (juce::jlimit (0.0f, 1.0f, finiteOr (position, 0.8f)), &Breakpoint::position, &Breakpoint::dB);
}

float frequencyToPosition (float hz)
{
    // Written as a negated comparison so that NaN goes to the middle too, along with zero and
    // negative values.
    if (! (hz > 0.0f))
        return 0.5f;

    if (! std::isfinite (hz))
        return 1.0f;

    // Equal ratios take equal distances: the middle, 0.5, is at the geometric mean of the limits,
    // about 447 Hz. Anything below 40 Hz sits at 0, anything above 5000 Hz at 1.
    return juce::jlimit (0.0f, 1.0f, (std::log2 (hz) - std::log2 (lowestHz)) / (std::log2 (highestHz) - std::log2 (lowestHz)));
}

//==============================================================================
StageView::StageView (InstanceHub& instanceHub, UiShared& shared)
    : hub (instanceHub), uiShared (shared)
{
    setWantsKeyboardFocus (true);
    // The room covers every pixel: what lies behind the view need not be painted for it.
    setOpaque (true);
    hub.changeBroadcaster.addChangeListener (this);
    uiShared.broadcaster.addChangeListener (this);
    rebuildVisuals();
    startTimer (timerIntervalMs);
}

StageView::~StageView()
{
    hub.changeBroadcaster.removeChangeListener (this);
    uiShared.broadcaster.removeChangeListener (this);
    renameEditor.cancel();

    // A host must never see a gesture that begins and does not end.
    endAllDragGestures();
    stopTimer();
}

//==============================================================================
void StageView::rebuildVisuals()
{
    const auto entries = hub.getInstances();
    juce::Array<Visual> rebuilt;
    rebuilt.ensureStorageAllocated (entries.size());

    for (auto* entry : entries)
    {
        // Matched by entry, not by index, so an instance that stays keeps its eased position,
        // label fade and meters even if the hub's order has changed. A fresh visual is not yet
        // placed, and the next tick puts it straight on its target.
        auto kept = std::find_if (visuals.begin(), visuals.end(), [entry] (const Visual& v) { return v.entry == entry; });

        if (kept != visuals.end())
        {
            rebuilt.add (*kept);
        }
        else
        {
            Visual fresh;
            fresh.entry = entry;

            if (auto* p = fresh.getProcessor())
            {
                // Looked up by name once per visual; the ticks then read the values through these
                // pointers.
                fresh.xPosValue = p->apvts.getRawParameterValue ("x_pos");
                fresh.spreadValue = p->apvts.getRawParameterValue ("spread");
                fresh.trackGainValue = p->apvts.getRawParameterValue ("trackGain");
                fresh.bypassValue = p->apvts.getRawParameterValue ("Bypass");
            }

            rebuilt.add (fresh);
        }
    }

    visuals.swapWith (rebuilt);

    // A change of a name, a colour or the automatic colours comes through the hub: the
    // colours are read here and on every tick, not for every frame.
    for (auto& v : visuals)
        if (auto* p = v.getProcessor())
            v.colour = p->getTrackColour().getARGB();

    // Indices may have moved under the hover and the press.
    if (hover.index >= visuals.size())
        hover = {};

    repaint();
}

bool StageView::Visual::isBypassed() const
{
    const auto* p = getProcessor();
    return p != nullptr && trackState::rawValue (*p, bypassValue, "Bypass") > 0.5f;
}

juce::Rectangle<float> StageView::getStageBounds() const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto x = 0.085f * w;
    const auto y = 0.15f * h;
    // A view of 1000 by 400 gives a stage of 830 by 280 at (85, 60). The size is held at zero or
    // above.
    return { x, y, juce::jmax (0.0f, w - 2.0f * x), juce::jmax (0.0f, h - 2.0f * y) };
}

bool StageView::isLevelMode() const
{
    return uiShared.settings.heightIsLevel();
}

void StageView::updateTargets()
{
    const auto stageBounds = getStageBounds();
    const auto levelMode = isLevelMode();
    const auto c = uiShared.settings.circleScale();
    // At a scale of 1 and a height of 430 the radius is 11.5; the two clamps keep it between about
    // 5.5 and 27.6.
    const auto r = 11.5f * juce::jlimit (0.6f, 1.6f, finiteOr (c, 1.0f))
                   * juce::jlimit (0.8f, 1.5f, (float) getHeight() / 430.0f);

    for (auto& v : visuals)
    {
        auto* p = v.getProcessor();

        if (p == nullptr)
            continue;

        const auto spread = trackState::rawValue (*p, v.spreadValue, "spread");
        const auto xPos = trackState::rawValue (*p, v.xPosValue, "x_pos");
        const auto f = levelMode ? levelToPosition (trackState::rawValue (*p, v.trackGainValue, "trackGain"))
                                 : frequencyToPosition (v.entry->centroidHz.load (std::memory_order_relaxed));

        v.radius = r;
        // With a radius of 11.5, a spread of 0 puts the handles 18.5 from the centre, 7 clear of
        // the circle's edge, and a spread of 100 puts them 41.5 away.
        v.handleOffset = r * (spread / 100.0f) * 2.0f + r + 7.0f;
        v.targetX = stageBounds.getX() + stageBounds.getWidth() * xPos;
        // Component y grows downwards, so a higher position is subtracted from the bottom edge.
        v.targetY = stageBounds.getBottom() - stageBounds.getHeight() * f;
    }
}

bool StageView::advanceAnimation()
{
    updateTargets();

    // A repaint requested since the last tick is taken over and cleared here, so it forces just
    // one.
    auto changed = needsRepaint;
    needsRepaint = false;
    const auto now = juce::Time::getMillisecondCounter();
    const auto anyPressed = pressed.index >= 0;

    for (int i = 0; i < visuals.size(); ++i)
    {
        auto& v = visuals.getReference (i);

        // Label fade: up quickly while hovered and for a moment after, down slowly.
        if (i == hover.index)
            v.lastHoverMs = now;

        const auto target = (i == hover.index || now - v.lastHoverMs < labelHoldMs) ? 1.0f : 0.0f;
        const auto before = v.labelAlpha;
        // Rising covers half the gap per tick (0, 0.5, 0.75), falling 14 % of it (1, 0.86, 0.74).
        // The step alone would only creep up on the target, so the last hundredth is closed below.
        v.labelAlpha += (target - v.labelAlpha) * (target > v.labelAlpha ? 0.5f : 0.14f);

        if (std::abs (target - v.labelAlpha) < 0.01f)
            v.labelAlpha = target;

        changed = changed || std::abs (v.labelAlpha - before) > labelThreshold;

        auto* p = v.getProcessor();

        if (p == nullptr)
            continue;

        const auto ox = v.x, oy = v.y;

        // While the mouse is pressed on something, circles jump to their targets, so a dragged one
        // does not lag behind. The same branch places a new visual, which would otherwise slide in
        // from its initial position.
        if (v.placed && ! anyPressed)
        {
            v.x += (v.targetX - v.x) * easing;
            v.y += (v.targetY - v.y) * easing;

            // Ends the approach exactly on the target. The exact comparison that decides whether
            // the circle is moving depends on this.
            if (std::hypot (v.targetX - v.x, v.targetY - v.y) < snapDistance)
            {
                v.x = v.targetX;
                v.y = v.targetY;
            }
        }
        else
        {
            v.x = v.targetX;
            v.y = v.targetY;
            v.placed = true;
        }

        // Painted from images placed more coarsely while it moves: when it stops, once more exactly.
        const auto wasMoving = v.moving;
        // On the tick that snaps, the position still changes and this is true; on the next it is
        // false, and that change from moving to still triggers the final repaint.
        v.moving = v.x != ox || v.y != oy;
        changed = changed || (wasMoving && ! v.moving);

        const auto oldShare = v.sideShare, oldGlow = v.levelGlow;
        v.sideShare += (finiteOr (v.entry->sideShare.load (std::memory_order_relaxed), 0.0f) - v.sideShare) * 0.15f;

        const auto levelDb = finiteOr (v.entry->levelDb.load (std::memory_order_relaxed), -120.0f);
        // Maps -50 dB and below to 0 and 0 dB and above to 1, with the power lifting the middle:
        // -25 dB gives about 0.57 instead of 0.5.
        const auto g = std::pow (juce::jlimit (0.0f, 1.0f, (levelDb + 50.0f) / 50.0f), 0.8f);
        // Rises by 45 % of the gap per tick but falls by only 9 %, so the glow follows a hit
        // quickly and dies away slowly.
        v.levelGlow += (g - v.levelGlow) * (v.levelGlow < g ? 0.45f : 0.09f);

        const auto bypassed = v.isBypassed();
        const auto mono = trackState::isMono (*p);
        const auto colour = p->getTrackColour().getARGB();

        changed = changed
                  || std::hypot (v.x - ox, v.y - oy) > movedDistance
                  || std::abs (v.sideShare - oldShare) > meterThreshold
                  || std::abs (v.levelGlow - oldGlow) > meterThreshold
                  || v.radius != v.prevRadius || v.handleOffset != v.prevHandleOffset
                  || bypassed != v.bypassed || colour != v.colour || mono != v.mono;

        // Stored only after the comparison above; done earlier, the old and new values would be
        // equal and a change would go unpainted.
        v.prevRadius = v.radius;
        v.prevHandleOffset = v.handleOffset;
        v.bypassed = bypassed;
        v.colour = colour;
        v.mono = mono;
    }

    return changed;
}

void StageView::timerCallback()
{
    if (advanceAnimation())
        repaint();
}

void StageView::changeListenerCallback (juce::ChangeBroadcaster*)
{
    rebuildVisuals();
    // The rebuild already asks for a repaint, but new targets are only worked out on the next
    // tick, so that tick has to paint as well.
    needsRepaint = true;
}

//==============================================================================
StageView::Visual StageView::getVisual (int index) const
{
    // Returns a copy, and a default Visual for an index out of range such as -1.
    return juce::isPositiveAndBelow (index, visuals.size()) ? visuals.getReference (index) : Visual();
}

float StageView::getNameWidth (const juce::String& name)
{
    return cstl::ui::getTextWidth (cstl::ui::makeFont (13.5f, true), name);
}

juce::Rectangle<float> StageView::getBadgeBounds (const Visual& v) const
{
    const auto* p = v.getProcessor();
    const auto nameWidth = p != nullptr ? getNameWidth (p->getTrackName()) : 0.0f;
    // Starts 7 to the right of the name as drawn, which is cut at 160: a name 60 wide puts it at
    // v.x + 37, one 200 wide at v.x + 87.
    return { v.x + juce::jmin (nameWidth, 160.0f) / 2.0f + 7.0f, v.y - v.radius - 23.0f, 14.0f, 14.0f };
}

StageView::Hit StageView::findVisualAt (juce::Point<float> position) const
{
    const auto order = getDrawOrder();

    // Last drawn is on top, so it is tested first.
    for (int n = order.size(); --n >= 0;)
    {
        const auto index = order[n];
        const auto& v = visuals.getReference (index);
        const auto* p = v.getProcessor();

        if (p == nullptr)
            continue;

        const juce::Point<float> centre (v.x, v.y);

        // The badge takes clicks only while the instance is hovered or bypassed or its label is
        // still fairly visible. Its area grows to 22 by 22 and slightly overlaps the label's, so
        // it is tested before the label.
        if (index == hover.index || trackState::isBypassed (*p) || v.labelAlpha > 0.25f)
            if (getBadgeBounds (v).expanded (4.0f).contains (position))
                return { index, badge };

        // Tested before the handles: at a spread of 0 a handle's reach of 8 extends inside the
        // circle's edge, and this order gives the circle everything up to 3 beyond its radius.
        if (position.getDistanceFrom (centre) <= v.radius + 3.0f)
            return { index, circle };

        if (! trackState::isMono (*p))
        {
            if (position.getDistanceFrom (centre.translated (-v.handleOffset, 0.0f)) <= 8.0f)
                return { index, leftHandle };

            if (position.getDistanceFrom (centre.translated (v.handleOffset, 0.0f)) <= 8.0f)
                return { index, rightHandle };
        }

        const auto labelWidth = juce::jmin (getNameWidth (p->getTrackName()) + 8.0f, 160.0f);

        if (juce::Rectangle<float> (v.x - labelWidth / 2.0f, v.y - v.radius - 25.0f, labelWidth, 18.0f).contains (position))
            return { index, label };
    }

    return {};
}

bool StageView::isDrawnBefore (int a, int b) const
{
    // Without the null check, a visual that has no processor would count as focused when nothing
    // is.
    const auto aFocused = focused != nullptr && getVisual (a).getProcessor() == focused;
    const auto bFocused = focused != nullptr && getVisual (b).getProcessor() == focused;

    if (aFocused != bFocused)
        return bFocused;

    // Also false when both indices are the hovered one, as a sort comparison must be for equal
    // items.
    return b == hover.index && a != hover.index;
}

juce::Array<int> StageView::getDrawOrder() const
{
    std::vector<int> order ((size_t) visuals.size());

    for (size_t i = 0; i < order.size(); ++i)
        order[i] = (int) i;

    // Stable, so the rest keep their order in the list. With four visuals, 1 focused and 3
    // hovered, the order is 0, 2, 3, 1.
    std::stable_sort (order.begin(), order.end(), [this] (int a, int b) { return isDrawnBefore (a, b); });
    return juce::Array<int> (order.data(), (int) order.size());
}

//==============================================================================
void StageView::setSelection (juce::Array<VeltraneProcessor*> newSelection, VeltraneProcessor* focus)
{
    // The focused instance is made part of the selection, so with a focus the selection has at
    // least one member.
    if (focus != nullptr)
        newSelection.addIfNotAlreadyThere (focus);

    selection = std::move (newSelection);
    focused = focus;

    if (focused != nullptr)
    {
        // Two or more go to onSelection, a single one to onPick. Both run after the new state is
        // stored, and clearing the focus calls neither.
        if (selection.size() >= 2 && onSelection)
            onSelection (selection, *focused);
        else if (selection.size() < 2 && onPick)
            onPick (*focused);
    }

    repaint();
}

juce::Array<VeltraneProcessor*> StageView::getSelectionFor (VeltraneProcessor* p) const
{
    // An action on a member of a multiple selection applies to all of it; on an instance outside
    // it, to that one alone.
    if (selection.size() >= 2 && selection.contains (p))
        return selection;

    return { p };
}

int StageView::indexOfProcessor (const VeltraneProcessor* p) const
{
    for (int i = 0; i < visuals.size(); ++i)
        if (p != nullptr && visuals.getReference (i).getProcessor() == p)
            return i;

    return -1;
}

void StageView::instanceRemoved (HubEntry& leaving)
{
    auto* p = leaving.processor;

    // Cleared before deletion, so destroying the editor renames nothing.
    renameEditor.cancel();

    if (focused == p)
        focused = nullptr;

    selection.removeAllInstancesOf (p);
    lassoBase.removeAllInstancesOf (p);

    // Runs backwards because removing an item shifts those after it.
    for (int i = dragItems.size(); --i >= 0;)
    {
        if (dragItems.getReference (i).processor == p)
        {
            // The gesture is ended before the item is dropped, since the item is what tells which
            // processor it belongs to.
            endGestures (dragItems.getReference (i));
            dragItems.remove (i);
        }
    }

    // Removing a visual shifts the indices after it, so hover and press are cleared instead of
    // being left to point at a neighbour.
    hover.index = -1;
    pressed.index = -1;

    // Removed here rather than at the next rebuild, so that no tick in between reads the entry or
    // its cached parameter pointers.
    for (int i = visuals.size(); --i >= 0;)
        if (visuals.getReference (i).entry == &leaving)
            visuals.remove (i);

    needsRepaint = true;
    repaint();
}
