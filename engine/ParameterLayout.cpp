/*
 * Declares the eight parameters the host sees, each with its range, default and text conversions.
 * The ID strings are the names under which values are set elsewhere, as in the import of old
 * states, so they must stay as they are. The number beside each ID is JUCE's version hint.
 */
#include "engine/ParameterText.h"
#include "engine/VeltraneProcessor.h"

namespace
{
    juce::NormalisableRange<float> rangeWithCentre (float start, float end, float step, float centre)
    {
        juce::NormalisableRange<float> range (start, end, step);
        // Puts centre at the middle of the control's travel. It must lie strictly between start
        // and end, or the skew has no usable value.
        range.setSkewForCentre (centre);
        return range;
    }

    using Attributes = juce::AudioParameterFloatAttributes;

    Attributes withTexts (juce::String (*toText) (float), float (*fromText) (const juce::String&))
    {
        // The lambdas copy the plain function pointers, so nothing here has to outlive the call.
        // The maximum length JUCE passes is ignored.
        return Attributes()
            .withStringFromValueFunction ([toText] (float value, int) { return toText (value); })
            .withValueFromStringFunction ([fromText] (const juce::String& text) { return fromText (text); });
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout VeltraneProcessor::createLayout()
{
    using namespace ParameterText;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "Bypass", 1 }, "Bypass", false));

    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "x_pos", 1 }, "Pan",
        juce::NormalisableRange<float> (0.0f, 1.0f, 0.005f), 0.5f,
        withTexts (panToText, textToPan)));

    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "spread", 2 }, "Spread",
        juce::NormalisableRange<float> (0.0f, 200.0f, 0.5f), 100.0f,
        withTexts (spreadToText, textToSpread).withLabel ("%")));

    // Without the skew the middle of the travel would be -24 dB; with it, half the travel covers
    // -6 to 12 dB.
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "trackGain", 2 }, "Level",
        rangeWithCentre (-60.0f, 12.0f, 0.1f, -6.0f), 0.0f,
        withTexts (levelToText, textToLevel).withLabel ("dB")));

    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "sidesHpfFreq", 2 }, "Sides HPF",
        rangeWithCentre (20.0f, 1000.0f, 1.0f, 150.0f), 20.0f,
        withTexts (hpfFreqToText, textToHpfFreq).withLabel ("Hz")));

    // The value is an index into this list, with 1 (12 dB/oct) as the default. The old-state
    // import sets it by index too, so inserting or reordering entries would change what stored
    // values mean.
    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { "sidesHpfSlope", 2 }, "Sides HPF Slope",
        juce::StringArray { "6 dB/oct", "12 dB/oct", "18 dB/oct", "24 dB/oct", "36 dB/oct", "48 dB/oct" }, 1));

    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "sidesHpfQ", 2 }, "Sides HPF Q",
        rangeWithCentre (0.1f, 2.0f, 0.01f, 0.707f), 0.707f,
        withTexts (qToText, textToQ)));

    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "gainMatch", 2 }, "Gain Match", true));

    return layout;
}
