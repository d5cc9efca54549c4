#pragma once

#include "ui/DesktopPressWatcher.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The drop-down list under the preset field: the preset files, the current one marked and
    scrolled into view, then a few action rows ("Save preset...", and the like). It reports
    the file or runs the action picked, and closes on Escape, on a press outside it and its
    anchor, and when the keyboard focus leaves its window. It knows nothing of preset files:
    it lists the files it is given. */
namespace cstl::ui
{
class PresetBrowser : public juce::Component
{
public:
    /** An action row under the file list. */
    struct Item
    {
        juce::String label;
        std::function<void()> action;
    };

    PresetBrowser();
    ~PresetBrowser() override;

    //==============================================================================
    /** Shows the browser 4 px under the anchor (in the parent's coordinates), as wide as the
        anchor and as high as the rows need or the room below allows, on top of the parent's
        other children and with the keyboard focus. */
    void open (juce::Component& parent, juce::Rectangle<int> anchorArea, const juce::Array<juce::File>& presetFiles,
               const juce::String& current, juce::Array<Item>&& actionItems);

    /** Hides the browser and takes it out of its parent. */
    void close();

    //==============================================================================
    static constexpr int rowHeight = 28;
    static constexpr int headerHeight = 30;

    /** The height of the file list at the browser's current height: never less than one row. */
    int getListHeight() const;

    /** The furthest the list scrolls: 0 while every file fits. */
    int getMaxScrollOffset() const;

    /** The row under a vertical position: a file index, the number of files plus an item
        index for an action row, or -1. */
    int rowAt (int y) const;

    /** The scroll bar's thumb; empty while every file fits. */
    juce::Rectangle<float> getThumbBounds() const;

    /** Whether a file is the preset of that name (compared with case). */
    static bool isNamed (const juce::File& file, const juce::String& name);

    //==============================================================================
    std::function<void (const juce::File&)> onChoose;

    juce::Array<juce::File> files;
    juce::Array<Item> items;
    juce::String currentName;
    juce::Rectangle<int> anchor;
    int hoverRow = -1;
    int scrollOffset = 0;

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusLost (FocusChangeType) override;

    /** How long after losing the focus the browser checks where it went. */
    static constexpr int focusCheckDelayMs = 120;

private:
    int getItemsTop() const { return getListHeight() + headerHeight + 8; }
    void checkFocusAfterDelay (double lostAtMs);

    // Presses elsewhere reach mouseDown through this while the browser is open.
    DesktopPressWatcher pressWatcher { *this, [this] (const juce::MouseEvent& e) { mouseDown (e); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};

//==============================================================================
/** The file pattern of the preset dialogs. */
inline constexpr const char* presetFilePattern = "*.cstlp";

/** A system file dialog for preset files, starting at the file or folder given; the caller
    launches it. */
std::unique_ptr<juce::FileChooser> makePresetChooser (const char* title, const juce::File& initialFile);

/** What a preset dialog is asked for, as a ScopedPresetChooserAnswer sees it. */
struct PresetChooserRequest
{
    juce::String title;
    juce::File initialFile;
    juce::String filePatterns;
    int flags = 0;
};

/** Opens a preset dialog (makePresetChooser) with the framework's FileBrowserComponent flags
    and, once the user has answered, calls back on the message thread with the file picked, or
    an empty File when the dialog was cancelled. The returned object is the dialog: the caller
    keeps it, and destroying it closes the dialog without a call back. Null when a
    ScopedPresetChooserAnswer answers instead. */
std::unique_ptr<juce::FileChooser> choosePresetFile (const char* title, const juce::File& initialFile, int flags,
                                                     std::function<void (const juce::File&)> onChosen);

/** While one exists, choosePresetFile opens no dialog: it hands the request to the given
    function and reports the file that comes back, from the message queue as a dialog would.
    For tests and tools. */
class ScopedPresetChooserAnswer
{
public:
    using Answer = std::function<juce::File (const PresetChooserRequest&)>;

    explicit ScopedPresetChooserAnswer (Answer answer);
    ~ScopedPresetChooserAnswer();

private:
    Answer previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedPresetChooserAnswer)
};
} // namespace cstl::ui
