/*
 * Turns pointer, wheel and key events on the stage into selection changes and parameter writes. A
 * press finds what lies under the pointer, settles the selection and stores each affected track's
 * values in dragItems; every drag event then computes new values from those stored ones plus the
 * distance covered, and the release ends the gestures. The pressed hit, the anchor, dragItems and
 * the lasso fields carry this state from event to event, so mouseDown has to come before
 * mouseDrag, and mouseUp closes the cycle. Wheel steps, arrow keys, double clicks and menu choices
 * each finish in one call and use no drag state.
 */
#include "editor/StageMenu.h"
#include "editor/StageView.h"

#include <cmath>

// The stage's interaction: hover, presses, drags and the lasso, double clicks, the wheel,
// the keys, the context menu and the in-place rename. Every parameter change goes through a
// change gesture, so that hosts record automation and every drag is one undo step.

namespace
{
    // With Ctrl or Shift, 100 pixels of pointer travel count as 20.
    constexpr float fineFactor = 0.2f;
    constexpr float handleSpreadPerRadius = 2.2f; // dragging a handle 2.2 radii outwards adds 100 %
    // In pixels and tested per axis: a move of 2.9 both across and down is still a click.
    constexpr float clickTolerance = 3.0f;

    // The same test decides whether a drag is fine, a circle click toggles membership and a lasso
    // adds to the selection, so a change here reaches all three. The wheel and the keys look at
    // Shift alone.
    bool isFine (const juce::ModifierKeys& mods)
    {
        return mods.isShiftDown() || mods.isCtrlDown();
    }

    // Takes exactly one flag. A combined mask such as xPosGesture | trackGainGesture matches no
    // case and gives nullptr.
    juce::AudioProcessorParameter* findParameter (VeltraneProcessor& p, int gesture)
    {
        switch (gesture)
        {
            case StageView::xPosGesture:      return p.apvts.getParameter ("x_pos");
            case StageView::trackGainGesture: return p.apvts.getParameter ("trackGain");
            case StageView::spreadGesture:    return p.apvts.getParameter ("spread");
            default:                          return nullptr;
        }
    }

    // Beginning and ending both walk this list, so a gesture flag that is not in it would be
    // neither opened nor closed.
    constexpr int allGestures[] = { StageView::xPosGesture, StageView::trackGainGesture, StageView::spreadGesture };
}

//==============================================================================
void StageView::beginGestures (DragItem& item, int gestures)
{
    for (const auto gesture : allGestures)
        if ((gestures & gesture) != 0)
            if (auto* parameter = findParameter (*item.processor, gesture))
                parameter->beginChangeGesture();

    // Replaces the old mask instead of adding to it, so the item must have no gesture open on
    // entry; otherwise the record needed to end it would be lost.
    item.openGestures = gestures;
}

void StageView::endGestures (DragItem& item)
{
    for (const auto gesture : allGestures)
        if ((item.openGestures & gesture) != 0)
            if (auto* parameter = findParameter (*item.processor, gesture))
                parameter->endChangeGesture();

    // With the mask cleared, a second call ends nothing twice.
    item.openGestures = 0;
}

void StageView::endAllDragGestures()
{
    // The items hold the only record of what is open, so the gestures end before the list is
    // emptied. On an empty list this does nothing, which lets mouseDown and mouseUp call it
    // unconditionally.
    for (auto& item : dragItems)
        endGestures (item);

    dragItems.clear();
}

juce::String StageView::tooltipFor (Hit h) const
{
    // The empty string matters as a result: mouseMove passes it on, which removes the tooltip of
    // the part the pointer has just left.
    if (h.index < 0 || ! uiShared.settings.tooltips())
        return {};

    switch (h.part)
    {
        case circle:
            return juce::String ("Drag to pan") + (isLevelMode() ? " and set the level" : "")
                 + ". Wheel: spread. Double-click: centre. Right-click: options. Ctrl+click or drag around circles: select several.";
        case leftHandle:
        case rightHandle: return "Drag to set the stereo spread. Double-click: 100%.";
        case badge:       return "Bypass this track";
        case label:       return "Double-click to rename";
        case none:        break;
    }

    return {};
}

//==============================================================================
void StageView::mouseMove (const juce::MouseEvent& e)
{
    const auto h = findVisualAt (e.position);

    // A hit compares index and part, so going from a circle to its own label also repaints.
    if (h != hover)
    {
        hover = h;
        repaint();
    }

    switch (h.part)
    {
        case leftHandle:
        case rightHandle: setMouseCursor (juce::MouseCursor::LeftRightResizeCursor); break;
        case circle:      setMouseCursor (juce::MouseCursor::DraggingHandCursor); break;
        case label:       setMouseCursor (juce::MouseCursor::IBeamCursor); break;
        case badge:
        case none:        setMouseCursor (juce::MouseCursor::NormalCursor); break;
    }

    setTooltip (tooltipFor (h));
}

void StageView::mouseExit (const juce::MouseEvent&)
{
    hover = {};
    repaint();
}

void StageView::mouseDown (const juce::MouseEvent& e)
{
    // A press that never saw its release (the view lost the mouse) still closes its gestures.
    endAllDragGestures();
    // Drops a leftover toggleOnRelease and the carried distances, which would otherwise leak into
    // this press.
    anchor = {};

    const auto h = findVisualAt (e.position);
    grabKeyboardFocus();
    // Kept for the whole drag: later events use this index and part even when the pointer is no
    // longer over the handle.
    pressed = h;

    if (h.index < 0)
    {
        if (! e.mods.isPopupMenu())
            startLasso (e);

        return;
    }

    // A copy, so it stays readable whatever the selection callbacks below do to the visuals array.
    const auto v = visuals[h.index];
    auto* p = v.getProcessor();

    if (e.mods.isPopupMenu())
    {
        // A right click on a member keeps the selection, so that the menu's bypass choice can act
        // on all of it.
        if (! selection.contains (p))
            setSelection ({ p }, p);

        // Cleared so that drag events following this press move nothing.
        pressed = {};
        showMenu (v);
        return;
    }

    // A Ctrl or Shift press on a circle is a fine drag once it moves, a toggle of the
    // selection when it is released as a click; until then the selection stays as it was.
    const auto togglePress = isFine (e.mods) && h.part == circle;

    // Only the circle waits for the release; handles, badge and label select at once, even with
    // Ctrl or Shift held.
    if (! togglePress)
        selectForPress (*p);

    if (h.part == badge)
    {
        // Acts on the press, not the release. The selection is already settled, so a badge within
        // a group switches the whole group.
        toggleBypass (*p);
        pressed = {};
        return;
    }

    if (h.part == label)
    {
        pressed = {};
        return;
    }

    p->undoManager.beginNewTransaction();
    pressPosition = e.position;
    anchor.lastLocal = e.position;
    // The screen position lets followGeometry notice later that the view itself has moved under a
    // still pointer.
    anchor.lastGlobal = localPointToGlobal (e.position);
    anchor.stage = getStageBounds();
    anchor.radius = v.radius;
    anchor.factor = isFine (e.mods) ? fineFactor : 1.0f;
    anchor.toggleOnRelease = togglePress;

    // Recorded per item, so the release ends what was opened even if the axis mode changes.
    const auto gestures = h.part == circle ? (xPosGesture | (isLevelMode() ? trackGainGesture : 0)) : spreadGesture;

    for (auto* q : getSelectionFor (p))
    {
        // Drags compute from these values, not from the current ones, so running into a limit
        // loses nothing: x_pos 0.9 dragged by 0.3 stops at 1.0, and back at a distance of 0.05 it
        // reads 0.95.
        DragItem item { q, trackState::rawValue (*q, "x_pos"), trackState::rawValue (*q, "trackGain"),
                        trackState::rawValue (*q, "spread"), 0 };
        beginGestures (item, gestures);
        // Added only after beginGestures: the array stores a copy, which must already hold the
        // open gestures.
        dragItems.add (item);
    }
}

void StageView::selectForPress (VeltraneProcessor& p)
{
    // Pressing a member of a group keeps the group and only moves the focus to p; any other press
    // reduces the selection to p.
    setSelection (selection.size() >= 2 && selection.contains (&p) ? selection : juce::Array<VeltraneProcessor*> { &p }, &p);
}

void StageView::toggleMembership (VeltraneProcessor& p)
{
    auto base = selection;

    // With nothing selected the focused track counts as the first member, so a Ctrl+click on
    // another track gives a selection of two.
    if (base.isEmpty() && focused != nullptr)
        base.add (focused);

    // The last remaining member is not removed, so base is never empty below and getFirst has a
    // track to return.
    if (! base.contains (&p))
        base.add (&p);
    else if (base.size() > 1)
        base.removeAllInstancesOf (&p);

    setSelection (base, base.contains (focused) ? focused : base.getFirst());
}

void StageView::startLasso (const juce::MouseEvent& e)
{
    lassoActive = true;
    lassoStart = e.position;
    // Left empty, so a release without any drag counts as a click in mouseUp.
    lassoRect = {};
    lassoBase = isFine (e.mods) ? selection : juce::Array<VeltraneProcessor*>();
}

void StageView::mouseDrag (const juce::MouseEvent& e)
{
    if (lassoActive)
        dragLasso (e);
    else if (juce::isPositiveAndBelow (pressed.index, visuals.size()))
        dragItemsBy (e);
}

void StageView::dragLasso (const juce::MouseEvent& e)
{
    // The picks start again from lassoBase on each event: a circle the lasso has left drops out,
    // while the tracks selected before a Ctrl or Shift lasso stay.
    lassoRect = juce::Rectangle<float> (lassoStart, e.position);
    auto picked = lassoBase;

    for (const auto& v : visuals)
    {
        // The test uses the bounding square, not the round outline. For radius 12 at (100, 100), a
        // lasso from (50, 50) to (90, 90) picks the circle although its corner is about 14 away
        // from the centre.
        const juce::Rectangle<float> square (v.x - v.radius, v.y - v.radius, 2.0f * v.radius, 2.0f * v.radius);

        if (square.intersects (lassoRect))
            picked.addIfNotAlreadyThere (v.getProcessor());
    }

    // A lasso around nothing leaves the selection alone, and an unchanged pick does not call the
    // owner again on each mouse event.
    if (! picked.isEmpty() && picked != selection)
        setSelection (picked, picked.contains (focused) ? focused : picked.getFirst());

    repaint();
}

void StageView::followGeometry()
{
    const auto stageBounds = getStageBounds();
    const auto radius = visuals.getReference (pressed.index).radius;
    // The last screen position in the view's present coordinates; it equals lastLocal unless the
    // view has moved.
    const auto there = getLocalPoint (nullptr, anchor.lastGlobal);

    // The small tolerance absorbs rounding from converting to screen terms and back.
    if (stageBounds == anchor.stage && radius == anchor.radius && there.getDistanceFrom (anchor.lastLocal) < 0.01f)
        return;

    // The view was resized, rescaled or moved under a still pointer: what the drag covered
    // so far is kept in stage widths, heights and radii, and it goes on from where the
    // pointer now is.
    const auto covered = (anchor.lastLocal - pressPosition) * anchor.factor;

    // With a stage 800 wide, 200 pixels covered become 0.25 and remain 0.25 after it shrinks to
    // 400. A stage without size adds nothing, which avoids a division by zero.
    if (anchor.stage.getWidth() > 0.0f)
        anchor.carriedPan += covered.x / anchor.stage.getWidth();

    if (anchor.stage.getHeight() > 0.0f)
        anchor.carriedLevel += covered.y / anchor.stage.getHeight();

    if (anchor.radius > 0.0f)
        anchor.carriedRadii += covered.x / anchor.radius;

    // The distance now starts again from zero; keeping the old press position would count the
    // carried part twice.
    pressPosition = there;
    anchor.lastLocal = there;
    anchor.stage = stageBounds;
    anchor.radius = radius;
}

void StageView::dragItemsBy (const juce::MouseEvent& e)
{
    // Has to run first, while the anchor still describes the previous event; the lines below
    // overwrite it.
    followGeometry();

    const auto f = isFine (e.mods) ? fineFactor : 1.0f;
    anchor.lastLocal = e.position;
    anchor.lastGlobal = localPointToGlobal (e.position);
    anchor.factor = f;

    const auto fromPress = e.position - pressPosition;

    if (! anchor.moved && (std::abs (fromPress.x) >= clickTolerance || std::abs (fromPress.y) >= clickTolerance))
    {
        // Stays set until the release, so returning to the starting point does not turn the drag
        // back into a click.
        anchor.moved = true;

        // A Ctrl/Shift press became a drag: the selection becomes what a plain press makes it.
        if (anchor.toggleOnRelease)
        {
            // Cleared so that mouseUp does not toggle as well. dragItems can stay as they are,
            // since getSelectionFor chose them by the same rule at the press.
            anchor.toggleOnRelease = false;

            if (auto* p = visuals.getReference (pressed.index).getProcessor())
                selectForPress (*p);
        }
    }

    // Still a click: a toggle changes no value.
    if (anchor.toggleOnRelease)
        return;

    // A plain press gets here from its first pixel of movement; only a Ctrl or Shift press waits
    // for the tolerance.
    const auto dx = fromPress.x * f;
    const auto dy = fromPress.y * f;
    const auto stageBounds = getStageBounds();
    const auto part = pressed.part;
    const auto r = visuals.getReference (pressed.index).radius;

    for (const auto& item : dragItems)
    {
        auto& q = *item.processor;

        if (part == circle)
        {
            if ((item.openGestures & xPosGesture) != 0 && stageBounds.getWidth() > 0.0f)
                q.setParameterValue ("x_pos", juce::jlimit (0.0f, 1.0f, item.xPos + anchor.carriedPan + dx / stageBounds.getWidth()));

            if ((item.openGestures & trackGainGesture) != 0 && stageBounds.getHeight() > 0.0f)
            {
                // Added up in stage positions because the dB scale is not linear, and subtracted
                // because y grows downwards. From 0 dB at 0.8, dragging up 65 pixels on a stage
                // 500 high gives 0.93, which is +6 dB.
                const auto position = juce::jlimit (0.0f, 1.0f, levelToPosition (item.trackGain) - anchor.carriedLevel
                                                                    - dy / stageBounds.getHeight());
                q.setParameterValue ("trackGain", positionToLevel (position));
            }
        }
        else if ((part == leftHandle || part == rightHandle) && (item.openGestures & spreadGesture) != 0 && ! trackState::isMono (q)
                 && r > 0.0f)
        {
            // Outwards widens on both sides: at radius 20, pulling the left handle 22 pixels left
            // is -1.1 radii times -1, so the spread grows by 50. The pressed circle's radius
            // serves all items, so each gets the same change before the limits.
            const auto direction = part == rightHandle ? 1.0f : -1.0f;
            const auto radii = anchor.carriedRadii + dx / r;
            q.setParameterValue ("spread", juce::jlimit (0.0f, 200.0f, item.spread + direction * radii * 100.0f / handleSpreadPerRadius));
        }
    }
}

void StageView::mouseUp (const juce::MouseEvent& e)
{
    if (lassoActive)
    {
        lassoActive = false;

        const auto isClick = lassoRect.getWidth() < clickTolerance && lassoRect.getHeight() < clickTolerance;

        // A click on empty space reduces the selection to the focused track; with Ctrl or Shift
        // held it stays as it was.
        if (isClick && ! isFine (e.mods) && focused != nullptr)
            setSelection ({ focused }, focused);

        lassoRect = {};
        repaint();
    }

    // A Ctrl/Shift press that never moved: a click that toggles the membership.
    if (anchor.toggleOnRelease && juce::isPositiveAndBelow (pressed.index, visuals.size()))
        if (auto* p = visuals.getReference (pressed.index).getProcessor())
            toggleMembership (*p);

    // Also the items left after an instance went mid-drag.
    endAllDragGestures();
    // Reset only now, because the membership toggle above still needs the pressed index.
    pressed = {};
    anchor = {};
}

void StageView::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto h = findVisualAt (e.position);

    if (h.index < 0)
        return;

    const auto v = visuals[h.index];
    auto* p = v.getProcessor();

    if (h.part == label)
    {
        startRename (v);
        return;
    }

    p->undoManager.beginNewTransaction();

    // The badge matches neither branch; mouseDown has already dealt with it at each press.
    for (auto* q : getSelectionFor (p))
    {
        if (h.part == circle)
            q->setParameterValueWithGesture ("x_pos", 0.5f);
        else if ((h.part == leftHandle || h.part == rightHandle) && ! trackState::isMono (*q))
            q->setParameterValueWithGesture ("spread", 100.0f);
    }
}

void StageView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto h = findVisualAt (e.position);

    // A horizontal scroll or a tilt has no vertical delta: it is not a spread step.
    if (h.index < 0 || wheel.deltaY == 0.0f)
        return;

    // Only the sign of the delta counts, so a small and a large scroll both step by 5, or by 1
    // with Shift.
    const auto step = (wheel.deltaY > 0.0f ? 1.0f : -1.0f) * (e.mods.isShiftDown() ? 1.0f : 5.0f) * (wheel.isReversed ? -1.0f : 1.0f);
    stepSelection (*visuals.getReference (h.index).getProcessor(), "spread", step, 0.0f, 200.0f, true);
}

void StageView::stepSelection (VeltraneProcessor& target, const char* parameterId, float step, float low, float high, bool skipMono)
{
    // Each track steps from its own value, so differences last until a limit is reached: spreads
    // of 100 and 198 stepped by 5 become 105 and 200.
    for (auto* q : getSelectionFor (&target))
        if (! (skipMono && trackState::isMono (*q)))
            q->setParameterValueWithGesture (parameterId, juce::jlimit (low, high, trackState::rawValue (*q, parameterId) + step));
}

bool StageView::keyPressed (const juce::KeyPress& key)
{
    if (focused == nullptr)
        return false;

    const auto mods = key.getModifiers();
    // Masks out the mouse button flags, so that Ctrl+A matches with a button held, while
    // Ctrl+Shift+A does not match.
    const auto keyMods = mods.getRawFlags() & juce::ModifierKeys::allKeyboardModifiers;
    const auto shift = mods.isShiftDown();

    if (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode()) == 'a'
        && keyMods == juce::ModifierKeys::ctrlModifier)
    {
        juce::Array<VeltraneProcessor*> all;

        for (const auto& v : visuals)
            all.add (v.getProcessor());

        setSelection (all, focused);
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        // With nothing to reduce, the key is reported as unused, so it can travel on to a parent
        // component.
        if (keyMods != 0 || selection.size() < 2)
            return false;

        setSelection ({ focused }, focused);
        return true;
    }

    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        const auto step = (shift ? 0.005f : 0.025f) * (code == juce::KeyPress::leftKey ? -1.0f : 1.0f);
        stepSelection (*focused, "x_pos", step, 0.0f, 1.0f, false);
        return true;
    }

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        const auto direction = code == juce::KeyPress::upKey ? 1.0f : -1.0f;

        // Outside level mode the height shows the spectral centroid, which no parameter here sets,
        // so the vertical keys change the spread instead.
        if (isLevelMode())
            stepSelection (*focused, "trackGain", (shift ? 0.1f : 0.5f) * direction, -60.0f, 12.0f, false);
        else
            stepSelection (*focused, "spread", (shift ? 1.0f : 5.0f) * direction, 0.0f, 200.0f, true);

        return true;
    }

    return false;
}

//==============================================================================
void StageView::toggleBypass (VeltraneProcessor& p)
{
    // Read once before the loop, so a mixed selection ends up uniform: if p is active and another
    // member is bypassed, both become bypassed.
    const auto newValue = trackState::rawValue (p, "Bypass") < 0.5f ? 1.0f : 0.0f;

    for (auto* q : getSelectionFor (&p))
        q->setParameterValueWithGesture ("Bypass", newValue);
}

void StageView::showMenu (const Visual& v)
{
    auto* p = v.getProcessor();

    // Without a display (a headless process) a menu has no window to open in.
    if (p == nullptr || juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        return;

    auto menu = stagemenu::build (*p, &getLookAndFeel());
    const auto options = juce::PopupMenu::Options().withTargetComponent (this).withDeletionCheck (*this).withMousePosition();

    // The menu can outlive the view and the track, hence the safe and weak pointers. The raw entry
    // is only compared as an address.
    menu.showMenuAsync (options, [safe = juce::Component::SafePointer<StageView> (this),
                                  processor = juce::WeakReference<VeltraneProcessor> (p),
                                  entry = v.entry] (int id)
    {
        if (safe != nullptr)
            safe->applyMenuChoice (id, processor, entry);
    });
}

void StageView::showMenuFor (VeltraneProcessor& p)
{
    const auto index = indexOfProcessor (&p);

    if (index >= 0)
        showMenu (visuals.getReference (index));
}

void StageView::applyMenuChoice (int id, juce::WeakReference<VeltraneProcessor> processor, const HubEntry* entry)
{
    // Gives null once the processor is destroyed, so it is tested before hubEntry is touched. The
    // const_cast only satisfies the array's element type; entry is not dereferenced.
    auto* p = processor.get();

    // The instance may have left while the menu was open; its memory may even hold another.
    if (id == 0 || p == nullptr || entry != &p->hubEntry || ! hub.getInstances().contains (const_cast<HubEntry*> (entry)))
        return;

    juce::uint32 argb = 0;

    if (stagemenu::findColour (id, argb))
    {
        p->setTrackColour (juce::Colour (argb), true);
        return;
    }

    // Relies on renameId and bypassId being the lowest and highest action ids; an action numbered
    // outside them would be ignored.
    if (id < stagemenu::renameId || id > stagemenu::bypassId)
        return;

    p->undoManager.beginNewTransaction();

    switch (id)
    {
        case stagemenu::renameId:
            // Looked up again, since the visuals may have been rebuilt while the menu was open.
            if (const auto index = indexOfProcessor (p); index >= 0)
                startRename (visuals.getReference (index));
            break;
        // Centring and the two resets change this track alone; bypass goes through toggleBypass
        // and so reaches its selection.
        case stagemenu::centrePanId:   p->setParameterValueWithGesture ("x_pos", 0.5f); break;
        case stagemenu::resetSpreadId: p->setParameterValueWithGesture ("spread", 100.0f); break;
        case stagemenu::resetLevelId:  p->setParameterValueWithGesture ("trackGain", 0.0f); break;
        case stagemenu::bypassId:      toggleBypass (*p); break;
        default: break;
    }
}

//==============================================================================
void StageView::startRename (const Visual& v)
{
    auto* p = v.getProcessor();

    if (p == nullptr)
        return;

    // Centred on the circle (86 is half of 172) and ending 4 pixels above it: for radius 12 at
    // (300, 200) the editor spans 214 to 386 across and 160 to 184 down, with the circle's top at
    // 188.
    const juce::Rectangle<int> area (juce::roundToInt (v.x - 86.0f), juce::roundToInt (v.y - v.radius - 28.0f), 172, 24);

    // The track is captured bare: its leaving cancels the editor before it goes.
    renameEditor.start (*this, area, p->getTrackName(), [p] (const juce::String& name) { p->setTrackName (name, true); });
}

void StageView::commitRename()
{
    renameEditor.commit();
}

void StageView::closeRenameEditor()
{
    renameEditor.close();
}
