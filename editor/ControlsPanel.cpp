/*
 * Runs a strip of knobs and switches for one track, the target, and carries what the user does
 * there over to the other selected tracks. setTarget builds the knobs anew on the target's
 * parameters, and a turn then runs through knobChanged, applyToSelection and propagate, which
 * works from the previous values kept in lastValues. updateState derives what is enabled, dimmed
 * and captioned from the parameters, so the switches never flip themselves. A change message from
 * the target's hub drops tracks that are gone from the selection. resized records the sections
 * whose titles paint draws.
 */
#include "editor/ControlsPanel.h"

#include "ui/Theme.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using cstl::ui::Knob;

constexpr float dimmedAlpha = 0.45f; // no effect for now: bypassed, or the high-pass is off
constexpr float monoAlpha = 0.35f;   // no effect on this track at all
// Half a hertz of slack above the lower end, so a value such as 20.2 still counts as off.
constexpr float hpfOffHz = 20.5f;    // the sides high-pass is off at its lower end, 20 Hz
// For this long after the last interaction with a slider, a change of its value still counts as
// the user's.
constexpr juce::uint32 userWindowMs = 400;

// One row per knob, from which setTarget builds, wires and adds it. A new knob also needs its
// place in resized and its state in updateState.
struct KnobSpec
{
    // A pointer to the panel's member rather than to a knob, as the table exists before any knob
    // is built and serves each rebuild.
    std::unique_ptr<Knob> ControlsPanel::*member;
    const char* label;
    const char* parameterId;
    bool bipolar;
    // How a turn of this knob is carried over to the other selected tracks; see propagate.
    ControlsPanel::PropagationMode mode;
    const char* tooltip;
};

const KnobSpec knobSpecs[] = {
    { &ControlsPanel::panKnob, "Pan", "x_pos", true, ControlsPanel::addDelta,
      "Pan. Constant power on the mid signal, the side stays where it is (as in v1). Double-click: centre. Shift: fine." },
    { &ControlsPanel::spreadKnob, "Spread", "spread", false, ControlsPanel::addDelta,
      "Stereo width of this track: 0% = mono, 100% = unchanged, 200% = twice the side signal. Double-click: 100%. Shift: fine." },
    { &ControlsPanel::levelKnob, "Level", "trackGain", false, ControlsPanel::addDelta,
      "Track level, from -60 to +12 dB. Double-click: 0 dB. Shift: fine. Also set by dragging circles up and down on the stage (vertical axis: Level)." },
    { &ControlsPanel::frequencyKnob, "Frequency", "sidesHpfFreq", false, ControlsPanel::scaleAboveOff,
      "Sides high-pass: below this frequency the track stays mono (tight low end). Leftmost = off." },
    { &ControlsPanel::resonanceKnob, "Resonance", "sidesHpfQ", false, ControlsPanel::scale,
      "Resonance at the cutoff. 0.71 = flat (Butterworth). Higher values add a bump just above the cutoff." },
    { &ControlsPanel::slopeKnob, "Slope", "sidesHpfSlope", false, ControlsPanel::sameValue,
      "Steepness of the sides high-pass: 6, 12, 18, 24, 36 or 48 dB per octave. Double-click: 12." },
};

const char* const gainMatchTooltip =
    "Gain match (Ctrl+G): keeps the loudness constant when the spread changes. Can act on all instances (settings).";

// Read from the parameter itself, not the state's raw value: a knob hears of a change before
// the state's own listener has stored it (the framework calls the newest listener first).
float plainValue (const VeltraneProcessor& p, const juce::String& parameterId)
{
    if (auto* parameter = p.apvts.getParameter (parameterId))
        return parameter->convertFrom0to1 (parameter->getValue());

    // An unknown ID reads as 0, which the callers take as off for the switches.
    return 0.0f;
}

// Parameters that act on the side signal, which a mono track does not have.
bool actsOnSides (const juce::String& parameterId)
{
    return parameterId == "spread" || parameterId == "sidesHpfFreq" || parameterId == "sidesHpfQ"
        || parameterId == "sidesHpfSlope";
}

juce::String getNoticeTag (int channelState)
{
    switch (channelState)
    {
        case VeltraneProcessor::monoOutput: return "Mono track";
        case VeltraneProcessor::monoInput:  return "Mono input";
        case VeltraneProcessor::monoSource: return "Mono source";
        // A stereo track has no tag, and paint draws none when the text is empty.
        default:                            return {};
    }
}

// A row of widths taken from the left: each piece is cut to what is left.
struct Strip
{
    int x = 0, rest = 0;

    juce::Range<int> take (int size)
    {
        // With x = 172 and rest = 50, taking 84 gives 172 to 222 and leaves nothing; the next
        // piece is empty and starts at 222. A narrow panel therefore squeezes its last pieces
        // instead of letting them overlap.
        const auto used = juce::jmin (rest, size);
        const juce::Range<int> taken (x, x + used);
        x += used;
        rest -= used;
        return taken;
    }
};

// paint starts a section's line right after this width, so font, spacing and capitals here have to
// match what drawLabelText draws for an emphasised label.
float emphasisedWidth (const juce::String& text, float height)
{
    return cstl::ui::getTextWidth (cstl::ui::makeFont (height, true).withExtraKerningFactor (0.09f), text.toUpperCase());
}
} // namespace

//==============================================================================
ControlsPanel::BypassText::BypassText()
    : juce::Button ("Bypass")
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // A click must not flip the button: it stands for the whole selection, and updateState sets it
    // from the parameters.
    setClickingTogglesState (false);
}

void ControlsPanel::BypassText::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    using namespace cstl::ui;

    auto colour = getToggleState() ? colours::accent : (shouldDrawButtonAsHighlighted ? colours::textMid : colours::textDim);

    if (shouldDrawButtonAsHighlighted)
    {
        // Moves a channel a fifth of the way to 255, so 155 becomes 255 - 80 = 175. The alpha
        // stays as it is.
        const auto lift = [] (juce::uint8 c) { return (juce::uint8) (255 - (int) ((float) (255 - c) * 0.8f)); };
        colour = juce::Colour (lift (colour.getRed()), lift (colour.getGreen()), lift (colour.getBlue()), colour.getAlpha());
    }

    drawLabelText (g, getButtonText(), { 4.0f, 0.0f, (float) juce::jmax (0, getWidth() - 4), (float) getHeight() },
                   juce::Justification::centredLeft, 9.5f, colour, true);
}

//==============================================================================
ControlsPanel::ControlsPanel (UiShared& ui)
    : uiShared (ui)
{
    // The caption belongs to no track, so it is made once here, while the knobs wait for
    // setTarget.
    bypassText.onClick = [this] { bypassClicked(); };
    addAndMakeVisible (bypassText);
}

ControlsPanel::~ControlsPanel()
{
    // The hub would otherwise keep a pointer to a destroyed panel. This reaches the hub through
    // the target, so the target has to be alive when the panel goes.
    if (target != nullptr)
        target->hub->changeBroadcaster.removeChangeListener (this);
}

//==============================================================================
void ControlsPanel::setTarget (VeltraneProcessor& p)
{
    // The same target again keeps the knobs, so a drag in progress is not cut off.
    if (&p == target)
        return;

    // Has to happen before target is overwritten, since the old hub is reached only through the
    // old target.
    if (target != nullptr)
        target->hub->changeBroadcaster.removeChangeListener (this);

    target = &p;
    p.hub->changeBroadcaster.addChangeListener (this);

    // A selection that already holds the new target is kept; otherwise the target becomes the only
    // selected track.
    if (! selection.contains (&p))
        selection = { &p };

    // Knobs are bound to one track's parameters, so they are replaced, not redirected. The old
    // ones are destroyed here, and JUCE takes a destroyed component out of its parent.
    for (const auto& spec : knobSpecs)
        this->*spec.member = std::make_unique<Knob> (p.apvts, spec.parameterId, spec.label, spec.bipolar);

    // One tick for each of the six slopes.
    slopeKnob->slider.getProperties().set ("ticks", 6);

    gainMatchLed = std::make_unique<cstl::ui::LedButton> ("Gain match");
    gainMatchLed->setClickingTogglesState (false);
    gainMatchLed->onClick = [this] { gainMatchClicked(); };

    for (const auto& spec : knobSpecs)
    {
        auto& knob = *(this->*spec.member);
        const juce::String id (spec.parameterId);
        // Stored before onChange is set, so the first turn already has a true old value to work
        // out its difference from.
        lastValues[id] = plainValue (p, id);
        knob.onChange = [this, &knob, id, mode = spec.mode] { knobChanged (knob, id, mode); };
        knob.slider.setTooltip (spec.tooltip);
    }

    gainMatchLed->setTooltip (gainMatchTooltip);

    // The level knob means the same on a mono track, so its tooltip is never replaced.
    savedTooltips.clear();

    // Taken after the tooltips were set above: updateState puts a notice in their place on a mono
    // track and needs the originals to bring them back.
    for (auto* knob : { panKnob.get(), spreadKnob.get(), frequencyKnob.get(), resonanceKnob.get(), slopeKnob.get() })
        savedTooltips[knob] = knob->slider.getTooltip();

    for (const auto& spec : knobSpecs)
        addAndMakeVisible (*(this->*spec.member));

    addAndMakeVisible (*gainMatchLed);

    // Comes after all controls exist, as it uses every one of them; resized then gives the new
    // ones their bounds.
    updateState();
    resized();
    repaint();
}

void ControlsPanel::setSelection (const juce::Array<VeltraneProcessor*>& s)
{
    selection = s;

    // While there is a target the selection always holds it, so it goes in front when the caller's
    // list lacks it.
    if (target != nullptr && ! selection.contains (target))
        selection.insert (0, target);

    updateState();
}

bool ControlsPanel::allSelectedBypassed() const
{
    // Nothing selected counts as not bypassed; the loop below would otherwise answer true for an
    // empty list.
    if (selection.isEmpty())
        return false;

    for (auto* p : selection)
        if (plainValue (*p, "Bypass") < 0.5f)
            return false;

    return true;
}

// updateState also asks for this text on a stereo track, where it gets the last one but does not
// show it.
juce::String ControlsPanel::getNoticeText (int state)
{
    switch (state)
    {
        case VeltraneProcessor::monoOutput:
            return "Mono track: the output is mono, so there is nothing to place or widen.";
        case VeltraneProcessor::monoInput:
            return "Mono input: there is no stereo side for Spread and the sides high-pass to act on. Pan still places the track.";
        default:
            return "Mono source (left and right identical): there is no stereo side for Spread and the sides high-pass to act on. Pan still places the track.";
    }
}

// Works everything out afresh from the target and the selection, in layers: first the high-pass
// and bypass, then the mono states, which override them. The order matters, since the later layer
// overwrites the alpha and the enabled state set by the earlier one.
void ControlsPanel::updateState()
{
    if (target == nullptr)
        return;

    const auto& t = *target;
    gainMatchLed->setToggleState (plainValue (t, "gainMatch") > 0.5f, juce::dontSendNotification);

    const auto hpfOn = plainValue (t, "sidesHpfFreq") > hpfOffHz;
    const auto bypassed = plainValue (t, "Bypass") > 0.5f;

    // Frequency is not in this list, as turning it up is what switches the high-pass on. Bypass
    // only dims the knobs, so they can still be set.
    for (auto* knob : { resonanceKnob.get(), slopeKnob.get() })
    {
        knob->setEnabled (hpfOn);
        knob->setAlpha (bypassed || ! hpfOn ? dimmedAlpha : 1.0f);
    }

    for (auto* c : std::initializer_list<juce::Component*> { panKnob.get(), spreadKnob.get(), levelKnob.get(),
                                                             frequencyKnob.get(), gainMatchLed.get() })
        c->setAlpha (bypassed ? dimmedAlpha : 1.0f);

    // Read once, so all decisions of this pass agree even if the value changes meanwhile. paint
    // uses the kept copy for its tag.
    channelState = t.channelState.load();
    const auto sideKnobs = { spreadKnob.get(), frequencyKnob.get(), resonanceKnob.get(), slopeKnob.get() };

    if (channelState != VeltraneProcessor::stereo)
    {
        for (auto* knob : sideKnobs)
        {
            knob->setEnabled (false);
            knob->setAlpha (monoAlpha);
        }
    }
    else
    {
        // An earlier pass on a mono state may have switched these two off. Resonance and Slope are
        // left as the high-pass set them above.
        spreadKnob->setEnabled (true);
        frequencyKnob->setEnabled (true);
    }

    // Pan still works with a mono input or a mono source; only a mono output leaves it nothing to
    // do.
    panKnob->setEnabled (channelState != VeltraneProcessor::monoOutput);

    if (channelState == VeltraneProcessor::monoOutput)
        panKnob->setAlpha (monoAlpha);

    const auto notice = getNoticeText (channelState);
    // Shows the notice or brings back the knob's own tooltip, so a track that turns stereo again
    // gets its help texts back.
    const auto tooltipFor = [this, &notice] (Knob& knob, bool showsNotice)
    {
        const auto saved = savedTooltips.find (&knob);
        knob.slider.setTooltip (showsNotice ? notice : (saved != savedTooltips.end() ? saved->second : juce::String()));
    };

    tooltipFor (*panKnob, channelState == VeltraneProcessor::monoOutput);

    for (auto* knob : sideKnobs)
        tooltipFor (*knob, channelState != VeltraneProcessor::stereo);

    const auto all = allSelectedBypassed();
    const juce::String caption (all ? "Bypassed" : "Bypass");

    if (bypassText.getButtonText() != caption)
    {
        bypassText.setButtonText (caption);
        bypassText.repaint();
    }

    bypassText.setToggleState (all, juce::dontSendNotification);

    if (selection.size() > 1)
        bypassText.setTooltip (all ? "Click to switch the selected tracks back on" : "Click to bypass the selected tracks");
    else
        bypassText.setTooltip (all ? "Click to switch this track back on" : "Click to bypass this track");

    // The caption's place depends on the number selected, which can change without a resize.
    bypassText.setBounds (22 + (selection.size() > 1 ? 30 : 20), 36, 96, 18);
    repaint();
}

//==============================================================================
bool ControlsPanel::isUserChange (const Knob& knob) const
{
    if (knob.slider.isMouseButtonDown())
        return true;

    // Unsigned, so a wrapped counter still gives the right age.
    if (juce::Time::getMillisecondCounter() - knob.slider.lastInteractionMs < userWindowMs)
        return true;

    // Covers a typed value: the focus then lies in the value box or in an editor inside it,
    // however long the typing takes.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused != nullptr && (focused == &knob.valueBox || knob.valueBox.isParentOf (focused));
}

void ControlsPanel::knobChanged (Knob& knob, const juce::String& parameterId, PropagationMode mode)
{
    const auto newValue = plainValue (*target, parameterId);
    const auto previous = lastValues.find (parameterId);
    const auto oldValue = previous != lastValues.end() ? previous->second : 0.0f;
    // Updated for every change, also one that is not passed on. If automation moves Pan from 0.5
    // to 0.6 and the user then turns it to 0.65, the others move by 0.05 and not by 0.15.
    lastValues[parameterId] = newValue;

    const auto changed = newValue != oldValue || std::isnan (newValue) || std::isnan (oldValue);

    if (selection.size() > 1 && changed && isUserChange (knob))
        applyToSelection (parameterId, mode, oldValue, newValue);

    // Resonance and Slope follow whether the high-pass is on.
    if (parameterId == "sidesHpfFreq")
        updateState();
}

// Works out another track's new value from the target's step, so that the tracks keep their
// relation to each other.
float ControlsPanel::propagate (PropagationMode mode, float oldValue, float newValue, float current)
{
    switch (mode)
    {
        case addDelta:
            // Keeps the distance: the target going from 0.5 to 0.6 takes a track at 0.2 to 0.3.
            return newValue - oldValue + current;
        case scale:
            // Keeps the ratio: the target going from 1 to 2 takes 0.8 to 1.6. An old value of 0
            // has no ratio, so the new value is taken over.
            return oldValue > 0.0f ? current * newValue / oldValue : newValue;
        case scaleAboveOff:
            // A ratio means nothing when one of the three is off. The target going from 20 to 100
            // Hz sets a track at 20 to 100 as well, and turning the target down to 20 switches the
            // others off. With all three on, 100 to 200 takes 150 to 300.
            if (oldValue <= hpfOffHz || newValue <= hpfOffHz || current <= hpfOffHz)
                return newValue;
            return current * newValue / oldValue;
        case sameValue:
        default:
            return newValue;
    }
}

void ControlsPanel::applyToSelection (const juce::String& parameterId, PropagationMode mode, float oldValue, float newValue)
{
    // A copy, so the loop keeps its list even if setting a parameter leads to a change of the
    // selection.
    const auto others = selection;

    for (auto* s : others)
    {
        // The target already has the value from its own knob, and a track that is not stereo has
        // no side for these parameters to act on.
        if (s == target || (actsOnSides (parameterId) && s->channelState.load() != VeltraneProcessor::stereo))
            continue;

        auto* parameter = s->apvts.getParameter (parameterId);

        if (parameter == nullptr)
            continue;

        const auto& range = parameter->getNormalisableRange();
        const auto wanted = propagate (mode, oldValue, newValue, plainValue (*s, parameterId));
        // Held within the parameter's range. Level +10 on a track at 6 dB stops at 12, and turning
        // back by 10 then gives 2, not 6: the distance is not remembered past the end of the
        // range.
        s->setParameterValueWithGesture (parameterId, wanted < range.start ? range.start : juce::jmin (wanted, range.end));
    }
}

// The target's state decides for all: the opposite of it goes to the whole selection, so a mixed
// selection ends up alike. The target's own switch is left to onGainMatch; the loop sets the other
// tracks.
void ControlsPanel::gainMatchClicked()
{
    const auto on = plainValue (*target, "gainMatch") < 0.5f;

    if (onGainMatch != nullptr)
        onGainMatch (on);

    for (auto* s : juce::Array<VeltraneProcessor*> (selection))
        if (s != target)
            s->setParameterValueWithGesture ("gainMatch", on ? 1.0f : 0.0f);

    // The LED does not toggle on a click, so it is brought in line here.
    updateState();
}

// Switches back on only when all are bypassed. With one of two tracks bypassed, the first click
// bypasses both and the second switches both on.
void ControlsPanel::bypassClicked()
{
    // Read before the loop, which changes the very parameters it is worked out from.
    const auto all = allSelectedBypassed();

    for (auto* s : juce::Array<VeltraneProcessor*> (selection))
        s->setParameterValueWithGesture ("Bypass", all ? 0.0f : 1.0f);

    updateState();
}

void ControlsPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    const auto registered = target != nullptr ? target->hub->getInstances() : juce::Array<HubEntry*>();

    // Backwards, as removing an entry moves the later ones down.
    for (int i = selection.size(); --i >= 0;)
    {
        // Compares addresses only, since a selected track missing from the hub may no longer
        // exist. updateState reads the selected tracks, so it has to come after this.
        const auto stays = std::any_of (registered.begin(), registered.end(),
                                        [p = selection.getUnchecked (i)] (const HubEntry* e) { return e->processor == p; });

        if (! stays)
            selection.remove (i);
    }

    updateState();
}

//==============================================================================
void ControlsPanel::resized()
{
    sections.clear();

    // Margins of 22 at each side and 14 above and below; never negative, so a tiny panel gives
    // empty bounds.
    const auto iw = juce::jmax (0, getWidth() - 44);
    const auto ih = juce::jmax (0, getHeight() - 28);

    headerBounds = { 22, 14, juce::jmin (iw, 150), 44 };
    // Lines the caption up with the title in paint: 22 + 20 and the caption's own inset of 4 make
    // 46, as do 22 + 16 + 8. With several tracks both start at 56. updateState uses the same
    // numbers, so change them together.
    bypassText.setBounds (22 + (selection.size() > 1 ? 30 : 20), 36, 96, 18);

    // Before the first setTarget there are no knobs to place.
    if (panKnob == nullptr)
        return;

    // The top 20 are kept for the section titles, and the knobs get the height below.
    const auto ky = 14 + juce::jmin (ih, 20);
    const auto kh = juce::jmax (0, ih - 20);

    // In a panel 1000 wide the row starts at 172 with 806 to share: Spatial takes 180 to 358, the
    // sides section 378 to 650, and Level gets 670 to 978. Below a width of 916 the last control
    // starts to be cut.
    Strip row { headerBounds.getRight(), iw - headerBounds.getWidth() };

    // Records the section for paint and returns its own strip, so controls that do not fit are cut
    // at the section's end and never reach into the next.
    const auto addSection = [&] (const char* title, int gap, int width)
    {
        row.take (gap);
        const auto area = row.take (width);
        sections.add ({ title, { area.getStart(), 14, area.getLength(), ih } });
        return Strip { area.getStart(), area.getLength() };
    };

    const auto place = [&] (Strip& section, juce::Component& c, int gap, int width, int y, int height)
    {
        section.take (gap);
        const auto across = section.take (width);
        c.setBounds (across.getStart(), y, across.getLength(), height);
    };

    auto spatial = addSection ("Spatial", 8, 178);
    place (spatial, *panKnob, 0, 84, ky, kh);
    place (spatial, *spreadKnob, 10, 84, ky, kh);

    // Three knobs of 84 and two gaps of 10 make the 272; a change to one of them has to be made in
    // both places.
    auto sides = addSection ("Sides high-pass", 20, 272);
    place (sides, *frequencyKnob, 0, 84, ky, kh);
    place (sides, *resonanceKnob, 10, 84, ky, kh);
    place (sides, *slopeKnob, 10, 84, ky, kh);

    auto level = addSection ("Level", 20, std::numeric_limits<int>::max()); // all that is left
    place (level, *levelKnob, 0, 84, ky, kh);
    // Centred on the knobs' height, then raised by 14: with ky = 34 and kh = 100 the top is 34 +
    // 36 - 14 = 56.
    place (level, *gainMatchLed, 16, 124, ky + (kh - 28) / 2 - 14, 28);
}

void ControlsPanel::paint (juce::Graphics& g)
{
    using namespace cstl::ui;

    const auto w = getWidth();

    if (paintsBackground)
    {
        paintBackground (g, getLocalBounds().toFloat());
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
        g.fillRect (0, 0, w, 1);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0a));
        g.fillRect (0, 1, w, 1);
    }

    if (target == nullptr)
        return;

    const auto& header = headerBounds;
    const auto several = selection.size() > 1;

    // The target and at most two more selected tracks, the target drawn last, on top.
    juce::Array<VeltraneProcessor*> swatches { target };

    for (auto* p : selection)
        if (p != target && swatches.size() < 3)
            swatches.add (p);

    for (int j = swatches.size(); --j >= 0;)
    {
        const auto colour = swatches.getUnchecked (j)->getTrackColour();
        // Each further swatch stands 5 to the right, partly under the one before it. The faint
        // circle is 3 larger all round than the dot.
        const auto x = (float) (header.getX() + 3 + 5 * j);
        const auto y = (float) header.getY();
        g.setColour (colour.withAlpha ((juce::uint8) 0x4c));
        g.fillEllipse (x - 3.0f, y + 3.0f, 16.0f, 16.0f);
        g.setColour (colour);
        g.fillEllipse (x, y + 6.0f, 10.0f, 10.0f);
    }

    Strip title { header.getX(), header.getWidth() };
    // Skips the swatches: one ends, with its faint circle, at 3 + 13 = 16, and three end at 13 +
    // 13 = 26.
    title.take (several ? 26 : 16);
    title.take (8);
    const auto text = several ? juce::String (selection.size()) + " tracks selected" : target->getTrackName();
    g.setColour (colours::text);
    g.setFont (makeFont (14.5f, true));
    g.drawText (text, juce::Rectangle<int> (title.x, header.getY(), title.rest, juce::jmin (header.getHeight(), 22)),
                juce::Justification::centredLeft, true);

    const auto tag = getNoticeTag (channelState);

    for (int i = 0; i < sections.size(); ++i)
    {
        const auto& section = sections.getReference (i);
        const auto area = juce::Rectangle<int> (section.bounds.getX(), section.bounds.getY(), section.bounds.getWidth(), 16).toFloat();

        drawLabelText (g, section.title, area, juce::Justification::centredLeft, 10.0f, colours::textMid, true);

        const auto titleWidth = emphasisedWidth (section.title, 10.0f);
        auto lineEnd = area.getRight();

        // Only the first section carries the mono tag. The line then ends 10 before the tag, so it
        // does not run through the text.
        if (i == 0 && tag.isNotEmpty())
        {
            lineEnd -= emphasisedWidth (tag, 9.5f) + 10.0f;
            drawLabelText (g, tag, area, juce::Justification::centredRight, 9.5f,
                           colours::accent.withAlpha ((juce::uint8) 0xd9), true);
        }

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x12));
        // In a section too narrow for its title the width would be negative, so it stops at 0 and
        // no line is drawn.
        g.fillRect (juce::Rectangle<float> (area.getX() + titleWidth + 10.0f, area.getY() + 8.0f,
                                            juce::jmax (0.0f, lineEnd - area.getX() - titleWidth - 10.0f), 1.0f));
    }
}
