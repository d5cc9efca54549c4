/*
 * Shows the hub's instances as a scrolling column of rows and turns presses on them into picks,
 * selections, bypass changes and renames. No row is stored: painting, hit-testing and the scroll
 * limits each fetch the hub's entries again and place row i at firstRowY - scrollY + i * rowPitch,
 * so those formulas must agree. A press on a row runs from mouseDown to clickedRow, which updates
 * target and selection before it calls out. Both hold plain processor pointers, so instanceRemoved
 * has to run before a processor goes. Hub changes, removals and resizes all pass through
 * clampScroll, as painting uses scrollY unchecked.
 */
#include "editor/InstanceList.h"

#include "editor/TrackState.h"
#include "ui/ControlPainting.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <cmath>

namespace
{
// The 38 px above the first row plus 16 below the last: scrolled fully down, the last row's pitch
// ends 16 px above the list's bottom edge.
constexpr int contentChrome = 54; // header and margins around the rows
// Two less than rowPitch, which leaves a gap between neighbouring washes. Hit-testing goes by the
// pitch, so the gap belongs to the row above it.
constexpr int rowHeight = 38;

// The nearest integer, halves away from zero.
int nearest (float value)
{
    return (int) std::lround (value);
}
} // namespace

//==============================================================================
InstanceList::InstanceList (InstanceHub& h)
    : hub (h)
{
    hub.changeBroadcaster.addChangeListener (this);
    // Runs while the list is hidden too; timerCallback does nothing then.
    startTimer (repaintIntervalMs);
    setWantsKeyboardFocus (true);
}

InstanceList::~InstanceList()
{
    // The broadcaster holds a plain pointer to its listener, so the list has to leave before it is
    // gone.
    hub.changeBroadcaster.removeChangeListener (this);
    pressWatcher.setWatching (false);
    renameEditor.cancel();
}

//==============================================================================
int InstanceList::getContentHeight() const
{
    return getEntries().size() * rowPitch + contentChrome;
}

int InstanceList::getMaxScroll() const
{
    // Ten rows need 454 px, so a list 300 px high scrolls by up to 154. Zero when everything fits.
    return juce::jmax (0, getContentHeight() - getHeight());
}

HubEntry* InstanceList::getInstanceAtY (int y) const
{
    // The lowest four pixels lie outside paint's clip as well, so a row cut off there cannot be
    // hit.
    if (y < firstRowY || y >= getHeight() - 4)
        return nullptr;

    const auto entries = getEntries();
    // Scrolled by 50, a press at y = 100 gives (100 - 38 + 50) / 40 = 2, the third row. Space
    // below the last row gives an index past the end, hence null.
    const auto index = (y - firstRowY + scrollY) / rowPitch;
    return index >= 0 && index < entries.size() ? entries.getUnchecked (index) : nullptr;
}

juce::Rectangle<float> InstanceList::getThumbBounds() const
{
    const auto content = (float) getContentHeight();
    const auto h = (float) getHeight();

    // Also keeps content - h, the divisor below, above zero.
    if (! (content > h))
        return {};

    // The track runs from y = 40 to h - 8. With content 454 and height 300 the thumb is 254 * 252
    // / 408, about 157 px; long lists stop shrinking it at 20. At full scroll its lower end meets
    // h - 8 whatever its length.
    const auto thumbHeight = juce::jmax (20.0f, (h - 46.0f) * (h - 48.0f) / (content - 46.0f));
    const auto thumbY = 40.0f + (h - 48.0f - thumbHeight) * (float) scrollY / (content - h);
    return { (float) getWidth() - 5.0f, thumbY, 2.5f, thumbHeight };
}

juce::String InstanceList::getDetailsText (const VeltraneProcessor& p)
{
    // The parameter's own text, as its knob shows it (the same rounding at half steps).
    const auto text = [&p] (const char* parameterId)
    {
        // The result is used without a null check, so an ID passed here must name an existing
        // parameter.
        const auto* parameter = p.apvts.getParameter (parameterId);
        // getText takes the normalised 0 to 1 value, so the raw one is converted first.
        return parameter->getText (parameter->convertTo0to1 (trackState::rawValue (p, parameterId)), 1024);
    };

    return text ("x_pos") + "    " + text ("spread") + "    " + text ("trackGain");
}

void InstanceList::instanceRemoved (HubEntry& entry)
{
    // Whichever track it was renaming: its callbacks must not fire on the way out.
    renameEditor.cancel();

    // Without a target, a Ctrl or Shift click has no anchor and clickedRow treats it as a plain
    // pick.
    if (target == entry.processor)
        target = nullptr;

    selection.removeAllInstancesOf (entry.processor);
    // Fewer rows may scroll less; a stale offset would leave a blank band at the bottom.
    clampScroll();
    repaint();
}

//==============================================================================
void InstanceList::mouseMove (const juce::MouseEvent& e)
{
    // Event positions are relative to the event's own component, so those of another one would not
    // match the rows.
    if (e.eventComponent != this)
        return;

    hoverPos = e.getPosition();
    repaint();
}

void InstanceList::mouseExit (const juce::MouseEvent& e)
{
    if (e.eventComponent != this)
        return;

    // Rows start at x = 6, so this point is inside none of them and no row keeps its hover wash.
    hoverPos = { -1, -1 };
    repaint();
}

void InstanceList::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (e.eventComponent != this)
        return;

    // A positive delta moves towards the top: 0.25 scrolls up by 60 px, one and a half rows.
    scrollY = juce::jlimit (0, getMaxScroll(), scrollY - nearest (wheel.deltaY * 240.0f));
    repaint();
}

void InstanceList::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent != this)
    {
        pressedElsewhere (e);
        return;
    }

    auto* entry = getInstanceAtY (e.y);

    if (entry == nullptr)
        return;

    clickedRow (*entry->processor, e);
}

void InstanceList::pressedElsewhere (const juce::MouseEvent& e)
{
    auto* from = e.eventComponent;

    const auto within = [from] (const juce::Component* c)
    {
        // Counts nested children too, such as the parts inside a text editor.
        return from != nullptr && c != nullptr && (from == c || c->isParentOf (from));
    };

    // The toggle button flips the list's visibility in its own click. Hiding the list on the press
    // would make that click open it again.
    if (within (renameEditor.getEditor()) || within (toggleButton))
        return;

    // getBounds is in the parent's coordinates, so the press is converted to them. Another
    // component lying over the list therefore counts as inside.
    if (auto* parent = getParentComponent(); parent != nullptr && from != nullptr)
        if (getBounds().contains (parent->getLocalPoint (from, e.getPosition())))
            return;

    // Hidden from the queue: the press may be on its way to a handler that needs the list.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<InstanceList> (this)]
    {
        if (auto* list = safe.getComponent())
            list->setVisible (false);
    });
}

void InstanceList::clickedRow (VeltraneProcessor& p, const juce::MouseEvent& e)
{
    // Tested first, so that a right click on the icon column opens the menu instead of switching
    // the bypass, and leaves the selection alone.
    if (e.mods.isPopupMenu())
    {
        if (onContextMenu != nullptr)
            onContextMenu (p, e.getScreenPosition());

        return;
    }

    if (e.x > getWidth() - iconColumn)
    {
        // The clicked row alone decides the new value. In a mixed selection every instance
        // receives it, so they end up alike.
        const auto value = trackState::rawValue (p, "Bypass") < 0.5f ? 1.0f : 0.0f;
        const auto whole = selection.size() > 1 && selection.contains (&p);

        // The conditional yields a copy, even of the selection, so a change to the selection
        // during the loop cannot disturb it.
        for (auto* q : whole ? selection : juce::Array<VeltraneProcessor*> { &p })
            q->setParameterValueWithGesture ("Bypass", value);

        repaint();
        return;
    }

    const auto shift = e.mods.isShiftDown();

    if ((shift || e.mods.isCtrlDown()) && target != nullptr)
    {
        // Works on a copy; an empty selection counts as the target alone.
        auto base = selection.isEmpty() ? juce::Array<VeltraneProcessor*> { target } : selection;

        // Shift wins when both keys are held. A range is only added: what was selected before
        // stays.
        if (shift)
        {
            juce::Array<VeltraneProcessor*> order;

            for (auto* entry : getEntries())
                order.add (entry->processor);

            // An anchor that is no longer in the hub gives -1, and then no range is added.
            const auto from = order.indexOf (target);
            const auto to = order.indexOf (&p);

            // Works in both directions: with the anchor in row 4, a click on row 1 adds rows 1 to
            // 4. The target stays put, so the next Shift+click starts from the same anchor.
            if (from >= 0 && to >= 0)
                for (int i = juce::jmin (from, to); i <= juce::jmax (from, to); ++i)
                    base.addIfNotAlreadyThere (order.getUnchecked (i));
        }
        else if (! base.contains (&p))
        {
            base.add (&p);
        }
        else if (base.size() > 1)
        {
            // Reached only with two or more selected, so a toggle never empties the selection.
            base.removeAllInstancesOf (&p);
        }

        selection = base;

        // Toggling out the target hands its role to the first one left: with A and B selected and
        // A the target, Ctrl+click on A leaves B selected and targeted.
        if (! selection.contains (target))
            target = selection.isEmpty() ? nullptr : selection.getFirst();

        if (onSelection != nullptr && target != nullptr)
            onSelection (selection, *target);

        repaint();
        return;
    }

    // Set before the callback, so a handler that looks at the list already finds the new pick.
    target = &p;
    selection = { &p };

    if (onPick != nullptr)
        onPick (p);

    repaint();
}

void InstanceList::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.eventComponent != this)
        return;

    auto* entry = getInstanceAtY (e.y);

    if (entry == nullptr)
        return;

    // Rounds down to the top of the row as paint places it: scrolled by 50, y = 100 gives 2 * 40 +
    // 38 - 50 = 68.
    const auto rowY = ((e.y + scrollY - firstRowY) / rowPitch) * rowPitch + firstRowY - scrollY;
    startRename (*entry->processor, rowY);
}

//==============================================================================
void InstanceList::startRename (VeltraneProcessor& p, int rowY)
{
    // Left-aligned like the row's name. A leaving instance's rename is cancelled
    // (instanceRemoved) before the processor goes.
    renameEditor.start (*this, { 34, rowY + 4, getWidth() - 120, 24 }, p.getTrackName(),
                        [&p] (const juce::String& name) { p.setTrackName (name, true); }, juce::Justification::topLeft);
}

//==============================================================================
bool InstanceList::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    if (key.getKeyCode() == juce::KeyPress::escapeKey
        && ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown()))
    {
        setVisible (false);
        // Consumes the key; JUCE would otherwise offer Escape to the parent components next.
        return true;
    }

    return false;
}

void InstanceList::visibilityChanged()
{
    pressWatcher.setWatching (isVisible());
}

void InstanceList::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The number of rows may have dropped, so the offset is corrected before the next paint uses
    // it.
    clampScroll();
    repaint();
}

void InstanceList::timerCallback()
{
    if (isVisible())
        repaint();
}

void InstanceList::resized()
{
    // A taller list scrolls less: ten rows scrolled by 154 at height 300 may only be scrolled by
    // 54 at height 400.
    clampScroll();
}

void InstanceList::clampScroll()
{
    scrollY = juce::jlimit (0, getMaxScroll(), scrollY);
}

//==============================================================================
void InstanceList::paint (juce::Graphics& g)
{
    using namespace cstl::ui;

    const auto w = getWidth();
    const auto h = getHeight();
    const auto entries = getEntries();

    fillDropDownFrame (g, w, h, juce::Colour (0xf516171b));

    drawLabelText (g, "Instances  " + juce::String (entries.size()), { 16.0f, 10.0f, (float) (w - 32), 16.0f },
                   juce::Justification::centredLeft, 10.0f, colours::textDim, true);

    juce::Graphics::ScopedSaveState saved (g);
    // Rows scrolled upwards must not cover the heading, which is drawn before this clip applies.
    g.reduceClipRegion (0, 36, w, h - 40);

    // Columns: swatch, gap, text, then the meter and the icon at the right end.
    const auto innerWidth = juce::jmax (0, w - 32);
    // Each cell takes at most what is left, so none turns negative in a narrow list. At w = 300:
    // 268 inside, 12 swatch, 22 icon, 44 meter, 10 gap, which leaves 180 for text starting at x =
    // 38.
    const auto swatchCell = juce::jmin (innerWidth, 12);
    auto rest = innerWidth - swatchCell;
    const auto iconCell = juce::jmin (rest, 22);
    rest -= iconCell;
    const auto meterCell = juce::jmin (rest, 44);
    rest -= meterCell;
    const auto gap = juce::jmin (rest, 10);
    const auto textX = 16 + swatchCell + gap;
    const auto textWidth = rest - gap;
    const auto iconX = (float) (16 + innerWidth - iconCell);
    const auto meterX = iconX - (float) meterCell;

    const auto icon = makeIconPath (icons::power);
    const auto iconScale = 7.0f / 12.0f;

    for (int i = 0; i < entries.size(); ++i)
    {
        const auto& entry = *entries.getUnchecked (i);
        const auto& p = *entry.processor;
        const auto ry = firstRowY - scrollY + i * rowPitch;
        const auto rowArea = juce::Rectangle<int> (6, ry, w - 12, rowHeight);
        const auto bypassed = trackState::isBypassed (p);

        // The strongest state wins: target, then selected, then hovered.
        const auto wash = &p == target ? 20 : selection.contains (entry.processor) ? 14 : rowArea.contains (hoverPos) ? 9 : 0;

        if (wash > 0)
        {
            // The cast picks the overload that takes 0 to 255; a float would be read as 0 to 1.
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) wash));
            g.fillRoundedRectangle (rowArea.toFloat(), 5.0f);
        }

        g.setColour (p.getTrackColour().withAlpha ((juce::uint8) (bypassed ? 89 : 255)));
        g.fillEllipse (16.0f + (float) (swatchCell - 9) / 2.0f, (float) ry + 14.5f, 9.0f, 9.0f);

        // Scaled first, then moved, so the offsets are in list pixels.
        const auto iconPlace = juce::AffineTransform::scale (iconScale)
                                   .translated (iconX + ((float) iconCell - 14.0f) / 2.0f, (float) ry + 12.0f);
        g.setColour (bypassed ? colours::accent : colours::textDim);
        g.strokePath (icon, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded), iconPlace);

        const juce::Rectangle<float> meter (meterX + ((float) meterCell - 38.0f) / 2.0f, (float) ry + 17.5f, 38.0f, 3.0f);
        g.setColour (juce::Colour (0xff08090a));
        g.fillRoundedRectangle (meter, 1.5f);
        // Maps -60 dB to 0 and 0 dB to 1, and clamps beyond: -15 dB gives 0.75, a bar of 28.5 px.
        const auto level = juce::jlimit (0.0f, 1.0f, (entry.levelDb.load() + 60.0f) / 60.0f);
        g.setColour (colours::textMid);
        g.fillRoundedRectangle (meter.withWidth (juce::jmax (0.0f, 38.0f * level)), 1.5f);

        g.setColour (bypassed ? colours::textDim : colours::text);
        g.setFont (makeFont (13.0f, &p == target));
        g.drawText (p.getTrackName(), juce::Rectangle<int> (textX, ry + 3, textWidth, 19), juce::Justification::bottomLeft, true);

        g.setColour (colours::textDim);
        g.setFont (makeFont (11.0f));
        g.drawText (getDetailsText (p), juce::Rectangle<int> (textX, ry + 22, textWidth, 16), juce::Justification::topLeft, true);
    }

    const auto thumb = getThumbBounds();

    if (! thumb.isEmpty())
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x2e));
        g.fillRoundedRectangle (thumb, 1.25f);
    }
}
