// The eight parameters: identity, ranges, defaults and the texts both ways.

#include <gtest/gtest.h>

#include "engine/ParameterText.h"
#include "engine/VeltraneProcessor.h"

namespace
{
// The expected identity and range of one parameter. Values are in plain units, not the normalised
// 0 to 1 that hosts use.
struct ParameterRow
{
    const char* id;
    int versionHint;
    const char* name;
    float start, end, step, skew, defaultValue;
    const char* label;
};

// Rows stand in host order and are matched by index. A skew sets which value sits at the middle of
// the travel, where the range proportion raised to the skew is 0.5. For the level, -6 dB lies at
// 54/72 = 0.75 of the range, and 0.75 to the power 2.4094 is 0.5. The same sum puts the middle at
// 150 Hz for the filter and at 0.707 for its Q.
const ParameterRow parameterTable[] = {
    { "Bypass", 1, "Bypass", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "" },
    { "x_pos", 1, "Pan", 0.0f, 1.0f, 0.005f, 1.0f, 0.5f, "" },
    { "spread", 2, "Spread", 0.0f, 200.0f, 0.5f, 1.0f, 100.0f, "%" },
    { "trackGain", 2, "Level", -60.0f, 12.0f, 0.1f, 2.4094f, 0.0f, "dB" },
    { "sidesHpfFreq", 2, "Sides HPF", 20.0f, 1000.0f, 1.0f, 0.3431f, 20.0f, "Hz" },
    { "sidesHpfSlope", 2, "Sides HPF Slope", 0.0f, 5.0f, 1.0f, 1.0f, 1.0f, "" },
    { "sidesHpfQ", 2, "Sides HPF Q", 0.1f, 2.0f, 0.01f, 0.6074f, 0.707f, "" },
    { "gainMatch", 2, "Gain Match", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, "" },
};
} // namespace

TEST (ParameterLayout, HasTheEightParametersInHostOrder)
{
    VeltraneProcessor processor;
    const auto& params = processor.getParameters();
    // Stops the test on a wrong count, because the loop and the fixed indices after it rely on
    // eight entries.
    ASSERT_EQ (params.size(), 8);

    for (int i = 0; i < 8; ++i)
    {
        const auto& row = parameterTable[i];
        SCOPED_TRACE (row.id);
        // The processor hands out base-class pointers; the range and the parameter ID need the
        // ranged type. A failed cast ends the test before the pointer is used.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);

        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getVersionHint(), row.versionHint);
        EXPECT_EQ (p->getName (64), row.name);
        EXPECT_EQ (p->getLabel(), row.label);
        EXPECT_TRUE (p->isAutomatable());

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.interval, row.step);
        // The table keeps four decimals of the skew, so it is compared with a matching tolerance
        // and not exactly.
        EXPECT_NEAR (range.skew, row.skew, 1.0e-4f);
        // The framework snaps the default to the step (0.707 becomes 0.71).
        EXPECT_NEAR (range.convertFrom0to1 (p->getDefaultValue()), range.snapToLegalValue (row.defaultValue), 1.0e-5f);
    }

    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (params[0]), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (params[5]), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (params[7]), nullptr);
    // A choice parameter stores the index into this list, so the order is part of the saved value:
    // 1, the default, means 12 dB/oct. Reordering the texts would change the slope of existing
    // states.
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (params[5])->choices,
               juce::StringArray ({ "6 dB/oct", "12 dB/oct", "18 dB/oct", "24 dB/oct", "36 dB/oct", "48 dB/oct" }));
    // The host's own bypass control has to be this same parameter object, not a second one.
    EXPECT_EQ (processor.getBypassParameter(), params[0]);
}

// Pan is shown as its distance from the centre times 200: 0.745 gives 0.245 * 200 = 49, so "R49".
// In the spread cases a half goes to the even number, 100.5 to 100 and 101.5 to 102. A level of
// -0.04 rounds to zero and must lose its minus sign. The filter still reads "Off" at 20.5 and
// shows a frequency from 21.
TEST (ParameterText, ValuesShowAsTheirTexts)
{
    using namespace ParameterText;
    const struct
    {
        juce::String (*toText) (float);
        float value;
        const char* text;
    } cases[] = {
        { panToText, 0.5f, "C" },
        { panToText, 0.0f, "L100" },
        { panToText, 1.0f, "R100" },
        { panToText, 0.25f, "L50" },
        { panToText, 0.745f, "R49" },
        { spreadToText, 100.0f, "100%" },
        { spreadToText, 100.5f, "100%" },
        { spreadToText, 101.5f, "102%" },
        { levelToText, -6.0f, "-6.0 dB" },
        { levelToText, 0.0f, "0.0 dB" },
        { levelToText, -0.04f, "0.0 dB" },
        { levelToText, 12.0f, "12.0 dB" },
        { hpfFreqToText, 20.0f, "Off" },
        { hpfFreqToText, 20.5f, "Off" },
        { hpfFreqToText, 21.0f, "21 Hz" },
        { hpfFreqToText, 1000.0f, "1000 Hz" },
        { qToText, 0.707f, "0.71" },
        { qToText, 2.0f, "2.00" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.toText (c.value), c.text) << c.value;
}

// Pan text is the display sum in reverse: "L30" gives 0.5 - 30/200 = 0.35, and a bare number takes
// its side from its sign. Pan text without a usable number means the centre; the other readers
// give 0.
TEST (ParameterText, TextsReadAsFiniteValues)
{
    using namespace ParameterText;
    const struct
    {
        float (*fromText) (const juce::String&);
        const char* text;
        // The reader's plain result, before the parameter applies its range. That is why a level
        // of 1999 or a filter frequency of 0 is expected here although neither is a legal setting.
        float value;
    } cases[] = {
        { textToPan, "c", 0.5f },
        { textToPan, "  centre  ", 0.5f },
        { textToPan, "Center", 0.5f },
        { textToPan, "", 0.5f },
        { textToPan, "L30", 0.35f },
        { textToPan, "l 30", 0.35f },
        { textToPan, "R150", 1.0f },
        { textToPan, "L", 0.5f },
        { textToPan, "-50", 0.25f },
        { textToPan, "30", 0.65f },
        { textToPan, "xyz", 0.5f },
        { textToPan, "nan", 0.5f },
        { textToPan, "inf", 0.5f },
        { textToPan, "-inf", 0.5f },
        { textToSpread, "150 %", 150.0f },
        { textToSpread, "garbage", 0.0f },
        { textToSpread, "nan", 0.0f },
        { textToLevel, "-12.5dB", -12.5f },
        { textToLevel, "inf", 0.0f },
        { textToLevel, "1e999", 1999.0f }, // only digits survive: "1999"
        { textToHpfFreq, "OFF", 20.0f },
        { textToHpfFreq, "  off ", 20.0f },
        { textToHpfFreq, "-300", 300.0f },
        { textToHpfFreq, "250 Hz", 250.0f },
        { textToHpfFreq, "nan", 0.0f },
        { textToQ, "1.5", 1.5f },
        { textToQ, "nan", 0.0f },
        { textToQ, "inf", 0.0f },
        { textToQ, "junk", 0.0f },
    };

    for (const auto& c : cases)
    {
        const auto value = c.fromText (c.text);
        EXPECT_TRUE (std::isfinite (value)) << c.text;
        EXPECT_NEAR (value, c.value, 1.0e-5f) << c.text;
    }
}

// These numbers fit a double but not a float, whose largest value is about 3.4e38. Converting such
// a double to float directly is undefined in C++, so the readers have to limit it first, keeping
// the sign.
TEST (ParameterText, NumbersBeyondFloatRangeStayFinite)
{
    using namespace ParameterText;
    const auto largest = std::numeric_limits<float>::max();
    // Forty digits, about 1.2e39, pass the float limit without an exponent. The level reader needs
    // that, since it drops the letter e and would read "1e300" as 1300.
    const juce::String fortyDigits ("1234567890123456789012345678901234567890");
    const struct
    {
        float (*fromText) (const juce::String&);
        juce::String text;
        float value;
    } cases[] = {
        { textToPan, "1e300", largest },
        { textToPan, "-1e300", -largest },
        { textToSpread, fortyDigits, largest },
        { textToLevel, "-" + fortyDigits, -largest },
        { textToHpfFreq, fortyDigits + " Hz", largest },
        { textToQ, "1e39", largest },
        { textToQ, "-1e300", -largest },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.fromText (c.text), c.value) << c.text;

    // The parameter then takes the nearest end of its range.
    VeltraneProcessor processor;
    auto* q = processor.apvts.getParameter ("sidesHpfQ");
    // getValueForText returns the normalised value, so 1 is a Q of 2.0 and 0 is a Q of 0.1.
    EXPECT_EQ (q->getValueForText ("1e300"), 1.0f);
    EXPECT_EQ (q->getValueForText ("-1e300"), 0.0f);
}

// One step further than the float test: here the text overflows even a double, which ends near
// 1.8e308. A number that is too large must stay apart from text that is no number, because the
// first means an end of the range and the second reads as 0.
TEST (ParameterText, NumbersBeyondDoubleRangeMeanTheEndOfTheRangeOnTheirSide)
{
    // Four hundred nines are about 1e400, again without an exponent, for the readers that keep
    // only digits.
    const auto nines = juce::String::repeatedString ("9", 400);
    const auto largest = std::numeric_limits<double>::max();

    // "1e400" and "inf" would both become infinity in a plain conversion. Written digits give the
    // largest double on their side, while the word gives 0.
    const struct { const char* text; double value; } readings[] = {
        { "1e400", largest }, { "-1e400", -largest }, { "  +1e400", largest }, { ".5e400", largest },
        { "inf", 0.0 }, { "-inf", 0.0 }, { "nan", 0.0 }, { "abc", 0.0 },
    };

    for (const auto& r : readings)
        EXPECT_EQ (ParameterText::readNumber (r.text), r.value) << r.text;

    EXPECT_EQ (ParameterText::readNumber (nines), largest);
    // A large number that fits stays itself (the C runtimes round its last bit differently).
    EXPECT_NEAR (ParameterText::readNumber ("1e300") / 1.0e300, 1.0, 1.0e-12);
    EXPECT_EQ (ParameterText::readNumber ("-" + nines), -largest);

    // Through the parameters, as a value box or a host hands text over: 1 is the top of
    // the range, 0 the bottom.
    VeltraneProcessor processor;
    // The result for text that is no number depends on the parameter: 0 lies below the Q range and
    // ends at its bottom, while pan goes to 0.5.
    const struct { const char* id; juce::String text; float normalised; } cases[] = {
        { "spread", nines, 1.0f },
        { "spread", "-" + nines, 0.0f },
        { "trackGain", nines, 1.0f },
        { "trackGain", "-" + nines + " dB", 0.0f },
        { "sidesHpfFreq", nines, 1.0f },
        { "sidesHpfFreq", "-" + nines, 1.0f }, // its text drops the minus sign
        { "sidesHpfQ", "1e400", 1.0f },
        { "sidesHpfQ", "-1e400", 0.0f },
        { "sidesHpfQ", "inf", 0.0f },          // no number: read as 0, the bottom
        { "x_pos", "1e400", 1.0f },
        { "x_pos", "-1e400", 0.0f },
        { "x_pos", "L" + nines, 0.0f },
        { "x_pos", "R" + nines, 1.0f },
        { "x_pos", "inf", 0.5f },              // no number: centre
    };

    // The comparison is exact because each expected value is an end of the range or the pan
    // centre. The message shows just 12 characters of texts that can run past 400.
    for (const auto& c : cases)
        EXPECT_EQ (processor.apvts.getParameter (c.id)->getValueForText (c.text), c.normalised)
            << c.id << " " << c.text.substring (0, 12);
}

// Follows the text functions through the parameter objects, which shows that the layout has them
// attached. "L30" becomes 0.35, a multiple of the 0.005 step, so it comes back unchanged. "nan"
// reads as 0, is raised to the lowest Q of 0.1 and shows as "0.10".
TEST (ParameterText, HostTextReachesTheParameterThroughTheLayout)
{
    VeltraneProcessor processor;
    auto* pan = processor.apvts.getParameter ("x_pos");
    auto* q = processor.apvts.getParameter ("sidesHpfQ");

    EXPECT_EQ (pan->getText (pan->getValueForText ("L30"), 64), "L30");
    EXPECT_EQ (q->getText (q->getValueForText ("nan"), 64), "0.10");
    EXPECT_EQ (processor.apvts.getParameter ("spread")->getCurrentValueAsText(), "100%");
}
