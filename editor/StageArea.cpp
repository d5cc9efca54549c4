#include "editor/StageArea.h"

#include "editor/VeltraneEditor.h"
#include "ui/Theme.h"

void StageViewSlot::instanceRemoved (HubEntry& entry)
{
    if (focused == entry.processor)
        focused = nullptr;

    selection.removeAllInstancesOf (entry.processor);
}

void InstanceListSlot::instanceRemoved (HubEntry& entry)
{
    if (target == entry.processor)
        target = nullptr;

    selection.removeAllInstancesOf (entry.processor);
    repaint();
}

//==============================================================================
namespace
{
constexpr float cornerRadius = 8.0f;

// Where the full stage area puts its axis switch and corner buttons; the list hangs between them.
constexpr int axisSwitchBottom = 12 + 26;
constexpr int buttonRowFromBottom = 44;
} // namespace

StageArea::StageArea (VeltraneEditor& owner, InstanceHub& hub, UiShared& ui, bool fullscreenCopy)
    : editor (owner),
      uiShared (ui),
      view (hub, ui),
      list (hub),
      inFullscreen (fullscreenCopy)
{
    addAndMakeVisible (view);
    addChildComponent (list);

    view.onPick = [this] (VeltraneProcessor& p) { editor.selectTarget (p); };
    view.onSelection = [this] (const juce::Array<VeltraneProcessor*>& s, VeltraneProcessor& focused) { editor.setSelection (s, focused); };
}

void StageArea::refresh()
{
    auto* t = &editor.getTarget();

    if (view.focused != t)
    {
        view.focused = t;
        view.repaint();
    }

    if (view.selection != editor.selection)
    {
        view.selection = editor.selection;
        view.repaint();
    }

    list.target = t;
    list.selection = editor.selection;
    list.repaint();

    const auto instances = editor.ownProcessor.hub->getInstances();
    const auto allBypassed = std::all_of (instances.begin(), instances.end(), [] (HubEntry* e)
    {
        auto* bypass = e->processor->apvts.getRawParameterValue ("Bypass");
        return bypass != nullptr && bypass->load() > 0.5f;
    });
    const juce::String bannerText (allBypassed ? "Bypassed" : "");

    if (allBypassed != view.bannerVisible || bannerText != view.bannerText)
    {
        view.bannerVisible = allBypassed;
        view.bannerText = bannerText;
        view.repaint();
    }
}

//==============================================================================
void StageArea::paint (juce::Graphics& g)
{
    cstl::ui::fillSurface (g, getLocalBounds().toFloat(), cornerRadius, cstl::ui::colours::backgroundDeep);
}

void StageArea::paintOverChildren (juce::Graphics& g)
{
    g.setColour (juce::Colour (0x99000000));
    g.drawRoundedRectangle (juce::Rectangle<float> (0.5f, 0.5f, (float) juce::jmax (0, getWidth() - 1), (float) juce::jmax (0, getHeight() - 1)),
                            cornerRadius, 1.0f);
}

void StageArea::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    view.setBounds (2, 2, juce::jmax (0, w - 4), juce::jmax (0, juce::jmax (0, h - 4) - bottomInset));

    const auto buttonsY = h - buttonRowFromBottom;
    const auto lh = juce::jmin (buttonsY - axisSwitchBottom - 16, list.getContentHeight());
    list.setBounds (w - 314, buttonsY - lh - 8, 300, lh);
}
