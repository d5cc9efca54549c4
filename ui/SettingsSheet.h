#pragma once

#include "ui/AppSettings.h"
#include "ui/FineSlider.h"
#include "ui/IconButton.h"
#include "ui/Icons.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The overlay on which the user changes the per-user settings: it dims what lies under it
    and shows a card with one row per setting, and a second page ("About") with the product's
    name, version, credits, web link and small print. The owner adds the rows with callbacks
    that read and write each setting. A row with a key has a lock in its left margin, the
    per-user flag "lock." + key that says whether presets save and recall that setting.

    A row whose getter (or text or format function) is empty shows the type's default (off,
    the first option, the range's start, no text), and one whose setter (or step function) is
    empty does nothing when used. */
namespace cstl::ui
{
class SettingsSheet : public juce::Component
{
public:
    /** The About page's content. An empty linkUrl shows no link. */
    struct AboutInfo
    {
        juce::String name;
        juce::String version;
        juce::StringArray credits;
        juce::String linkText;
        juce::String linkUrl;
        juce::StringArray smallPrint;
    };

    class Row;
    class TextChip;
    class Stepper;
    class SliderWithValue;

    explicit SettingsSheet (cstl::AppSettings& settingsToUse);
    ~SettingsSheet() override;

    //==============================================================================
    /** Rows, in the order added. An empty key gives a row without a lock; an empty description
        a row without a tooltip. */
    void addToggle (const juce::String& label, const juce::String& key, std::function<bool()> get,
                    std::function<void (bool)> set, const juce::String& description);

    void addStepper (const juce::String& label, const juce::String& key, std::function<juce::String()> text,
                     std::function<void (int)> step, const juce::String& description);

    void addSegmented (const juce::String& label, const juce::String& key, juce::StringArray options,
                       std::function<int()> get, std::function<void (int)> set, const juce::String& description);

    void addSlider (const juce::String& label, const juce::String& key, double min, double max,
                    std::function<double()> get, std::function<void (double)> set,
                    std::function<juce::String (double)> format, const juce::String& description);

    /** Takes the About page's content and adds the row that opens the page. */
    void setAbout (AboutInfo info);

    //==============================================================================
    /** Switches between the About page (true) and the settings page (false). */
    void showAbout (bool show);

    /** Makes every control show its setting again, then repaints. */
    void refreshRows();

    /** Hides the sheet, then calls onClose. */
    void close();

    /** Whether presets save and recall the setting of this key ("lock." + key, default false). */
    bool isLocked (const juce::String& key) const;

    //==============================================================================
    static constexpr int maxCardWidth = 520;
    static constexpr int headerHeight = 52;
    static constexpr int rowHeight = 46;
    static constexpr int rowsTop = 56;
    static constexpr int rowInset = 14;
    static constexpr int lockZoneWidth = 32;

    /** The tooltip's last line on a row that has a lock. */
    static constexpr const char* lockSentence = "Lock icon: save and recall this setting with presets.";

    //==============================================================================
    std::function<void()> onClose;

    cstl::AppSettings& settings;
    juce::OwnedArray<Row> rows;
    juce::Rectangle<int> panel;

    IconButton closeButton { "Close", icons::cross };
    IconButton backButton { "Back to settings", icons::chevronLeft };
    juce::HyperlinkButton link;

    AboutInfo about;
    bool showingAbout = false;

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

private:
    Row& addRow (const juce::String& label, const juce::String& key, const juce::String& description);
    void placeControl (Row& row, std::unique_ptr<juce::Component> control, int width);
    void paintAbout (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsSheet)
};

//==============================================================================
/** One setting: the lock zone, the label and the control at the right end. */
class SettingsSheet::Row : public juce::Component,
                           public juce::SettableTooltipClient
{
public:
    Row (SettingsSheet& sheet, const juce::String& labelText, const juce::String& settingsKey);

    /** Where the control goes in a row of this size. */
    juce::Rectangle<int> getControlBounds() const;

    SettingsSheet& owner;
    juce::String label;
    juce::String key;
    std::unique_ptr<juce::Component> control;
    std::function<void()> refresh; // points at the control, so it is declared (and destroyed) after it
    int controlWidth = 0;
    bool lockHover = false;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Row)
};

/** A small text button (the About row's "About"). */
class SettingsSheet::TextChip : public juce::Button
{
public:
    explicit TextChip (const juce::String& text);

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextChip)
};

/** A value text between a minus and a plus button; the text is read each time it paints. */
class SettingsSheet::Stepper : public juce::Component
{
public:
    Stepper();

    std::function<juce::String()> text;
    std::function<void (int)> step; // -1 or +1

    IconButton smaller { "Smaller", icons::minus };
    IconButton larger { "Larger", icons::plus };

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Stepper)
};

/** A horizontal slider with its value text at the right. */
class SettingsSheet::SliderWithValue : public juce::Component
{
public:
    SliderWithValue (double min, double max, std::function<double()> getter,
                     std::function<void (double)> setter, std::function<juce::String (double)> formatter);

    /** Moves the slider to the getter's value without reporting a change, and repaints. */
    void refresh();

    FineSlider slider;
    std::function<double()> get;
    std::function<void (double)> set;
    std::function<juce::String (double)> format;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderWithValue)
};
} // namespace cstl::ui
