#pragma once

#include "editor/ControlsPanel.h"
#include "editor/StageArea.h"
#include "ui/IconButton.h"
#include "ui/LedButton.h"
#include "ui/LookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class VeltraneEditor;

//==============================================================================
/** The shared stage over a whole display: a borderless, always-on-top window on the display
    that holds the editor, filled by a second stage area, with a floating card of controls at
    the bottom that the user can make smaller or larger (animated, remembered per user, and
    never shown larger than the display has room for) and hide. The editor owns it and opens
    and closes it; the operating system's close command does nothing. Message thread only. */
class FullscreenWindow : public juce::DocumentWindow
{
public:
    /** The floating card, laid out at its natural size and scaled as a whole by its owner:
        the Smaller, Larger and Hide buttons in its header band, the controls panel below. */
    class Floating : public juce::Component
    {
    public:
        explicit Floating (UiShared&);

        void paint (juce::Graphics&) override;
        void resized() override;

        static constexpr int naturalWidth = 1000;
        static constexpr int naturalHeight = 196;

        ControlsPanel controls;
        cstl::ui::IconButton smaller;
        cstl::ui::IconButton larger;
        cstl::ui::IconButton hide;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Floating)
    };

    //==============================================================================
    /** Everything the window shows: the stage area at the back, the card over its bottom,
        and the "Show controls" button while the card is hidden. Escape leaves full screen;
        every other key goes to the editor's shortcuts. */
    class Content : public juce::Component
    {
    public:
        explicit Content (VeltraneEditor&);
        ~Content() override;

        /** Moves the card's scale towards target (as far as the window lets it), one step
            per vertical blank. */
        void animateTo (float target);

        /** The largest scale at which the whole card fits the window as it is now. */
        float getFittingScale() const;

        /** The scale the card settles at: the one asked for, limited to what fits. */
        float getShownTarget() const { return juce::jmin (targetScale, getFittingScale()); }

        /** Panel and stage follow the editor's target and selection. */
        void showSelection (VeltraneProcessor& target, const juce::Array<VeltraneProcessor*>& selection);

        /** Panel and stage follow the instances' state. */
        void refresh();

        /** Forgets an instance that is leaving the hub, before it goes. */
        void instanceRemoved (HubEntry& entry);

        void setControlsVisible (bool shouldShow);

        //==============================================================================
        void paint (juce::Graphics&) override;
        bool keyPressed (const juce::KeyPress&) override;
        void resized() override;

        //==============================================================================
        static constexpr float minScale = 0.7f;
        static constexpr float maxScale = 1.6f;
        static constexpr float scaleStep = 0.1f;
        static constexpr float easing = 0.28f;     // share of the distance covered each frame
        static constexpr float snapDistance = 0.002f;
        static constexpr int cardGap = 10;        // between the stage and the card's top
        static constexpr int cardBottomMargin = 24;
        static constexpr int tooltipDelayMs = 650;
        static constexpr float smallestFit = 0.1f; // a window too small for any card still gets one

        /** The stored "fullscreenPanelScale" fit for use: within [minScale, maxScale], and 1
            where it is not a finite number (a hand-edited file could hold 0 or "nan", which
            would leave the card with no size or break the layout). */
        static float readStoredScale (const juce::PropertySet& props);

        VeltraneEditor& editor;
        cstl::ui::LookAndFeel lookAndFeel;
        StageArea area;
        Floating floating;
        ControlsPanel* controls;
        cstl::ui::LedButton showButton;
        float panelScale = 1.0f;   // on the screen now
        float targetScale = 1.0f;  // asked for, and stored: a narrow display does not lower it
        std::unique_ptr<juce::VBlankAttachment> vblank;
        std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    private:
        void step();

        /** Leaves full screen from the message queue, never inside the key handler of the
            window that leaving deletes. */
        void leaveLater();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Content)
    };

    //==============================================================================
    /** Builds the content and shows the window over the display that holds the editor. */
    explicit FullscreenWindow (VeltraneEditor&);

    /** The whole display (task bar included) that overlaps most with the area, or
        (0, 0, 1600, 900) when there is no display. */
    static juce::Rectangle<int> boundsForDisplayOf (juce::Rectangle<int> screenArea);

    /** Only the editor closes the window. */
    void closeButtonPressed() override {}

    void resized() override;

    Content content;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FullscreenWindow)
};
