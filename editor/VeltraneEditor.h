#pragma once

#include "editor/StageArea.h"
#include "engine/VeltraneProcessor.h"
#include "ui/ABSwitch.h"
#include "ui/AspectConstrainer.h"
#include "ui/IconButton.h"
#include "ui/LookAndFeel.h"
#include "ui/PresetBrowser.h"
#include "ui/PresetField.h"
#include "ui/SettingsSheet.h"
#include "ui/Toast.h"
#include "ui/UiShared.h"

#include <juce_audio_processors/juce_audio_processors.h>

class FullscreenWindow;

/** Stand-in for the controls panel until it joins the build: what the editor hands it. */
struct ControlsPanelSlot : juce::Component
{
    explicit ControlsPanelSlot (UiShared&) {}

    std::function<void (bool)> onGainMatch;
    VeltraneProcessor* target = nullptr;
    juce::Array<VeltraneProcessor*> selection;

    void setTarget (VeltraneProcessor& p) { target = &p; }
    void setSelection (const juce::Array<VeltraneProcessor*>& s) { selection = s; }
    void updateState() {}
};

//==============================================================================
/** The plug-in's editor window on one instance. It owns everything the user sees (the body,
    scaled as a whole from its fixed logical size, and the overlays inside it), keeps the
    window's size factor, the target and the selection that the panels edit, polls the
    instances and refreshes its views only when something they show has changed, carries out
    the header's actions on every instance of the process and handles the keyboard shortcuts.
    Message thread only. */
class VeltraneEditor : public juce::AudioProcessorEditor,
                       public juce::ChangeListener,
                       public juce::Timer,
                       public InstanceHub::Listener
{
public:
    /** The content at its fixed logical size: the header row, the stage area and the controls
        panel. Its buttons do nothing by themselves: the editor wires and sets them. */
    class Body : public juce::Component
    {
    public:
        explicit Body (VeltraneEditor& owner);
        ~Body() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        //==============================================================================
        static constexpr int width = 930;
        static constexpr int height = 700;
        static constexpr int titleX = 112;     // the title's box, right of the settings button
        static constexpr int titleWidth = 150;

        VeltraneEditor& editor;
        cstl::ui::IconButton bypassButton;
        cstl::ui::IconButton settingsButton;
        cstl::ui::IconButton copyButton;
        cstl::ui::IconButton undoButton;
        cstl::ui::IconButton redoButton;
        cstl::ui::PresetField presetField;
        cstl::ui::ABSwitch abSwitch;
        StageArea stageArea;
        ControlsPanelSlot controlsPanel;
        juce::Rectangle<int> headerArea;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Body)
    };

    //==============================================================================
    explicit VeltraneEditor (VeltraneProcessor&);
    ~VeltraneEditor() override;

    //==============================================================================
    /** Clamps the factor to [minScale, maxScale] (a non-finite one counts as 1) and resizes
        the window to it, keeping its position. */
    void setScale (float s);

    /** Writes "uiScale" when the size changed: at once when forced, else only once the last
        change is more than scaleSettleMs old. */
    void saveUiScale (bool force);

    /** The window's size at a factor: 1.08 times the body, to the nearest pixel. */
    static juce::Point<int> windowSizeFor (float scale);

    //==============================================================================
    /** Brings every view in line with the instances. */
    void refreshUi();

    /** The text that changes whenever something the views show changes. */
    juce::String makeSignature() const;

    void setSelection (const juce::Array<VeltraneProcessor*>& newSelection, VeltraneProcessor& focused);
    void selectTarget (VeltraneProcessor& p);

    /** The instance the panels edit: the target, or the own instance when there is none. */
    VeltraneProcessor& getTarget() const { return target != nullptr ? *target : ownProcessor; }

    //==============================================================================
    /** Toggles the own instance's bypass; with the all-mode every instance follows it. */
    void setBypass();

    /** Gain match of the target; with the all-mode of every instance. */
    void setGainMatch (bool on);

    /** Shows version B (true) or A (false) on every instance. */
    void switchAllSlots (bool toB);

    /** Copies the shown version to the other slot on every instance. */
    void copyAllSlots();

    void toggleSettings();
    void setTooltipsEnabled (bool on);
    void toggleFullscreen();
    void showStageMenuFor (VeltraneProcessor& p);
    void showPresets();
    void stepPreset (int delta);
    void buildSettings();

    //==============================================================================
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    void instanceRemoved (HubEntry& entry) override;

    //==============================================================================
    static constexpr float bodyToWindow = 1.08f;
    static constexpr float minScale = 0.6f;
    static constexpr float maxScaleLimit = 2.0f;
    static constexpr int pollIntervalMs = 125;
    static constexpr int scaleSettleMs = 400;
    static constexpr int tooltipDelayMs = 650;

    VeltraneProcessor& ownProcessor;
    juce::SharedResourcePointer<UiShared> uiShared;
    cstl::ui::LookAndFeel lnf;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    Body body;
    cstl::ui::SettingsSheet settingsSheet;
    cstl::ui::PresetBrowser presetBrowser;
    cstl::ui::Toast toast;
    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<FullscreenWindow> fullscreenWindow;
    cstl::ui::AspectConstrainer constrainer;
    VeltraneProcessor* target = nullptr;
    juce::Array<VeltraneProcessor*> selection;
    float uiScale = 1.0f;
    bool uiScaleDirty = false;
    float maxScale = maxScaleLimit;
    juce::uint32 lastScaleChangeMs = 0;
    juce::String lastSignature;

private:
    InstanceHub& hub() const { return ownProcessor.hub.getObject(); }
    cstl::AppSettings& settings() const { return uiShared.getObject().settings; }

    /** The stored factor fitted to the display under the mouse; sets maxScale. */
    float fitScaleToDisplay (float stored);

    /** Sets a parameter of the given instance, or of every instance when all is true, each
        inside a gesture of its own; a new undo transaction first on every one when asked. */
    void setOnInstances (VeltraneProcessor& only, bool all, const juce::String& parameterId, float plainValue,
                         bool newTransaction);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeltraneEditor)
};
