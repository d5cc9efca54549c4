#pragma once

#include "editor/InstanceList.h"
#include "editor/StageView.h"
#include "engine/InstanceHub.h"
#include "ui/IconButton.h"
#include "ui/Icons.h"
#include "ui/Segmented.h"

#include <juce_gui_basics/juce_gui_basics.h>

class VeltraneEditor;
struct UiShared;

//==============================================================================
/** The framed panel in the middle of the editor that holds the stage, the vertical-axis
    switch in its top right corner, the "Instances" and "Fullscreen" buttons in its bottom
    right corner and the drop-down instance list, and brings them into line with the editor's
    target, its selection, the "heightIsLevel" setting and the bypass state of every instance.
    The editor body owns one; the full-screen window a second, built with inFullscreen.
    Message thread only. */
class StageArea : public juce::Component
{
public:
    StageArea (VeltraneEditor& owner, InstanceHub& hub, UiShared& ui, bool inFullscreen);

    /** Axis switch, focus, selection, list and the "Bypassed" banner from the settings, the
        editor and the hub; repaints only what changed, and the list always. */
    void refresh();

    /** True while every instance of the process is bypassed. */
    bool allInstancesBypassed() const;

    /** What it paints opaque, in its parent's coordinates: all of it but the rounded corners.
        The parent need not paint beneath, as the stage's every frame would have it. */
    juce::RectangleList<int> getOpaqueParts() const;

    static constexpr float cornerRadius = 8.0f;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    static constexpr const char* axisTooltip =
        "What up and down mean on the stage. Frequency: each circle sits where its track's energy usually is "
        "(bass low, cymbals high), averaged over the last seconds of playback, so you see which tracks compete; "
        "the glow shows the live signal. Level: each circle sits at its track level; drag it up or down to change it.";

    VeltraneEditor& editor;
    UiShared& uiShared;
    StageView view;
    cstl::ui::Segmented axisSwitch { { "Frequency", "Level" } };
    cstl::ui::IconButton instancesButton { "Instances", cstl::ui::icons::instances };
    cstl::ui::IconButton fullscreenButton { "Fullscreen", cstl::ui::icons::expand };
    InstanceList list;
    const bool inFullscreen;
    int bottomInset = 0; // kept free below the view by the full-screen copy

private:
    StagePaintCache surface; // drawn again under the stage's edges with each of its frames

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StageArea)
};
