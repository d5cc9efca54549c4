#pragma once

#include "ui/FineSlider.h"
#include "ui/ValueBox.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** A parameter knob of the controls panel: a fine-dragging rotary slider bound to one
    parameter of the processor's state, its value text under it (double-click to type a
    value) and a caption. Drags, wheel moves, resets and typed values each reach the host as
    one change gesture; the text always shows the parameter's own text of its value. */
namespace cstl::ui
{
class Knob : public juce::Component
{
public:
    /** An ID the state does not have gives an inert knob: no binding, no text. */
    Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
          const juce::String& caption, bool bipolar);
    ~Knob() override;

    /** Shows the parameter's current text, unless the user is typing in the box. */
    void refreshValueText();

    /** The bound parameter; null when the state has none of the given ID. */
    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }

    juce::Rectangle<int> getLabelArea() const noexcept { return labelArea; }

    //==============================================================================
    std::function<void()> onChange; // after every value change, once the text is refreshed

    juce::String label;
    FineSlider slider;
    ValueBox valueBox;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void applyTypedText();

    juce::Rectangle<int> labelArea;
    juce::String textBeforeEdit; // what the box showed when its editor opened
    juce::RangedAudioParameter* parameter = nullptr;
    juce::UndoManager* undoManager = nullptr;
    std::unique_ptr<juce::SliderParameterAttachment> attachment; // declared last: detaches first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
} // namespace cstl::ui
