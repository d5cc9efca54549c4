#pragma once

#include "editor/TrackRenameEditor.h"
#include "engine/InstanceHub.h"
#include "engine/VeltraneProcessor.h"
#include "ui/DesktopPressWatcher.h"

#include <functional>
#include <memory>

/** The drop-down list of every instance in the process, in the hub's order: each row shows the
    track's colour, name, pan, spread and level, a small level meter and a bypass icon. A click
    picks a track, Ctrl+click toggles one in the selection, Shift+click adds a range, a click on
    the icon column bypasses the track (or the selection it belongs to), a right click asks for
    the stage's context menu and a double click renames in place. A press anywhere outside it,
    or Escape, hides it. While visible it repaints every 66 ms so the meters move.
    Message thread only. */
class InstanceList : public juce::Component,
                     public juce::ChangeListener,
                     private juce::Timer
{
public:
    /** Starts hidden; the owner adds it without making it visible. */
    explicit InstanceList (InstanceHub&);
    ~InstanceList() override;

    //==============================================================================
    static constexpr int firstRowY = 38;  // top of the first row, unscrolled
    static constexpr int rowPitch = 40;   // a row is drawn 38 px high
    static constexpr int iconColumn = 40; // the bypass column at the right edge
    static constexpr int repaintIntervalMs = 66;

    /** The instance count x 40 + 54: the height that shows every row. */
    int getContentHeight() const;

    /** The entry of the row under a vertical position, or null (x is not looked at). */
    HubEntry* getInstanceAtY (int y) const;

    /** The scroll bar's thumb; empty while every row fits. */
    juce::Rectangle<float> getThumbBounds() const;

    /** The second line of a row: the texts of pan, spread and level, for example
        "L25    120%    -3.5 dB". */
    static juce::String getDetailsText (const VeltraneProcessor&);

    /** Forgets an instance that leaves the hub, closing any rename in progress. */
    void instanceRemoved (HubEntry&);

    //==============================================================================
    juce::Component* toggleButton = nullptr; // presses on it are never presses outside

    std::function<void (VeltraneProcessor&)> onPick;
    std::function<void (const juce::Array<VeltraneProcessor*>&, VeltraneProcessor&)> onSelection;
    std::function<void (VeltraneProcessor&, juce::Point<int>)> onContextMenu;

    VeltraneProcessor* target = nullptr; // the focused instance, anchor of Shift ranges
    juce::Array<VeltraneProcessor*> selection;

    InstanceHub& hub;
    int scrollY = 0;
    juce::Point<int> hoverPos { -1, -1 };
    TrackRenameEditor renameEditor;

    juce::TextEditor* getRenameEditor() const noexcept { return renameEditor.getEditor(); }

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    void timerCallback() override;

    void pressedElsewhere (const juce::MouseEvent&);
    void clickedRow (VeltraneProcessor&, const juce::MouseEvent&);
    void startRename (VeltraneProcessor&, int rowY);
    int getMaxScroll() const;
    void clampScroll(); // into [0, getMaxScroll()]
    juce::Array<HubEntry*> getEntries() const { return hub.getInstances(); }

    // Presses elsewhere reach mouseDown through this while the list is visible.
    cstl::ui::DesktopPressWatcher pressWatcher { *this, [this] (const juce::MouseEvent& e) { mouseDown (e); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstanceList)
};
