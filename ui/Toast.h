#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A short message in a pill over the editor ("This preset couldn't be read"). It stays for
    1400 ms after the last `show`, lets every click through to what lies below, and stays on
    top of its siblings. Its owner sets its bounds; the pill is centred in them. */
namespace cstl::ui
{
class Toast : public juce::Component,
              private juce::Timer
{
public:
    Toast();

    /** Shows the message, restarting the 1400 ms it stays. */
    void show (const juce::String& message);

    juce::String text;

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Toast)
};
} // namespace cstl::ui
