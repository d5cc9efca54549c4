#pragma once

#include "engine/VeltraneProcessor.h"
#include "ui/Knob.h"
#include "ui/LedButton.h"
#include "ui/UiShared.h"

#include <functional>
#include <map>
#include <memory>

/** The strip of controls under the stage: the target track's swatch, name and bypass caption,
    then the Spatial, Sides high-pass and Level sections with their knobs and the gain-match
    switch. The knobs are bound to the target; a change the user makes on one is passed on to
    the other selected tracks by a rule per parameter. Controls that have no effect (bypassed
    track, sides high-pass off, mono track) are dimmed. Message thread only. */
class ControlsPanel : public juce::Component,
                      public juce::ChangeListener
{
public:
    /** How a change on the target reaches the other selected tracks. */
    enum PropagationMode : int
    {
        addDelta = 0,      // the same step
        scale = 1,         // the same ratio
        scaleAboveOff = 2, // the same ratio, or the new value where either end is off
        sameValue = 3      // the same value
    };

    struct Section
    {
        juce::String title;
        juce::Rectangle<int> bounds;
    };

    /** The clickable "Bypass" caption in the header; lit while every selected track is bypassed. */
    class BypassText : public juce::Button
    {
    public:
        BypassText();

    protected:
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    //==============================================================================
    explicit ControlsPanel (UiShared&);
    ~ControlsPanel() override;

    /** Binds the knobs to this instance's parameters, rebuilding them when it is a new one. */
    void setTarget (VeltraneProcessor&);

    /** The selected instances; the target is put first when it is not among them. */
    void setSelection (const juce::Array<VeltraneProcessor*>&);

    /** Brings enablement, dimming, tooltips and the caption into line with the instances. */
    void updateState();

    /** The value a selected track takes when the target moves from oldValue to newValue and
        the track stands at current, before clamping to the parameter's range. */
    static float propagate (PropagationMode, float oldValue, float newValue, float current);

    /** True while the selection is not empty and every selected track is bypassed. */
    bool allSelectedBypassed() const;

    /** The mono notice for a channel state (the mono-source text for any unknown state). */
    static juce::String getNoticeText (int channelState);

    //==============================================================================
    std::function<void (bool)> onGainMatch; // the gain-match switch's new value
    bool paintsBackground = true;           // false inside a card that paints its own

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    //==============================================================================
    // Read by the owner and by tests; changed only through the calls above.
    UiShared& uiShared;
    VeltraneProcessor* target = nullptr;
    int channelState = 0;
    juce::Array<VeltraneProcessor*> selection;
    std::map<juce::String, float> lastValues;
    std::map<juce::Component*, juce::String> savedTooltips;

    std::unique_ptr<cstl::ui::Knob> panKnob, spreadKnob, levelKnob, frequencyKnob, resonanceKnob, slopeKnob;
    std::unique_ptr<cstl::ui::LedButton> gainMatchLed;
    BypassText bypassText;

    juce::Array<Section> sections;
    juce::Rectangle<int> headerBounds;

private:
    void knobChanged (cstl::ui::Knob&, const juce::String& parameterId, PropagationMode);
    void applyToSelection (const juce::String& parameterId, PropagationMode, float oldValue, float newValue);
    void gainMatchClicked();
    void bypassClicked();
    bool isUserChange (const cstl::ui::Knob&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlsPanel)
};
