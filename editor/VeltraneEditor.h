#pragma once

#include "editor/ControlsPanel.h"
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
        ControlsPanel controlsPanel;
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

    /** The stage takes the keyboard, when it is on the screen; the keys it leaves go up to
        the editor's shortcuts. */
    void giveKeysToStage();

    void showStageMenuFor (VeltraneProcessor& p);
    /** Fills the settings sheet with its rows and its About page. */
    void buildSettings();

    /** The factor one "Smaller" (-1) or "Larger" (+1) click asks for: the size shown, in whole
        percent, plus or minus a tenth, rounded to a tenth with halves away from zero. */
    static float steppedScale (float scale, int delta);

    //==============================================================================
    // The preset menu: always on the own instance, never the target.

    /** Opens the preset browser under the preset field, or closes it when it is open. */
    void showPresets();

    /** Loads the neighbour (delta -1 or +1) of the current preset in the presets folder,
        wrapping at the ends; the first file when the current name matches none. */
    void stepPreset (int delta);

    /** Loads a preset as one undo step, applies its locked settings and refreshes the views;
        a file that can't be read shows a toast. */
    void loadPreset (const juce::File& file);

    /** Writes the preset with the locked settings, then refreshes; a failure shows a toast.
        False when it could not be written. */
    bool savePreset (const juce::File& file);

    /** The "Save preset..." dialog, the "Open preset file..." dialog and "Save as default for
        new instances". A dialog that is replaced, or still open when the editor goes, closes
        without doing anything. */
    void showSaveDialog();
    void showOpenDialog();
    void saveAsDefault();

    /** The preset file a name from the save dialog stands for: the name without ".cstlp" and
        trimmed, with ".cstlp" appended (so "Vocals 1.2" keeps its ".2"); an empty File when
        that name is blank or not portable (isPortablePresetName). */
    static juce::File presetFileFor (const juce::File& chosen);

    /** The locked lockable settings, each with its effective value (its default when never
        set), in a "Settings" tree. */
    juce::ValueTree captureLockedSettings() const;

    /** Sets every property of the tree whose key is locked now; empty values are skipped. */
    void applyLockedSettings (const juce::ValueTree& settingsTree);

    /** The keys that presets can carry, in the order they are saved. */
    static const juce::StringArray& getLockableKeys();

    /** Asks whether an existing file may be replaced; answers through the callback. A
        Replace/Cancel box in the editor's look by default (replaceBox); tests put their own
        answer here. */
    std::function<void (const juce::File&, std::function<void (bool)>)> askToReplace;
    void askToReplaceInABox (const juce::File& file, std::function<void (bool)> answer);

    //==============================================================================
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void focusGained (FocusChangeType) override;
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
    std::unique_ptr<juce::FileChooser> chooser;   // the preset dialog on screen; goes with the editor
    std::unique_ptr<juce::AlertWindow> replaceBox; // the "Replace it?" question; goes with the editor
    int dialogSerial = 0; // the dialog whose answer counts; a newer one makes older answers void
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
