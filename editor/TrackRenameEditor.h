#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The in-place editor for a track name, shown as a child of the view that renames: Return
    and a focus loss commit, Escape cancels. A commit trims the text, ignores a blank one and
    cuts the rest to 40 characters before it hands the name on. The editor is deleted from
    the message queue after it closes, never from inside its own callback, and its callbacks
    are cleared before it is replaced or cancelled, so a late one commits nothing.

    The editor keeps the keyboard while it is open: when its window gets the focus back
    (after a popup menu, or a click in another window) the framework hands the focus to the
    component that had it before, or to the window itself, sometimes without telling the
    editor; the editor takes it back. A loss by the user's hand (a click elsewhere in the
    window, Tab) commits as usual. When the whole window loses the keyboard (another window
    is focused, as a click-to-focus window manager does on every click) the edit stays open
    until the window has it back. */
class TrackRenameEditor : private juce::FocusChangeListener
{
public:
    static constexpr int maxNameLength = 40;

    TrackRenameEditor() = default;

    /** Cancels any edit that is open. */
    ~TrackRenameEditor() override;

    //==============================================================================
    /** Replaces any open edit with a new editor over the area of the parent, holding the
        name all selected and the keyboard focus. onCommit receives the cleaned name. */
    void start (juce::Component& parent, juce::Rectangle<int> area, const juce::String& currentName,
                std::function<void (const juce::String&)> onCommit,
                juce::Justification justification = juce::Justification::centred);

    /** Hands on the cleaned text unless it is blank, then closes. Commits at most once. */
    void commit();

    /** Deletes the editor from the message queue, committing nothing more. */
    void close();

    /** Clears the callbacks and deletes the editor now, committing nothing (the renamed
        track is leaving). */
    void cancel();

    //==============================================================================
    juce::TextEditor* getEditor() const noexcept { return editor.get(); }
    bool isOpen() const noexcept { return editor != nullptr; }

    /** The typed text trimmed and cut to maxNameLength characters; empty when it is blank. */
    static juce::String cleanName (const juce::String& typed);

private:
    class Field;

    void disarm();
    void globalFocusChanged (juce::Component* focusedNow) override;

    std::unique_ptr<juce::TextEditor> editor;
    std::function<void (const juce::String&)> commitTarget;
    juce::uint32 generation = 0;

    JUCE_DECLARE_NON_COPYABLE (TrackRenameEditor)
};
