#include "ui/Knob.h"

#include "ui/Theme.h"

#include <cmath>

namespace cstl::ui
{
namespace
{
    constexpr float startAngle = 1.25f * juce::MathConstants<float>::pi; // lower left
    constexpr float endAngle = 2.75f * juce::MathConstants<float>::pi;   // lower right, 270 degrees on
    constexpr int pixelsForFullDrag = 240;

    /** The index of the first choice that begins with the text (ignoring case), or -1. */
    int findChoiceStartingWith (const juce::AudioParameterChoice& choice, const juce::String& text)
    {
        const auto typed = text.trim();

        for (int i = 0; i < choice.choices.size(); ++i)
            if (choice.choices[i].startsWithIgnoreCase (typed))
                return i;

        return -1;
    }
} // namespace

Knob::Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
            const juce::String& caption, bool bipolar)
    : label (caption), undoManager (state.undoManager)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRotaryParameters (startAngle, endAngle, true);
    slider.setMouseDragSensitivity (pixelsForFullDrag);
    slider.getProperties().set ("bipolar", bipolar);
    slider.setScrollWheelEnabled (true);
    addAndMakeVisible (slider);

    parameter = state.getParameter (parameterId);

    if (parameter != nullptr)
    {
        attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, state.undoManager);

        // The reset value is a legal one, so a reset never lands between two steps.
        const auto& range = parameter->getNormalisableRange();
        const auto normalisedDefault = juce::jlimit (0.0f, 1.0f, parameter->getDefaultValue());
        slider.setDoubleClickReturnValue (true, range.snapToLegalValue (range.convertFrom0to1 (normalisedDefault)));
    }

    valueBox.onTextChange = [this] { applyTypedText(); };
    valueBox.onEditorShow = [this] { textBeforeEdit = valueBox.getText(); };
    // A cancelled edit must not leave text behind that the parameter has moved away from.
    // On Return or a click elsewhere the label takes the typed text before it hides its
    // editor and reports the change only afterwards: that text must still be there then.
    valueBox.onEditorHide = [this]
    {
        if (valueBox.getText() == textBeforeEdit)
            refreshValueText();
    };
    addAndMakeVisible (valueBox);

    slider.onValueChange = [this]
    {
        refreshValueText();

        if (onChange != nullptr)
            onChange();
    };

    refreshValueText();
}

Knob::~Knob() = default;

void Knob::refreshValueText()
{
    if (parameter != nullptr && ! valueBox.isBeingEdited())
        valueBox.setText (parameter->getCurrentValueAsText(), juce::dontSendNotification);
}

void Knob::applyTypedText()
{
    if (parameter == nullptr)
    {
        refreshValueText();
        return;
    }

    const auto typed = valueBox.getText();
    auto value = parameter->getValueForText (typed);

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
    {
        const auto index = findChoiceStartingWith (*choice, typed);

        // Text that names no choice is refused; the framework would read it as the first one.
        if (index < 0)
        {
            refreshValueText();
            return;
        }

        const auto& range = choice->getNormalisableRange();
        value = range.convertTo0to1 (range.snapToLegalValue ((float) index));
    }

    if (! std::isfinite (value))
    {
        refreshValueText();
        return;
    }

    slider.lastInteractionMs = juce::Time::getMillisecondCounter();

    // One undo step and one host gesture per typed value, as for a drag.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
    parameter->endChangeGesture();

    refreshValueText();
}

void Knob::paint (juce::Graphics& g)
{
    drawLabelText (g, label, labelArea.toFloat(), juce::Justification::centred, 10.5f,
                   isEnabled() ? colours::knobLabel : colours::textDim, true);
}

void Knob::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    const auto labelHeight = juce::jmin (h, 16);
    labelArea = { 0, h - labelHeight, w, labelHeight };
    auto rest = h - labelHeight;

    if (valueBox.isVisible())
    {
        const auto row = juce::jmin (rest, 22);
        rest -= row;
        const auto boxWidth = juce::jmin (w, 78);
        valueBox.setBounds ((w - boxWidth) / 2, rest + (row - 20) / 2, boxWidth, 20);
        rest -= juce::jmin (rest, 4);
    }

    slider.setBounds (0, 0, w, rest);
}
} // namespace cstl::ui
