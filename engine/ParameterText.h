#pragma once

#include <juce_core/juce_core.h>

/** The conversions between parameter values and the texts that hosts and value boxes
    show and accept. Text never yields a non-finite value: a reading of "nan" or "inf"
    counts as no number at all, and a number too large for a double as the largest one of
    its sign, so the parameter goes to that end of its range. */
namespace ParameterText
{
    /** The framework's number reading; "nan" and "inf" read as 0, an overflowing number as
        the largest double of its sign. */
    double readNumber (const juce::String& text);

    juce::String panToText (float value);
    float textToPan (const juce::String& text);

    juce::String spreadToText (float value);
    float textToSpread (const juce::String& text);

    juce::String levelToText (float value);
    float textToLevel (const juce::String& text);

    juce::String hpfFreqToText (float value);
    float textToHpfFreq (const juce::String& text);

    juce::String qToText (float value);
    float textToQ (const juce::String& text);
}
