#pragma once

#include "editor/InstanceList.h"
#include "editor/StageView.h"
#include "engine/InstanceHub.h"

#include <juce_gui_basics/juce_gui_basics.h>

class VeltraneEditor;
struct UiShared;

//==============================================================================
/** The framed panel in the middle of the editor that holds the stage and the instance list,
    and brings them into line with the editor's target, its selection and the bypass state of
    every instance. The axis switch and the corner buttons come with the full stage area. */
class StageArea : public juce::Component
{
public:
    StageArea (VeltraneEditor& owner, InstanceHub& hub, UiShared& ui, bool inFullscreen);

    /** Focus, selection, list and "Bypassed" banner from the editor and the hub. */
    void refresh();

    //==============================================================================
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    VeltraneEditor& editor;
    UiShared& uiShared;
    StageView view;
    InstanceList list;
    const bool inFullscreen;
    int bottomInset = 0; // kept free below the view by the full-screen copy

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StageArea)
};
