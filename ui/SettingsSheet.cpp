/*
 * Lays out and paints a card over a dimmed backdrop, and ties the controls in its rows to settings
 * held by the owner. The add methods share one path: addRow creates a Row, the control is built
 * and wired to the callbacks, and placeControl hands it to the row and lays the sheet out again.
 * Values are read back through the getters when a row refreshes or paints, so the sheet keeps no
 * master copy of them. The flag showingAbout picks the page, and resized turns it into the card
 * rectangle in panel, which painting and the backdrop test then use.
 */
#include "ui/SettingsSheet.h"

#include "ui/LedButton.h"
#include "ui/Segmented.h"
#include "ui/Theme.h"

namespace cstl::ui
{
namespace
{
    constexpr int buttonSize = 28;
    // The fixed part of the About card: 64 above the text, 34 for the name, 22 for the version, a
    // 14 gap, the 40 link band, a 1 pixel rule and a 10 gap make 185, which leaves 26 below the
    // text. These numbers are repeated in paintAbout, so change both together.
    constexpr int aboutBaseHeight = 211;
    // The rows start at rowsTop (56), so 78 leaves 22 pixels below the last row.
    constexpr int settingsBaseHeight = 78;
    constexpr int creditLineHeight = 24;
    constexpr int smallPrintLineHeight = 19;
    // The credits start at 64 + 34 + 22 + 14 = 134 below the card's top. Adding 6 centres the 28
    // pixel link in the 40 pixel band that paintAbout leaves after them.
    constexpr int linkTop = 140;

    const juce::Colour cardFill { 0xff1b1d22 };

    // Empty callbacks read as the type's default and writes to them go nowhere, so an owner
    // that leaves one out gets an inert row rather than a crash.
    template <typename Result>
    Result callOr (const std::function<Result()>& get, Result fallback)
    {
        return get != nullptr ? get() : fallback;
    }

    template <typename Value>
    void callIfSet (const std::function<void (Value)>& set, Value value)
    {
        if (set != nullptr)
            set (value);
    }
} // namespace

SettingsSheet::SettingsSheet (cstl::AppSettings& settingsToUse)
    : settings (settingsToUse)
{
    // Without this the sheet could not take the focus, and Escape would not reach keyPressed.
    setWantsKeyboardFocus (true);

    addAndMakeVisible (closeButton);
    addChildComponent (backButton);
    addChildComponent (link);

    closeButton.onClick = [this] { close(); };
    backButton.onClick = [this] { showAbout (false); };

    link.setFont (makeFont (14.0f, true), false, juce::Justification::centredLeft);
    link.setColour (juce::HyperlinkButton::textColourId, colours::text);

    // The button opens the address itself: HyperlinkButton::setURL copy-assigns a juce::URL,
    // which in JUCE 7 copies its empty post data with memcpy from a null block.
    link.onClick = [this]
    {
        if (about.linkUrl.isNotEmpty())
            juce::URL (about.linkUrl).launchInDefaultBrowser();
    };
}

// Defined here, where Row is a complete type, because destroying rows deletes the Row objects.
SettingsSheet::~SettingsSheet() = default;

//==============================================================================
SettingsSheet::Row& SettingsSheet::addRow (const juce::String& label, const juce::String& key, const juce::String& description)
{
    // The array owns the row, while the component tree just refers to it. It stores pointers, so
    // the returned reference stays valid as more rows are added.
    auto* row = rows.add (std::make_unique<Row> (*this, label, key));
    addAndMakeVisible (row);

    // A row with a key but no description gets no tooltip at all, so the lock sentence is absent
    // there too.
    if (description.isNotEmpty())
        row->setTooltip (key.isNotEmpty() ? description + "\n" + lockSentence : description);

    return *row;
}

void SettingsSheet::placeControl (Row& row, std::unique_ptr<juce::Component> control, int width)
{
    // The row owns the control from here on. Callers take their raw pointer before moving the
    // control in, and it stays valid for as long as the row keeps the control.
    row.addAndMakeVisible (control.get());
    row.control = std::move (control);
    row.controlWidth = width;

    // Rows added to a sheet that is already laid out take their place at once.
    resized();
    // JUCE calls a component's resized from setBounds only when its size changes, so the direct
    // call makes sure the row lays out its new control.
    row.resized();
}

void SettingsSheet::addToggle (const juce::String& label, const juce::String& key, std::function<bool()> get,
                               std::function<void (bool)> set, const juce::String& description)
{
    auto& row = addRow (label, key, description);
    auto button = std::make_unique<LedButton> ("Off");
    auto* led = button.get();

    row.refresh = [led, get]
    {
        const auto on = callOr (get, false);
        // A notifying change would trigger onClick, which writes the setting.
        led->setToggleState (on, juce::dontSendNotification);
        led->setButtonText (on ? "On" : "Off");
    };

    // Copies row.refresh, so that must be assigned first. A click writes the opposite of what the
    // getter says and then reads it again: with a getter at false the setter receives true, and
    // the button shows "On" only if the setting really changed.
    led->onClick = [get, set, refresh = row.refresh]
    {
        callIfSet (set, ! callOr (get, false));
        refresh();
    };

    placeControl (row, std::move (button), 74);
    row.refresh();
}

void SettingsSheet::addStepper (const juce::String& label, const juce::String& key, std::function<juce::String()> text,
                                std::function<void (int)> step, const juce::String& description)
{
    auto& row = addRow (label, key, description);
    auto stepper = std::make_unique<Stepper>();
    auto* s = stepper.get();

    s->text = std::move (text);
    s->step = std::move (step);
    // Repainting reads the text again, so a step the owner refuses or limits still shows the
    // actual value.
    s->smaller.onClick = [s] { callIfSet (s->step, -1); s->repaint(); };
    s->larger.onClick = [s] { callIfSet (s->step, 1); s->repaint(); };

    row.refresh = [s] { s->repaint(); };
    placeControl (row, std::move (stepper), 132);
}

void SettingsSheet::addSegmented (const juce::String& label, const juce::String& key, juce::StringArray options,
                                  std::function<int()> get, std::function<void (int)> set, const juce::String& description)
{
    auto& row = addRow (label, key, description);
    auto segmented = std::make_unique<Segmented> (std::move (options));
    auto* seg = segmented.get();

    row.refresh = [seg, get]
    {
        const auto index = callOr (get, 0);

        // Skips the repaint when the selection already agrees with the setting.
        if (seg->selected != index)
        {
            seg->selected = index;
            seg->repaint();
        }
    };

    // With a setter the pressed segment stays selected without being read back; a setter that
    // turns a choice down needs a later refreshRows to show it.
    seg->onChange = [set, refresh = row.refresh] (int index)
    {
        if (set != nullptr)
            set (index);
        else
            refresh(); // the segment the press selected goes back to what the setting says
    };

    placeControl (row, std::move (segmented), 220);
    row.refresh();
}

void SettingsSheet::addSlider (const juce::String& label, const juce::String& key, double min, double max,
                               std::function<double()> get, std::function<void (double)> set,
                               std::function<juce::String (double)> format, const juce::String& description)
{
    auto& row = addRow (label, key, description);
    auto slider = std::make_unique<SliderWithValue> (min, max, std::move (get), std::move (set), std::move (format));
    auto* s = slider.get();

    row.refresh = [s] { s->refresh(); };
    placeControl (row, std::move (slider), 220);
}

void SettingsSheet::setAbout (AboutInfo info)
{
    // Stored before the row is placed, because the layout that placeControl triggers uses the
    // number of credits. The row's label is fixed here, and each call appends another row.
    about = std::move (info);

    auto& row = addRow (about.name + " " + about.version, {}, "Credits, website and trademarks");
    auto chip = std::make_unique<TextChip> ("About");
    chip->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    chip->onClick = [this] { showAbout (true); };

    placeControl (row, std::move (chip), 84);

    link.setButtonText (about.linkText);
    link.setTooltip (about.linkUrl);
}

//==============================================================================
void SettingsSheet::showAbout (bool show)
{
    // Set before resized, which chooses the card height from it.
    showingAbout = show;

    for (auto* row : rows)
        row->setVisible (! show);

    backButton.setVisible (show);
    link.setVisible (show && about.linkUrl.isNotEmpty());

    resized();
    repaint();

    // Going back hides the back button, which may hold the focus, so the sheet takes it and the
    // next Escape still arrives.
    if (! show)
        grabKeyboardFocus();
}

void SettingsSheet::refreshRows()
{
    // The row added by setAbout has no refresh function, hence the test.
    for (auto* row : rows)
        if (row->refresh != nullptr)
            row->refresh();

    repaint();
}

void SettingsSheet::close()
{
    setVisible (false);

    if (onClose != nullptr)
        onClose();
}

bool SettingsSheet::isLocked (const juce::String& key) const
{
    return settings.props.getBoolValue ("lock." + key, false);
}

//==============================================================================
void SettingsSheet::mouseDown (const juce::MouseEvent& e)
{
    // The card swallows presses; the dimmed backdrop around it closes the sheet.
    if (! panel.contains (e.getPosition()))
        close();
}

bool SettingsSheet::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // Only plain Escape is handled; returning false lets other keys travel on to the parent. On
    // the About page the first press goes back and a second one closes the sheet.
    if (key.getKeyCode() != juce::KeyPress::escapeKey || mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    if (showingAbout)
        showAbout (false);
    else
        close();

    return true;
}

void SettingsSheet::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    const auto desired = showingAbout ? aboutBaseHeight + creditLineHeight * about.credits.size()
                                            + smallPrintLineHeight * about.smallPrint.size()
                                      : settingsBaseHeight + rowHeight * rows.size();
    // Leaves at least 20 pixels at each side and 15 above and below. A sheet 800 wide gets a 520
    // card at x = 140, and one 400 wide gets a 360 card at x = 20.
    const auto pw = juce::jmin (w - 40, maxCardWidth);
    const auto ph = juce::jmin (h - 30, desired);
    panel = { (w - pw) / 2, (h - ph) / 2, pw, ph };

    // An offset of 12 centres the 28 pixel buttons in the 52 pixel header.
    closeButton.setBounds (panel.getX() + pw - 40, panel.getY() + 12, buttonSize, buttonSize);
    backButton.setBounds (panel.getX() + 14, panel.getY() + 12, buttonSize, buttonSize);
    link.setBounds (panel.getX() + 36, panel.getY() + linkTop + creditLineHeight * about.credits.size(),
                    juce::jmin (pw - 72, 260), buttonSize);

    // Rows are laid out while hidden too, so the settings page is ready when it comes back.
    auto y = panel.getY() + rowsTop;
    auto remaining = juce::jmax (0, ph - rowsTop);

    // When the card is too short, the last rows shrink instead of running over its edge. Five rows
    // want 308; in a sheet 300 high the card gets 270, which leaves 214 for rows: four of 46, then
    // one of 30. Rows after that would get height 0.
    for (auto* row : rows)
    {
        const auto rh = juce::jmin (rowHeight, remaining);
        row->setBounds (panel.getX() + rowInset, y, juce::jmax (0, pw - 2 * rowInset), rh);
        y += rh;
        remaining -= rh;
    }
}

void SettingsSheet::paint (juce::Graphics& g)
{
    const auto p = panel;

    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 115));
    drawCard (g, p.toFloat(), 9.0f, cardFill);

    g.setColour (colours::text);
    g.setFont (makeFont (16.0f, true));

    const auto titleWidth = juce::jmax (0, p.getWidth() - 44);

    if (showingAbout)
    {
        g.drawText ("About", juce::Rectangle<int> (p.getX() + 52, p.getY(), juce::jmax (0, titleWidth - 30), headerHeight),
                    juce::Justification::centredLeft, true);
        paintAbout (g);
        return;
    }

    g.drawText ("Settings", juce::Rectangle<int> (p.getX() + 22, p.getY(), titleWidth, headerHeight),
                juce::Justification::centredLeft, true);

    // Ends 62 pixels before the card's right edge, 22 short of the close button, whose left edge
    // is 40 from it.
    drawLabelText (g, "Lock = saved with presets",
                   juce::Rectangle<int> (p.getX() + 22, p.getY(), juce::jmax (0, titleWidth - 40), headerHeight).toFloat(),
                   juce::Justification::centredRight, 9.5f, colours::textDim, true);
}

void SettingsSheet::paintAbout (juce::Graphics& g)
{
    const auto p = panel;
    juce::Rectangle<int> content (p.getX() + 36, p.getY() + 64, juce::jmax (0, p.getWidth() - 72), juce::jmax (0, p.getHeight() - 64));

    // Each call cuts its strip off the top of content, so the order of the calls is the layout.
    // When the card is too short, the later strips come out lower or empty.
    const auto line = [&g, &content] (const juce::String& text, int height, juce::Colour colour, const juce::Font& font)
    {
        g.setColour (colour);
        g.setFont (font);
        g.drawText (text, content.removeFromTop (height), juce::Justification::centredLeft, true);
    };

    line (about.name, 34, colours::text, makeDisplayFont (26.0f));
    line ("Version " + about.version, 22, colours::textMid, makeFont (13.0f));
    content.removeFromTop (14);

    for (const auto& credit : about.credits)
        line (credit, creditLineHeight, colours::text, makeFont (14.0f));

    content.removeFromTop (40); // the link sits in this band

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 15));
    g.fillRect (content.removeFromTop (1));
    content.removeFromTop (10);

    for (const auto& text : about.smallPrint)
        line (text, smallPrintLineHeight, colours::textDim, makeFont (12.0f));
}
} // namespace cstl::ui
