/*
 * Shows a short message and hides it again by timer. `show` stores the text, makes the component
 * visible and starts the countdown; `timerCallback` ends it. `paint` draws whatever text is
 * stored, and nothing when it is empty.
 */
#include "ui/Toast.h"

#include "ui/Theme.h"

namespace cstl::ui
{
namespace
{
    constexpr int showMilliseconds = 1400;
    constexpr float pillHeight = 28.0f;
} // namespace

Toast::Toast()
{
    setInterceptsMouseClicks (false, false);
    setAlwaysOnTop (true);
    setVisible (false);
}

void Toast::show (const juce::String& message)
{
    text = message;
    setVisible (true);
    repaint();
    startTimer (showMilliseconds);
}

void Toast::timerCallback()
{
    // A juce::Timer repeats until stopped, so without this it would keep firing after the message
    // is hidden.
    stopTimer();
    setVisible (false);
}

void Toast::paint (juce::Graphics& g)
{
    if (text.isEmpty())
        return;

    const auto font = makeFont (12.5f, true);
    // The 30 px are split evenly: a 100 px text gives a 130 px pill, at x = 85 in a 300 px wide
    // component.
    const auto pillWidth = getTextWidth (font, text) + 30.0f;
    const juce::Rectangle<float> pill (((float) getWidth() - pillWidth) / 2.0f, ((float) getHeight() - pillHeight) / 2.0f,
                                       pillWidth, pillHeight);

    g.setColour (juce::Colour (0xf01d1e23));
    g.fillRoundedRectangle (pill, 6.0f);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x17));
    // The half-pixel inset keeps the 1 px stroke inside the pill's edge.
    g.drawRoundedRectangle ({ pill.getX() + 0.5f, pill.getY() + 0.5f, juce::jmax (pillWidth - 1.0f, 0.0f), pillHeight - 1.0f },
                            6.0f, 1.0f);

    g.setColour (colours::text);
    g.setFont (font);
    g.drawText (text, pill.toNearestInt(), juce::Justification::centred, true);
}
} // namespace cstl::ui
