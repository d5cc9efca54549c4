/*
 * Shows a drop-down list of preset files with a fixed block of action rows under it, and also
 * opens the file dialogs for presets. open fills the state and places the browser under its
 * anchor; paint and rowAt then derive their geometry from the same height and scroll offset, so a
 * click lands on the row that is seen. Choosing a row, Escape, a press outside or a loss of focus
 * to elsewhere leads to close. The file dialogs can be replaced by an installed answer, which lets
 * code run without a real dialog.
 */
#include "ui/PresetBrowser.h"

#include "ui/ControlPainting.h"
#include "ui/Theme.h"

#include <cmath>

namespace cstl::ui
{
namespace
{
    // open places the top this far below the anchor, but works out the room from the anchor's
    // bottom less 10. At full height, 10 - 4 = 6 pixels therefore remain free below the browser.
    constexpr int gapBelowAnchor = 4;
    constexpr int roomKeptBelow = 10;
    constexpr int chromeHeight = 46; // header band, separator gap and bottom margin

    const juce::Colour rowWash { 0x0fffffff };

    void drawRowText (juce::Graphics& g, const juce::String& text, int top, int width, juce::Colour colour, bool semibold)
    {
        g.setColour (colour);
        g.setFont (makeFont (13.5f, semibold));
        g.drawText (text, juce::Rectangle<int> (32, top, juce::jmax (width - 38, 0), PresetBrowser::rowHeight),
                    juce::Justification::centredLeft, true);
    }

    void washRow (juce::Graphics& g, int top, int width)
    {
        g.setColour (rowWash);
        g.fillRoundedRectangle (juce::Rectangle<int> (6, top, width - 12, PresetBrowser::rowHeight).toFloat(), 4.0f);
    }
} // namespace

PresetBrowser::PresetBrowser()
{
    // Holding the focus while open is what lets Escape and a focus change reach it.
    setWantsKeyboardFocus (true);
}

PresetBrowser::~PresetBrowser() = default;

//==============================================================================
void PresetBrowser::open (juce::Component& parent, juce::Rectangle<int> anchorArea, const juce::Array<juce::File>& presetFiles,
                          const juce::String& current, juce::Array<Item>&& actionItems)
{
    files = presetFiles;
    currentName = current;
    items = std::move (actionItems);
    hoverRow = -1;
    scrollOffset = 0;

    // An empty list still counts as one row, which holds the message that nothing is saved. If
    // there is too little room, the height is cut and only the file list shrinks, down to one row;
    // the action rows keep their height.
    const auto wanted = (juce::jmax (files.size(), 1) + items.size()) * rowHeight + chromeHeight;
    const auto room = parent.getHeight() - anchorArea.getBottom() - roomKeptBelow;
    setBounds (anchorArea.getX(), anchorArea.getBottom() + gapBelowAnchor, anchorArea.getWidth(),
               juce::jmax (juce::jmin (wanted, room), 0));

    setVisible (true);
    parent.addAndMakeVisible (this);
    // Kept in the parent's coordinates, as mouseDown compares it with a press converted to them.
    // The list height below is read only after setBounds, because it is derived from the current
    // height.
    anchor = anchorArea;

    // Centre the current preset's row in the list; the last file of that name wins.
    const auto listHeight = getListHeight();

    for (int i = 0; i < files.size(); ++i)
        if (isNamed (files.getReference (i), currentName))
            scrollOffset = juce::jlimit (0, getMaxScrollOffset(), i * rowHeight + rowHeight / 2 - listHeight / 2);

    // Focus can be taken only once the browser is visible inside its parent, so this follows
    // addAndMakeVisible.
    toFront (true);
    grabKeyboardFocus();
    pressWatcher.setWatching (true);
}

void PresetBrowser::close()
{
    // Calling this on a closed browser does no harm, since a missing parent is skipped. A focus
    // check still waiting finds the browser hidden and does nothing.
    pressWatcher.setWatching (false);
    setVisible (false);

    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
}

//==============================================================================
int PresetBrowser::getListHeight() const
{
    return juce::jmax (getHeight() - items.size() * rowHeight - chromeHeight, rowHeight);
}

int PresetBrowser::getMaxScrollOffset() const
{
    return juce::jmax (files.size() * rowHeight - getListHeight(), 0);
}

// Files and action rows share one numbering: with 3 files, rows 0 to 2 are files and row 3 is the
// first action. The header, the gaps and the space under a short list give -1, as does the message
// row of an empty list. hoverRow and mouseUp rely on this numbering.
int PresetBrowser::rowAt (int y) const
{
    const auto listHeight = getListHeight();
    const auto itemsTop = getItemsTop();

    if (y >= headerHeight && y < headerHeight + listHeight)
    {
        // The exact reverse of the row position in paint, where the offset is subtracted.
        const auto r = (scrollOffset + y - headerHeight) / rowHeight;
        return r < files.size() ? r : -1;
    }

    if (y >= itemsTop && y < itemsTop + items.size() * rowHeight)
        return files.size() + (y - itemsTop) / rowHeight;

    return -1;
}

juce::Rectangle<float> PresetBrowser::getThumbBounds() const
{
    const auto listHeight = (float) getListHeight();
    const auto overflow = (float) (files.size() * rowHeight) - listHeight;

    if (! (overflow > 0.0f))
        return {};

    // The thumb's share of its track equals the visible share of the list, but is at least 18
    // pixels. With a list height of 208 and an overflow of 208 it is 208 * 200 / 416 = 100 high.
    // At the largest offset its top is 100 + 34 = 134, so it ends at 234, the end of the track.
    const auto thumbHeight = juce::jmax (listHeight * (listHeight - 8.0f) / (listHeight + overflow), 18.0f);
    const auto thumbTop = (float) scrollOffset * (listHeight - 8.0f - thumbHeight) / overflow + 34.0f;
    return { (float) getWidth() - 6.0f, thumbTop, 2.5f, thumbHeight };
}

bool PresetBrowser::isNamed (const juce::File& file, const juce::String& name)
{
    // The comparison is exact, including upper and lower case, and drops only the last extension.
    return file.getFileNameWithoutExtension() == name;
}

//==============================================================================
void PresetBrowser::mouseMove (const juce::MouseEvent& e)
{
    // Positions are relative to the event's own component, so an event from another one would give
    // a wrong row.
    if (e.eventComponent != this)
        return;

    const auto row = rowAt (e.getPosition().y);

    if (row != hoverRow)
    {
        hoverRow = row;
        repaint();
    }
}

void PresetBrowser::mouseExit (const juce::MouseEvent& e)
{
    if (e.eventComponent != this)
        return;

    hoverRow = -1;
    repaint();
}

void PresetBrowser::mouseDown (const juce::MouseEvent& e)
{
    // Presses on the browser itself are clicks on its rows (mouseUp); this sees the presses
    // on everything else, through the press watcher, while the browser is open.
    auto* parent = getParentComponent();

    if (e.eventComponent == this || e.eventComponent == nullptr || parent == nullptr || ! isVisible())
        return;

    const auto position = parent->getLocalPoint (e.eventComponent, e.getPosition());

    // A press on the anchor is left to the preset field, which closes or reopens the browser.
    if (getBounds().contains (position) || anchor.contains (position))
        return;

    // Posted so that the current press is delivered in full before the browser leaves its parent.
    // By then the browser may be deleted or already closed, hence the safe pointer and the
    // visibility test.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<PresetBrowser> (this)]
    {
        if (auto* browser = safe.getComponent(); browser != nullptr && browser->isVisible())
            browser->close();
    });
}

void PresetBrowser::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent != this)
        return;

    const auto row = rowAt (e.getPosition().y);

    if (row < 0)
        return;

    // Closed before the callback runs, so the callback may reopen the browser or open a dialog.
    const auto chosenFiles = files;
    // After close only these local copies are used, because a callback that reopens the browser
    // replaces files and items.
    const auto chosenItems = items;
    const auto choose = onChoose;
    close();

    if (row >= chosenFiles.size())
    {
        if (const auto& action = chosenItems.getReference (row - chosenFiles.size()).action)
            action();
    }
    else if (choose != nullptr)
    {
        choose (chosenFiles.getReference (row));
    }
}

void PresetBrowser::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (e.eventComponent != this)
        return;

    // A positive delta scrolls towards the top: 0.25 moves the list by 50 pixels. The limit keeps
    // the offset between 0 and the overflow.
    scrollOffset = juce::jlimit (0, getMaxScrollOffset(), scrollOffset - (int) std::lround (wheel.deltaY * 200.0f));
    repaint();
}

bool PresetBrowser::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    if (key.getKeyCode() == juce::KeyPress::escapeKey
        && ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown()))
    {
        close();
        return true;
    }

    // Keys that are not handled here are passed on to the parent components.
    return false;
}

void PresetBrowser::focusLost (FocusChangeType)
{
    // Where the focus went is only settled once the framework has finished moving it.
    checkFocusAfterDelay (juce::Time::getMillisecondCounterHiRes());
}

void PresetBrowser::checkFocusAfterDelay (double lostAtMs)
{
    // Measured from the moment the focus was lost, which is handed on unchanged on each retry, so
    // retries do not lengthen the total wait. The timer gets at least 1 ms.
    const auto remainingMs = focusCheckDelayMs - (juce::Time::getMillisecondCounterHiRes() - lostAtMs);

    juce::Timer::callAfterDelay (juce::jmax (1, (int) std::ceil (remainingMs)),
                                 [safe = juce::Component::SafePointer<PresetBrowser> (this), lostAtMs]
    {
        auto* browser = safe.getComponent();

        if (browser == nullptr || ! browser->isVisible())
            return;

        // A busy machine's timer can fire early: wait out the rest.
        if (juce::Time::getMillisecondCounterHiRes() - lostAtMs < focusCheckDelayMs)
        {
            browser->checkFocusAfterDelay (lostAtMs);
            return;
        }

        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        auto* top = browser->getTopLevelComponent();

        // Focus anywhere inside the same window keeps the browser open; presses there are judged
        // by mouseDown. If no component of the application has the focus, it closes.
        const auto staysOpen = focused != nullptr
                               && (focused == browser || browser->isParentOf (focused)
                                   || (top != nullptr && top->isParentOf (focused)));

        if (! staysOpen)
            browser->close();
    });
}

//==============================================================================
void PresetBrowser::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto listHeight = getListHeight();

    fillDropDownFrame (g, w, h, juce::Colour (0xff16171b));

    drawLabelText (g, "Presets", { 16.0f, 8.0f, (float) (w - 32), 18.0f }, juce::Justification::centredLeft,
                   10.0f, colours::textDim, true);

    {
        // Rows that are scrolled partly out of the list are clipped here. The scope restores the
        // full clip region before the thumb, the line and the action rows are drawn.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (0, headerHeight, w, listHeight);

        if (files.isEmpty())
        {
            g.setColour (colours::textDim);
            g.setFont (makeFont (13.0f));
            g.drawText ("No presets saved yet", juce::Rectangle<int> (16, headerHeight, w - 32, rowHeight),
                        juce::Justification::centredLeft, true);
        }

        for (int i = 0; i < files.size(); ++i)
        {
            const auto top = headerHeight + i * rowHeight - scrollOffset;
            // Each file of that name is marked, while open scrolls to the last one.
            const auto isCurrent = isNamed (files.getReference (i), currentName);

            if (i == hoverRow)
                washRow (g, top, w);

            if (isCurrent)
                drawGlowDot (g, { 18.0f, (float) top + 14.0f }, 3.2f, true, true);

            drawRowText (g, files.getReference (i).getFileNameWithoutExtension(), top, w, colours::text, isCurrent);
        }
    }

    const auto thumb = getThumbBounds();

    if (! thumb.isEmpty())
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x2e));
        g.fillRoundedRectangle (thumb, 1.25f);
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x12));
    g.fillRect (12, listHeight + 33, w - 24, 1);

    for (int k = 0; k < items.size(); ++k)
    {
        const auto top = getItemsTop() + k * rowHeight;

        if (files.size() + k == hoverRow)
            washRow (g, top, w);

        drawRowText (g, items.getReference (k).label, top, w, colours::textMid, false);
    }
}

//==============================================================================
namespace
{
    ScopedPresetChooserAnswer::Answer& installedAnswer()
    {
        // One slot for the whole program, created empty on first use. An empty answer means that
        // the real dialog is shown.
        static ScopedPresetChooserAnswer::Answer answer;
        return answer;
    }

    std::unique_ptr<juce::FileChooser> makeChooser (const PresetChooserRequest& request)
    {
        // The system's own dialog, with no parent component.
        return std::make_unique<juce::FileChooser> (request.title, request.initialFile, request.filePatterns, true);
    }
} // namespace

std::unique_ptr<juce::FileChooser> makePresetChooser (const char* title, const juce::File& initialFile)
{
    // The flags are 0 because makeChooser does not read them; the caller passes its own when it
    // launches the dialog.
    return makeChooser ({ title, initialFile, presetFilePattern, 0 });
}

std::unique_ptr<juce::FileChooser> choosePresetFile (const char* title, const juce::File& initialFile, int flags,
                                                     std::function<void (const juce::File&)> onChosen)
{
    const PresetChooserRequest request { title, initialFile, presetFilePattern, flags };

    if (const auto& answer = installedAnswer())
    {
        const auto chosen = answer (request);

        // The answer is found at once but delivered later, as with a real dialog, so the caller
        // has already stored the returned pointer when onChosen runs. In this case that pointer is
        // null.
        juce::MessageManager::callAsync ([chosen, onChosen = std::move (onChosen)]
        {
            if (onChosen != nullptr)
                onChosen (chosen);
        });
        return {};
    }

    auto chooser = makeChooser (request);

    // The framework moves the callback out of the chooser before calling it, so the callback
    // may destroy the chooser.
    chooser->launchAsync (flags, [onChosen = std::move (onChosen)] (const juce::FileChooser& done)
    {
        if (onChosen != nullptr)
            onChosen (done.getResult());
    });

    // The caller must keep the chooser until onChosen has run, since destroying it ends the
    // dialog. After a cancel, onChosen receives an empty File.
    return chooser;
}

ScopedPresetChooserAnswer::ScopedPresetChooserAnswer (Answer answer)
    : previous (std::exchange (installedAnswer(), std::move (answer)))
{
}

ScopedPresetChooserAnswer::~ScopedPresetChooserAnswer()
{
    // Puts back the answer that was replaced, so nested scopes work as long as they end in the
    // reverse order of their creation.
    installedAnswer() = std::move (previous);
}
} // namespace cstl::ui
