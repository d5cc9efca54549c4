// The settings sheet's rows and the small controls only the sheet uses.

#include "ui/SettingsSheet.h"

#include "ui/ControlPainting.h"
#include "ui/Theme.h"

namespace cstl::ui
{
namespace
{
    constexpr int controlRightMargin = 8;
    constexpr int maxControlHeight = 28;
    constexpr float lockIconSize = 16.0f;
    constexpr int stepperButtonWidth = 28;
    constexpr int valueTextWidth = 54;
    constexpr int valueColumnWidth = 60;

    void drawControlText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                          juce::Justification justification, juce::Colour colour)
    {
        g.setColour (colour);
        g.setFont (makeFont (13.0f, true));
        g.drawText (text, area, justification, true);
    }
} // namespace

//==============================================================================
SettingsSheet::Row::Row (SettingsSheet& sheet, const juce::String& labelText, const juce::String& settingsKey)
    : owner (sheet), label (labelText), key (settingsKey)
{
}

juce::Rectangle<int> SettingsSheet::Row::getControlBounds() const
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto m = juce::jmin (w, controlWidth);
    const auto controlHeight = juce::jmin (h - 12, maxControlHeight);

    return { w - controlRightMargin - m + (m - controlWidth) / 2, (h - controlHeight) / 2, controlWidth, controlHeight };
}

void SettingsSheet::Row::mouseMove (const juce::MouseEvent& e)
{
    const auto over = e.x < lockZoneWidth;

    if (over != lockHover)
    {
        lockHover = over;
        repaint();
    }
}

void SettingsSheet::Row::mouseExit (const juce::MouseEvent&)
{
    lockHover = false;
    repaint();
}

void SettingsSheet::Row::mouseDown (const juce::MouseEvent& e)
{
    if (e.x >= lockZoneWidth || key.isEmpty())
        return;

    // No change message: other sheets show the new state when they next repaint.
    owner.settings.setValue ("lock." + key, ! owner.isLocked (key));
    repaint();
}

void SettingsSheet::Row::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto contentHeight = (float) (h - 1);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 11));
    g.fillRect (8, h - 1, w - 16, 1);

    const auto z = (float) juce::jmin (w, lockZoneWidth);

    if (key.isNotEmpty())
    {
        const auto iconArea = juce::Rectangle<float> (lockIconSize, lockIconSize)
                                  .withCentre (juce::Rectangle<float> (z, contentHeight).getCentre());

        if (owner.isLocked (key))
        {
            g.setGradientFill (juce::ColourGradient (colours::gradientStart, 0.0f, contentHeight,
                                                     colours::gradientEnd, z, 0.0f, false));
            drawIcon (g, icons::padlockClosed, iconArea, 1.5f);
        }
        else
        {
            g.setColour (lockHover ? colours::textMid : colours::textDim);
            drawIcon (g, icons::padlockOpen, iconArea, 1.5f);
        }
    }

    g.setColour (colours::text);
    g.setFont (makeFont (14.0f));
    g.drawText (label, juce::Rectangle<float> (z + 4.0f, 0.0f, juce::jmax (0.0f, (float) w - z - 4.0f), contentHeight),
                juce::Justification::centredLeft, true);
}

void SettingsSheet::Row::resized()
{
    if (control != nullptr)
        control->setBounds (getControlBounds());
}

//==============================================================================
SettingsSheet::TextChip::TextChip (const juce::String& text)
    : juce::Button (text)
{
}

void SettingsSheet::TextChip::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    fillSurface (g, getLocalBounds().toFloat(), 4.0f, shouldDrawButtonAsDown ? juce::Colour (0xff15161a) : controlSurface);
    drawControlText (g, getButtonText(), getLocalBounds(), juce::Justification::centred,
                     shouldDrawButtonAsHighlighted ? colours::text : colours::textMid);
}

//==============================================================================
SettingsSheet::Stepper::Stepper()
{
    addAndMakeVisible (smaller);
    addAndMakeVisible (larger);
}

void SettingsSheet::Stepper::paint (juce::Graphics& g)
{
    const juce::Rectangle<float> area (32.0f, 0.0f, (float) juce::jmax (0, getWidth() - 64), (float) juce::jmax (0, getHeight()));

    fillSurface (g, area, 4.0f, controlSurface);
    drawControlText (g, text != nullptr ? text() : juce::String(), area.toNearestInt(),
                     juce::Justification::centred, colours::text);
}

void SettingsSheet::Stepper::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto leftWidth = juce::jmin (w, stepperButtonWidth);
    const auto rightWidth = juce::jmin (w - leftWidth, stepperButtonWidth);

    smaller.setBounds (0, 0, leftWidth, h);
    larger.setBounds (w - rightWidth, 0, rightWidth, h);
}

//==============================================================================
SettingsSheet::SliderWithValue::SliderWithValue (double min, double max, std::function<double()> getter,
                                                 std::function<void (double)> setter,
                                                 std::function<juce::String (double)> formatter)
    : get (std::move (getter)), set (std::move (setter)), format (std::move (formatter))
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (min, max, 0.0);
    slider.setValue (get != nullptr ? get() : min, juce::dontSendNotification);

    slider.onValueChange = [this]
    {
        if (set != nullptr)
        {
            set (slider.getValue());
            repaint();
        }
        else
        {
            refresh(); // nothing to write to: the slider goes back to what it shows
        }
    };

    addAndMakeVisible (slider);
}

void SettingsSheet::SliderWithValue::refresh()
{
    slider.setValue (get != nullptr ? get() : slider.getMinimum(), juce::dontSendNotification);
    repaint();
}

void SettingsSheet::SliderWithValue::paint (juce::Graphics& g)
{
    const auto width = juce::jmin (getWidth(), valueTextWidth);
    const auto text = format != nullptr ? format (slider.getValue()) : juce::String();

    drawControlText (g, text, { getWidth() - width, 0, width, getHeight() }, juce::Justification::centredRight, colours::text);
}

void SettingsSheet::SliderWithValue::resized()
{
    slider.setBounds (0, 0, juce::jmax (0, getWidth() - valueColumnWidth), getHeight());
}
} // namespace cstl::ui
