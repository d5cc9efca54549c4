#include "ParameterText.h"

#include <cmath>
#include <limits>

namespace ParameterText
{
namespace
{
    // Half-way values go to the even neighbour, like the framework's float to int conversion.
    int nearest (float value)
    {
        return juce::roundToInt (value);
    }

    // True when the number the framework reads from the text is made of digits.
    bool startsWithDigits (const juce::String& text)
    {
        auto t = text.trimStart();

        if (t.startsWithChar ('-') || t.startsWithChar ('+'))
            t = t.substring (1);

        return juce::CharacterFunctions::isDigit (t[0])
            || (t[0] == '.' && juce::CharacterFunctions::isDigit (t[1]));
    }

    double readKeeping (const juce::String& text, const char* allowed)
    {
        return readNumber (text.retainCharacters (allowed));
    }

    // A finite double beyond float's range ("1e300", forty digits) has no float to narrow
    // to; the nearest finite one stands in, and the parameter's range takes it from there.
    float narrow (double value)
    {
        constexpr auto largest = (double) std::numeric_limits<float>::max();
        return (float) juce::jlimit (-largest, largest, value);
    }
}

double readNumber (const juce::String& text)
{
    const auto value = text.getDoubleValue();

    if (std::isfinite (value))
        return value;

    // Digits too many for a double mean as far as the scale goes on their side; the
    // words "inf" and "nan" are no number at all.
    if (std::isinf (value) && startsWithDigits (text))
        return value > 0.0 ? std::numeric_limits<double>::max() : std::numeric_limits<double>::lowest();

    return 0.0;
}

juce::String panToText (float value)
{
    const auto v = nearest ((value - 0.5f) * 200.0f);

    if (v == 0)
        return "C";

    return v < 0 ? "L" + juce::String (-v) : "R" + juce::String (v);
}

float textToPan (const juce::String& text)
{
    const auto t = text.trim().toUpperCase();

    if (t.isEmpty() || t == "C" || t == "CENTER" || t == "CENTRE")
        return 0.5f;

    const auto amount = juce::jlimit (0.0, 100.0, readKeeping (t, "0123456789."));

    if (t.startsWithChar ('L'))
        return narrow (0.5 - amount / 200.0);

    if (t.startsWithChar ('R'))
        return narrow (0.5 + amount / 200.0);

    return narrow (readNumber (t) / 200.0 + 0.5);
}

juce::String spreadToText (float value)
{
    return juce::String (nearest (value)) + "%";
}

float textToSpread (const juce::String& text)
{
    return narrow (readKeeping (text, "0123456789.-"));
}

juce::String levelToText (float value)
{
    // Never show "-0.0 dB".
    const auto shown = std::abs (value) < 0.05f ? 0.0f : value;
    return juce::String (shown, 1) + " dB";
}

float textToLevel (const juce::String& text)
{
    return narrow (readKeeping (text, "0123456789.-"));
}

juce::String hpfFreqToText (float value)
{
    if (value <= 20.5f)
        return "Off";

    return juce::String (nearest (value)) + " Hz";
}

float textToHpfFreq (const juce::String& text)
{
    if (text.trim().equalsIgnoreCase ("off"))
        return 20.0f;

    return narrow (readKeeping (text, "0123456789."));
}

juce::String qToText (float value)
{
    return juce::String (value, 2);
}

float textToQ (const juce::String& text)
{
    return narrow (readNumber (text));
}
}
