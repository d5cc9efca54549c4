/*
 * Wires the header's buttons and the keyboard to actions on the instances, sizes and scales the
 * window, and keeps the views in step with the processors. A button or key writes to processors or
 * settings, and refreshUi() reads the state back into the views; it is called directly, through a
 * change message, or by the timer when the signature differs. setSelection() passes the target and
 * the selection on to the panels and the fullscreen window. A resize ends in resized(), which
 * derives uiScale from the real window and marks it for saving.
 */
#include "editor/VeltraneEditor.h"

#include "editor/FullscreenWindow.h"

#include "ui/Theme.h"

#include <cmath>

namespace
{
char flag (bool on) { return on ? '1' : '0'; }

// The window's room for the editor around the body; the first factor also leaves the
// host's title bar and task bar room on the display.
constexpr float displayMarginHeight = 80.0f;
constexpr float displayWidthShare = 0.95f;
} // namespace

//==============================================================================
VeltraneEditor::VeltraneEditor (VeltraneProcessor& p)
    : juce::AudioProcessorEditor (p),
      ownProcessor (p),
      body (*this),
      settingsSheet (uiShared->settings)
{
    setLookAndFeel (&lnf);
    setWantsKeyboardFocus (true);
    // It paints every pixel of its bounds, so a host's wrapper need not paint beneath it with every frame of the stage.
    setOpaque (true);
    askToReplace = [this] (const juce::File& file, std::function<void (bool)> answer) { askToReplaceInABox (file, std::move (answer)); };

    hub().ownColours = settings().ownColours();

    addAndMakeVisible (body);
    // Both overlays start hidden. The toast is added last and so lies above the settings sheet,
    // until toggleSettings() brings the sheet to the front.
    body.addChildComponent (settingsSheet);
    body.addChildComponent (toast);

    body.bypassButton.onClick = [this] { setBypass(); };
    body.settingsButton.onClick = [this] { toggleSettings(); };
    body.presetField.onOpen = [this] { showPresets(); };
    body.presetField.onPrev = [this] { stepPreset (-1); };
    body.presetField.onNext = [this] { stepPreset (+1); };
    body.abSwitch.onChange = [this] (bool toB) { switchAllSlots (toB); };
    body.copyButton.onClick = [this] { copyAllSlots(); };
    // Undo and redo refresh nothing here: the timer's signature check picks up what they changed.
    body.undoButton.onClick = [this] { ownProcessor.undoManager.undo(); };
    body.redoButton.onClick = [this] { ownProcessor.undoManager.redo(); };
    body.controlsPanel.onGainMatch = [this] (bool on) { setGainMatch (on); };

    buildSettings();
    setTooltipsEnabled (settings().tooltips());
    selectTarget (ownProcessor);

    uiShared->broadcaster.addChangeListener (this);
    hub().changeBroadcaster.addChangeListener (this);
    hub().listeners.add (this);
    hub().editorOpened();

    // A stored "nan" or "inf" would open a window of no size.
    auto stored = (float) settings().props.getDoubleValue ("uiScale", 1.0);

    if (! std::isfinite (stored))
        stored = 1.0f;

    // Has to run before the size limits below are worked out, because it sets maxScale.
    const auto startScale = fitScaleToDisplay (stored);

    const auto minSize = windowSizeFor (minScale);
    const auto maxSize = windowSizeFor (maxScale);
    constrainer.setFixedAspectRatio ((double) Body::width / (double) Body::height);
    constrainer.setSizeLimits (minSize.x, minSize.y, juce::jmax (minSize.x, maxSize.x), juce::jmax (minSize.y, maxSize.y));
    setConstrainer (&constrainer);
    setResizable (true, true);

    setScale (startScale);
    refreshUi();
    startTimer (pollIntervalMs);
}

VeltraneEditor::~VeltraneEditor()
{
    // Forced, or a resize within the last 400 ms would be lost, as no timer tick follows.
    saveUiScale (true);
    // The window was built on this editor, so it goes while the editor is still whole.
    fullscreenWindow.reset();

    uiShared->broadcaster.removeChangeListener (this);
    hub().changeBroadcaster.removeChangeListener (this);
    hub().listeners.remove (this);
    hub().editorClosed();

    // lnf is a member and is destroyed before the Component base, which must not still use it by
    // then.
    setLookAndFeel (nullptr);
}

//==============================================================================
juce::Point<int> VeltraneEditor::windowSizeFor (float scale)
{
    // At factor 1 this gives 1004.4 by 756, so 1004 by 756; at 0.6 it gives 602.64 by 453.6, so
    // 603 by 454.
    return { (int) std::round ((float) Body::width * bodyToWindow * scale),
             (int) std::round ((float) Body::height * bodyToWindow * scale) };
}

float VeltraneEditor::fitScaleToDisplay (float stored)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = displays.getDisplayForPoint (juce::Desktop::getMousePosition());

    // With no display to measure, maxScale keeps its initial maxScaleLimit.
    if (display == nullptr)
        return stored;

    const auto area = display->userArea.toFloat();
    const auto window = windowSizeFor (1.0f).toFloat();
    const auto fit = juce::jmin ((area.getHeight() - displayMarginHeight) / window.y,
                                 area.getWidth() * displayWidthShare / window.x);

    // On a user area of 1920 by 1080 the height decides: (1080 - 80) / 756 is about 1.32, so
    // maxScale is 1.32 and a stored 1.5 opens at 1.32. With 728 of height the fit is about 0.86: a
    // stored 1 opens at 0.86, yet maxScale stays 1, so the user can still enlarge the window to
    // its normal size.
    maxScale = fit < 1.0f ? 1.0f : juce::jmin (fit, maxScaleLimit);
    return stored > fit ? juce::jmax (fit, minScale) : stored;
}

void VeltraneEditor::setScale (float s)
{
    if (! std::isfinite (s))
        s = 1.0f;

    // Provisional: when setSize() changes the size, resized() replaces it with the factor that the
    // whole-pixel window really gives.
    uiScale = s < minScale ? minScale : juce::jmin (s, maxScale);

    const auto size = windowSizeFor (uiScale);
    setSize (size.x, size.y);
}

void VeltraneEditor::saveUiScale (bool force)
{
    if (! uiScaleDirty)
        return;

    // Every resize restarts the wait, so dragging the window's edge doesn't write the settings at
    // each tick. The unsigned subtraction stays right when the millisecond counter wraps round.
    if (! force && juce::Time::getMillisecondCounter() - lastScaleChangeMs <= (juce::uint32) scaleSettleMs)
        return;

    uiScaleDirty = false;
    settings().setValue ("uiScale", (double) uiScale);
}

//==============================================================================
void VeltraneEditor::paint (juce::Graphics& g)
{
    // Only what the body covers wholly is left to it: where its scaled edge ends inside a
    // pixel, the background must lie under it, or the window's cleared pixels show through.
    const auto shown = body.getBounds().toFloat().transformedBy (body.getTransform());
    // Rounded inwards on all four sides. In a window of 1004 by 756 the body ends at about 1003.99
    // by 755.69, so 1003 by 755 pixels are excluded and the background still fills the last column
    // and row.
    const auto left = (int) std::ceil (shown.getX()), top = (int) std::ceil (shown.getY());
    g.excludeClipRegion ({ left, top, (int) std::floor (shown.getRight()) - left, (int) std::floor (shown.getBottom()) - top });
    cstl::ui::paintBackground (g, getLocalBounds().toFloat());
}

void VeltraneEditor::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto bw = (float) Body::width;
    const auto bh = (float) Body::height;

    // Just under the exact factor, so rounding never lets the body spill out of the window.
    const auto c = juce::jmin (h / bh, w / bw) * 0.99999f;

    // The body keeps its logical size in every window; only the transform changes, so its children
    // are laid out in the same coordinates at any scale.
    body.setBounds (0, 0, Body::width, Body::height);
    body.setTransform (juce::AffineTransform::scale (c).translated (juce::jmax (0.0f, std::floor ((w - bw * c) / 2.0f)),
                                                                    juce::jmax (0.0f, std::floor ((h - bh * c) / 2.0f))));

    // Tooltips are drawn inside the scaled body: they never shrink below their normal size.
    lnf.scale = juce::jmax (1.0f, 1.0f / juce::jmax (c, 0.2f));

    settingsSheet.setBounds (body.getLocalBounds());
    const auto toastRoom = juce::jmin (Body::height, 220);
    toast.setBounds (0, Body::height - toastRoom, Body::width, juce::jmin (toastRoom, 36));

    // A window of no size says nothing about the size the user wants.
    if (c <= 0.0f)
        return;

    // Slightly below the factor asked for: 1004 by 756 gives about 0.9996, not 1. windowSizeFor()
    // rounds that back to the same 1004 by 756, so saving and reopening doesn't shrink the window.
    uiScale = c / bodyToWindow;
    uiScaleDirty = true;
    lastScaleChangeMs = juce::Time::getMillisecondCounter();
}

//==============================================================================
juce::String VeltraneEditor::makeSignature() const
{
    const auto& t = getTarget();
    auto& undo = ownProcessor.undoManager;

    juce::String s;
    // The target enters by address, so choosing another instance counts as a change. Frequency
    // enters only as a threshold: moving sidesHpfFreq from 20 to 100 changes the text, from 100 to
    // 200 doesn't.
    s << ownProcessor.getPresetName() << flag (undo.canUndo()) << flag (undo.canRedo())
      << flag (ownProcessor.currentSlot == 1) << "|"
      << juce::String::toHexString ((juce::pointer_sized_int) &t)
      << flag (trackState::rawValue (t, "gainMatch") > 0.5f) << flag (trackState::rawValue (t, "sidesHpfFreq") > 20.5f)
      << t.channelState.load();

    // One character for each instance, so the text also grows or shrinks when their number
    // changes.
    for (auto* entry : hub().getInstances())
        s << flag (trackState::isBypassed (*entry->processor));

    return s;
}

void VeltraneEditor::timerCallback()
{
    saveUiScale (false);

    auto signature = makeSignature();

    if (signature != lastSignature)
    {
        // Stored before the refresh: if refreshUi() falls back to another target, the next tick
        // sees a new signature and refreshes once more.
        lastSignature = std::move (signature);
        refreshUi();
    }
}

void VeltraneEditor::refreshUi()
{
    const auto instances = hub().getInstances();

    // Compares addresses only and never looks into target, which may no longer be in the hub's
    // list.
    if (! std::any_of (instances.begin(), instances.end(), [this] (HubEntry* e) { return e->processor == target; }))
        selectTarget (ownProcessor);

    // The button is lit while the instance is processing, hence the negation. A notification would
    // run onClick and toggle the bypass again.
    body.bypassButton.setToggleState (! trackState::isBypassed (ownProcessor), juce::dontSendNotification);

    body.presetField.presetName = ownProcessor.getPresetName();
    body.presetField.modified = false;
    body.presetField.repaint();

    body.undoButton.setEnabled (ownProcessor.undoManager.canUndo());
    body.redoButton.setEnabled (ownProcessor.undoManager.canRedo());

    const auto showsB = ownProcessor.currentSlot == 1;

    if (showsB != body.abSwitch.isB)
    {
        body.abSwitch.isB = showsB;
        body.abSwitch.repaint();
    }

    body.stageArea.refresh();
    body.controlsPanel.updateState();

    if (fullscreenWindow != nullptr)
        fullscreenWindow->content.refresh();

    body.resized();
    body.repaint();
}

//==============================================================================
void VeltraneEditor::setSelection (const juce::Array<VeltraneProcessor*>& newSelection, VeltraneProcessor& focused)
{
    selection = newSelection;

    // The focused instance is part of the selection in every case, placed first when the caller
    // left it out.
    if (! selection.contains (&focused))
        selection.insert (0, &focused);

    target = &focused;

    body.controlsPanel.setTarget (focused);
    body.controlsPanel.setSelection (selection);
    body.controlsPanel.resized();
    body.stageArea.refresh();

    if (fullscreenWindow != nullptr)
        fullscreenWindow->content.showSelection (focused, selection);
}

void VeltraneEditor::selectTarget (VeltraneProcessor& p)
{
    setSelection ({ &p }, p);
}

void VeltraneEditor::instanceRemoved (HubEntry& entry)
{
    auto* p = entry.processor;

    // Both lists must drop the instance before setSelection() runs: it calls the panel's
    // setTarget() ahead of the panel's setSelection(), while the panel still holds its old list.
    selection.removeAllInstancesOf (p);
    body.controlsPanel.selection.removeAllInstancesOf (p);

    if (target == p)
        selectTarget (ownProcessor);
    else if (target != nullptr)
        setSelection (selection, *target);

    body.stageArea.view.instanceRemoved (entry);
    body.stageArea.list.instanceRemoved (entry);

    if (fullscreenWindow != nullptr)
        fullscreenWindow->content.instanceRemoved (entry);
}

//==============================================================================
void VeltraneEditor::setOnInstances (VeltraneProcessor& only, bool all, const juce::String& parameterId,
                                     float plainValue, bool newTransaction)
{
    for (auto* entry : hub().getInstances())
    {
        auto& p = *entry->processor;

        // Without the all-mode just the one instance passes; if the hub doesn't list it, nothing
        // is set.
        if (! all && &p != &only)
            continue;

        // Each instance's change is one step of its own history, never merged into an older one.
        if (newTransaction)
            p.undoManager.beginNewTransaction();

        p.setParameterValueWithGesture (parameterId, plainValue);
    }
}

void VeltraneEditor::setBypass()
{
    // The own instance decides for all: if it is bypassed and another is not, the all-mode sends 0
    // to both instead of flipping each one.
    const auto newValue = trackState::isBypassed (ownProcessor) ? 0.0f : 1.0f;
    setOnInstances (ownProcessor, settings().bypassAllMode(), "Bypass", newValue, true);
    refreshUi();
}

void VeltraneEditor::setGainMatch (bool on)
{
    // Starts from the target, unlike the bypass, and asks for no new undo transaction.
    setOnInstances (getTarget(), settings().gainMatchAllMode(), "gainMatch", on ? 1.0f : 0.0f, false);
    refreshUi();
}

void VeltraneEditor::switchAllSlots (bool toB)
{
    for (auto* entry : hub().getInstances())
    {
        // Each processor has its own undo manager, so undoing the switch later in this editor
        // takes back only the own instance's part.
        entry->processor->undoManager.beginNewTransaction();
        entry->processor->selectSlot (toB);
    }

    refreshUi();
}

void VeltraneEditor::copyAllSlots()
{
    for (auto* entry : hub().getInstances())
        entry->processor->copyCurrentToOtherSlot();

    body.copyButton.flash();
}

//==============================================================================
void VeltraneEditor::toggleSettings()
{
    if (settingsSheet.isVisible())
    {
        settingsSheet.close();
        return;
    }

    // The rows are brought up to date while the sheet is still hidden, and an About page left open
    // gives way to them.
    settingsSheet.refreshRows();

    if (settingsSheet.showingAbout)
        settingsSheet.showAbout (false);

    settingsSheet.setVisible (true);
    settingsSheet.toFront (true);
    // Comes after setVisible(), since a component that isn't showing can't take the keyboard
    // focus.
    settingsSheet.grabKeyboardFocus();
}

void VeltraneEditor::setTooltipsEnabled (bool on)
{
    // The constructor passes the stored setting through here too, so the window and the setting
    // start out in agreement.
    settings().setValue ("tooltips", on);

    if (! on)
        tooltipWindow.reset();
    else if (tooltipWindow == nullptr)
        tooltipWindow = std::make_unique<juce::TooltipWindow> (&body, tooltipDelayMs);
}

void VeltraneEditor::toggleFullscreen()
{
    if (fullscreenWindow != nullptr)
    {
        fullscreenWindow.reset(); // clears the pointer before it deletes the window

        // The window that held the keys has gone, and no window takes them over by itself.
        giveKeysToStage();
        return;
    }

    fullscreenWindow = std::make_unique<FullscreenWindow> (*this);
    fullscreenWindow->content.showSelection (getTarget(), selection);
}

void VeltraneEditor::giveKeysToStage()
{
    auto& stage = body.stageArea.view;

    // JUCE expects a component to be showing when it grabs the focus, and a stage that already has
    // it is left alone.
    if (stage.isShowing() && ! stage.hasKeyboardFocus (false))
        stage.grabKeyboardFocus();
}

void VeltraneEditor::focusGained (FocusChangeType)
{
    // The window hands the keys to the editor when it becomes active: they go on to the stage.
    giveKeysToStage();
}

void VeltraneEditor::showStageMenuFor (VeltraneProcessor& p)
{
    body.stageArea.view.showMenuFor (p);
}

//==============================================================================
void VeltraneEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Serves both the shared UI broadcaster and the hub's, without asking which one called.
    refreshUi();
    settingsSheet.refreshRows();
}

bool VeltraneEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Upper case, so that the letters below match whether the key arrives as 'b' or 'B'.
    const auto code = (int) juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode());
    const auto ctrl = mods.isCommandDown();

    // One press closes one thing, in this order: preset browser, settings sheet, instance list,
    // fullscreen window. With nothing open the key counts as unused, so it can travel on to
    // whoever handles it next.
    if (code == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! ctrl && ! mods.isAltDown())
    {
        if (presetBrowser.isVisible())
            presetBrowser.close();
        else if (settingsSheet.isVisible())
            settingsSheet.close();
        else if (body.stageArea.list.isVisible())
            body.stageArea.list.setVisible (false);
        else if (fullscreenWindow != nullptr)
            toggleFullscreen();
        else
            return false;

        return true;
    }

    // Tested before the Ctrl shortcuts, so Ctrl+Alt+B switches the mode and doesn't bypass.
    if (code == 'B' && mods.isAltDown())
    {
        settings().setValue ("bypassAllMode", ! settings().bypassAllMode());
        // The message reaches every open editor that shares these settings, this one included, and
        // refreshes its rows.
        uiShared->broadcaster.sendChangeMessage();
        return true;
    }

    if (ctrl)
    {
        switch (code)
        {
            case 'B': setBypass(); return true;
            case 'F': toggleFullscreen(); return true;
            case 'G': setGainMatch (trackState::rawValue (getTarget(), "gainMatch") < 0.5f); return true;
            case 'H':
                setTooltipsEnabled (! settings().tooltips());
                settingsSheet.refreshRows();
                return true;
            case 'Y': ownProcessor.undoManager.redo(); return true;
            case 'Z':
                if (mods.isShiftDown())
                    ownProcessor.undoManager.redo();
                else
                    ownProcessor.undoManager.undo();
                return true;
            default: break;
        }
    }

    // Keys without a shortcut here, including other Ctrl combinations, are offered to the stage,
    // whose answer decides whether they count as used.
    return body.stageArea.view.keyPressed (key);
}
