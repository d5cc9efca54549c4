#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include "editor/StagePaintCache.h"
#include "editor/TrackRenameEditor.h"
#include "editor/TrackState.h"
#include "engine/VeltraneProcessor.h"
#include "ui/UiShared.h"

/** Stage scales: the level scale is piecewise linear through -60 dB at 0, -30 dB at 0.1,
    0 dB at 0.8, +6 dB at 0.93 and +12 dB at 1; the frequency scale is logarithmic from 40 Hz
    at 0 to 5000 Hz at 1, and 0.5 while no centroid exists (0 Hz or less). */
float levelToPosition (float dB);
float positionToLevel (float position);
float frequencyToPosition (float hz);

/** The interactive stage: every instance in the process-wide hub as a glowing circle, left
    to right by pan, bottom to top by level or by spectral centroid, with spread handles, a
    name label and a bypass badge. A 16 ms timer eases the circles to their targets and
    repaints only while something visible changes.

    The model and geometry live in StageView.cpp, the painting in StageViewPainting.cpp and
    the mouse, wheel, keys, context menu and rename in StageViewInteraction.cpp. Message
    thread only. The owner must call instanceRemoved from its hub listener, before the
    leaving entry is destroyed. */
class StageView : public juce::Component,
                  public juce::SettableTooltipClient,
                  public juce::Timer,
                  public juce::ChangeListener
{
public:
    enum Part : int
    {
        none = 0,
        circle = 1,
        leftHandle = 2,
        rightHandle = 3,
        badge = 4, // the bypass badge right of the name
        label = 5  // the name label
    };

    struct Hit
    {
        int index = -1;
        Part part = none;

        bool operator== (const Hit& other) const noexcept { return index == other.index && part == other.part; }
        bool operator!= (const Hit& other) const noexcept { return ! operator== (other); }
    };

    /** One drawing record per hub instance, copied by value. */
    struct Visual
    {
        HubEntry* entry = nullptr;
        float targetX = 0.0f, targetY = 0.0f;
        float x = 0.0f, y = 0.0f;
        float radius = 12.0f;
        float handleOffset = 20.0f;
        float sideShare = 0.0f;
        float levelGlow = 0.0f;
        float prevRadius = -1.0f;       // -1: the first tick of a new visual counts as a change
        float prevHandleOffset = -1.0f;
        bool bypassed = false;          // these two only notice changes; painting reads live values
        bool mono = false;
        juce::uint32 colour = 0;        // the track's colour, read on every tick and hub change
        // The parameters every tick reads, looked up once.
        const std::atomic<float>* xPosValue = nullptr;
        const std::atomic<float>* spreadValue = nullptr;
        const std::atomic<float>* trackGainValue = nullptr;
        const std::atomic<float>* bypassValue = nullptr;
        bool placed = false;
        bool moving = false;            // it moved in the latest tick
        float labelAlpha = 0.0f;
        juce::uint32 lastHoverMs = 0;

        VeltraneProcessor* getProcessor() const noexcept { return entry != nullptr ? entry->processor : nullptr; }
        bool isBypassed() const;
    };

    /** Which change gestures a press opened, so that exactly those are ended. */
    enum Gesture : int
    {
        xPosGesture = 1,
        trackGainGesture = 2,
        spreadGesture = 4
    };

    /** An instance moved by the current drag, with its values at the press. */
    struct DragItem
    {
        VeltraneProcessor* processor = nullptr;
        float xPos = 0.5f, trackGain = 0.0f, spread = 100.0f;
        int openGestures = 0;
    };

    //==============================================================================
    StageView (InstanceHub& hub, UiShared& uiShared);
    ~StageView() override;

    //==============================================================================
    // Model and geometry

    /** Brings the visuals into the hub's order, keeping the state of those that stay. */
    void rebuildVisuals();

    /** Radius, handle offsets and target centres from the parameters, the analysis and the settings. */
    void updateTargets();

    /** One animation step, as the timer makes it: targets, label fades, easing and meters.
        True when anything visible changed (the timer then repaints). */
    bool advanceAnimation();

    /** Where circle centres live: the view less 8.5 % of the width at the sides and 15 % of
        the height at the top and the bottom. */
    juce::Rectangle<float> getStageBounds() const;

    /** A copy of the visual, or a default one for an index out of range. */
    Visual getVisual (int index) const;

    /** What lies under a position, front-most first; {-1, none} for empty space. */
    Hit findVisualAt (juce::Point<float> position) const;

    /** Visual indices in painting order: hub order, the hovered one next to last, the focused one last. */
    juce::Array<int> getDrawOrder() const;
    bool isDrawnBefore (int a, int b) const;

    /** Makes the array (with the focus added when it lacks it) the selection, then tells the
        owner through onSelection (two or more) or onPick (one). */
    void setSelection (juce::Array<VeltraneProcessor*> newSelection, VeltraneProcessor* focus);

    /** The whole selection when p belongs to a selection of two or more, else p alone. */
    juce::Array<VeltraneProcessor*> getSelectionFor (VeltraneProcessor* p) const;

    /** Forgets a leaving instance at once: its rename (uncommitted), its place in the
        selection, its drag (closing the gestures it had open) and its visual. */
    void instanceRemoved (HubEntry& leaving);

    /** The 14 x 14 bypass badge just right of the visual's name. */
    juce::Rectangle<float> getBadgeBounds (const Visual& visual) const;

    /** The width of a track name in the label font. */
    static float getNameWidth (const juce::String& name);

    //==============================================================================
    // Painting

    void paint (juce::Graphics&) override;
    void drawRoom (juce::Graphics&);
    void drawVisual (juce::Graphics&, const Visual&, bool hovered);
    void drawLabel (juce::Graphics&, const Visual&, bool hovered);

    /** False: every pixel is drawn by the framework, without the prepared images and the
        direct blend (the picture those must match). */
    bool usePaintCache = true;

    //==============================================================================
    // Interaction

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;

    /** Flips "Bypass" of p and of its selection, to the opposite of p's state. */
    void toggleBypass (VeltraneProcessor& p);

    /** Opens the visual's context menu asynchronously at the mouse. */
    void showMenu (const Visual& visual);

    /** The context menu of the first visual of that processor; nothing when it has none. */
    void showMenuFor (VeltraneProcessor& p);

    /** The menu's result: nothing for 0, or when the instance is gone or left the hub. */
    void applyMenuChoice (int id, juce::WeakReference<VeltraneProcessor> processor, const HubEntry* entry);

    void startRename (const Visual& visual);
    void commitRename();
    void closeRenameEditor();

    //==============================================================================
    // Queries for the owner and for tests
    Hit getHover() const noexcept { return hover; }
    Hit getPressed() const noexcept { return pressed; }
    const juce::Array<DragItem>& getDragItems() const noexcept { return dragItems; }
    bool isLassoActive() const noexcept { return lassoActive; }
    juce::Rectangle<float> getLassoRect() const noexcept { return lassoRect; }
    juce::TextEditor* getRenameEditor() const noexcept { return renameEditor.getEditor(); }

    //==============================================================================
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    //==============================================================================
    std::function<void (VeltraneProcessor&)> onPick;
    std::function<void (const juce::Array<VeltraneProcessor*>&, VeltraneProcessor&)> onSelection;

    bool needsRepaint = true;

    InstanceHub& hub;
    UiShared& uiShared;

    juce::Array<Visual> visuals;
    VeltraneProcessor* focused = nullptr;
    juce::Array<VeltraneProcessor*> selection;

    bool bannerVisible = false;
    juce::String bannerText { "Bypassed" };

    static constexpr int timerIntervalMs = 16;

private:
    int indexOfProcessor (const VeltraneProcessor*) const;
    bool isLevelMode() const;
    void beginGestures (DragItem&, int gestures);
    void endGestures (DragItem&);
    void endAllDragGestures();
    void startLasso (const juce::MouseEvent&);
    void dragLasso (const juce::MouseEvent&);
    void dragItemsBy (const juce::MouseEvent&);
    void followGeometry();
    void selectForPress (VeltraneProcessor& p);
    void toggleMembership (VeltraneProcessor& p);
    void stepSelection (VeltraneProcessor& target, const char* parameterId, float step, float low, float high, bool skipMono);
    juce::String tooltipFor (Hit) const;

    juce::Array<DragItem> dragItems;
    bool lassoActive = false;
    juce::Point<float> lassoStart;
    juce::Rectangle<float> lassoRect;
    juce::Array<VeltraneProcessor*> lassoBase;
    Hit hover;
    Hit pressed;
    juce::Point<float> pressPosition;

    // How far the current drag has come, kept in the stage's own units, so that a resize or
    // a new scale mid-drag carries the distance covered over instead of re-reading the old
    // press position in the new size.
    struct DragAnchor
    {
        juce::Point<float> lastLocal, lastGlobal;  // the latest pointer position, in view and screen terms
        juce::Rectangle<float> stage;
        float radius = 0.0f, factor = 1.0f;
        float carriedPan = 0.0f, carriedLevel = 0.0f, carriedRadii = 0.0f;
        bool moved = false;            // the pointer went the click tolerance or more from the press
        bool toggleOnRelease = false;  // a Ctrl/Shift press that is still a click
    };

    DragAnchor anchor;
    TrackRenameEditor renameEditor;

    StagePaintCache paintCache;

    JUCE_DECLARE_NON_COPYABLE (StageView)
};
