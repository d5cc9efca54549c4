#pragma once

#include "engine/InstanceHub.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class VeltraneEditor;
class VeltraneProcessor;
struct UiShared;

/** Stand-ins for the stage view and the instance list until they join the build: the
    members the editor and the stage area read and write, doing nothing of their own. */
struct StageViewSlot : juce::Component
{
    StageViewSlot (InstanceHub&, UiShared&) {}

    std::function<void (VeltraneProcessor&)> onPick;
    std::function<void (const juce::Array<VeltraneProcessor*>&, VeltraneProcessor&)> onSelection;

    VeltraneProcessor* focused = nullptr;
    juce::Array<VeltraneProcessor*> selection;
    bool bannerVisible = false;
    juce::String bannerText;

    void instanceRemoved (HubEntry& entry);

    /** Opens the context menu of the instance's circle; false when it has none. */
    bool showMenuFor (VeltraneProcessor&) { return false; }

    bool keyPressed (const juce::KeyPress&) override { return false; }
};

struct InstanceListSlot : juce::Component
{
    explicit InstanceListSlot (InstanceHub& hubToList) : hub (hubToList) {}

    juce::Component* toggleButton = nullptr;
    VeltraneProcessor* target = nullptr;
    juce::Array<VeltraneProcessor*> selection;

    void instanceRemoved (HubEntry& entry);
    int getContentHeight() const { return hub.getInstances().size() * 40 + 54; }

    InstanceHub& hub;
};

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
    StageViewSlot view;
    InstanceListSlot list;
    const bool inFullscreen;
    int bottomInset = 0; // kept free below the view by the full-screen copy

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StageArea)
};
