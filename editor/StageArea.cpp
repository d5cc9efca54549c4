/*
 * Assembles the stage panel and keeps its parts in line with the editor. The view and the list
 * change nothing in the editor themselves: they report picks and selections through callbacks, and
 * refresh copies the editor's target and selection back into both. The axis switch works the same
 * way through the settings, writing the choice and broadcasting it, while refresh reads it back.
 * Layout depends on the number of instances, so opening the list lays the panel out again.
 */
#include "editor/StageArea.h"

#include "editor/VeltraneEditor.h"
#include "ui/Theme.h"

#include <cmath>

namespace
{
// The indices follow the order of the switch's labels, Frequency then Level.
int axisIndexFor (const cstl::AppSettings& settings) { return settings.heightIsLevel() ? 1 : 0; }
} // namespace

StageArea::StageArea (VeltraneEditor& owner, InstanceHub& hub, UiShared& ui, bool fullscreenCopy)
    : editor (owner),
      uiShared (ui),
      view (hub, ui),
      list (hub),
      inFullscreen (fullscreenCopy)
{
    // Added first, so the switch and the buttons lie above it.
    addAndMakeVisible (view);

    for (auto* child : std::initializer_list<juce::Component*> { &axisSwitch, &instancesButton, &fullscreenButton })
        addAndMakeVisible (child);

    // Unlike addAndMakeVisible, this leaves the list hidden.
    addChildComponent (list);
    list.toggleButton = &instancesButton;

    // The button's defaults (accent when toggled, no flashing, stroke 1.6) are what both need.
    if (inFullscreen)
    {
        fullscreenButton.iconType = cstl::ui::icons::collapse;
        fullscreenButton.repaint();
    }

    axisSwitch.setTooltip (axisTooltip);
    // Set before onChange is assigned, so building the panel writes nothing to the settings.
    axisSwitch.selected = axisIndexFor (uiShared.settings);

    axisSwitch.onChange = [this] (int index)
    {
        // Stored before the broadcast, so listeners read the new value.
        uiShared.settings.setValue ("heightIsLevel", index == 1);
        uiShared.broadcaster.sendChangeMessage();
    };

    instancesButton.setTooltip ("All instances: select (Ctrl/Shift+click: several), rename (double-click), colour (right-click), bypass");
    instancesButton.onClick = [this]
    {
        // Brought up to date before the list shows, as it marks the highlighted row and anchors
        // Shift ranges.
        list.target = &editor.getTarget();
        list.setVisible (! list.isVisible());
        // The list's height follows the instance count, which may have changed since the last
        // layout.
        resized();

        if (list.isVisible())
        {
            list.toFront (true);
            // JUCE gives focus only to a component that is showing, so this comes after
            // setVisible. With the focus, the list receives Escape.
            list.grabKeyboardFocus();
        }
    };

    fullscreenButton.setTooltip (inFullscreen ? "Leave fullscreen (Esc)" : "Fullscreen (Ctrl+F)");
    fullscreenButton.onClick = [this]
    {
        // Leaving full screen destroys this area and the button inside its own click.
        juce::MessageManager::callAsync ([safeEditor = juce::Component::SafePointer<VeltraneEditor> (&editor)]
        {
            // The editor may be gone by the time the message runs; the pointer is null then.
            if (safeEditor != nullptr)
                safeEditor->toggleFullscreen();
        });
    };

    view.onPick = [this] (VeltraneProcessor& p) { editor.selectTarget (p); };
    list.onPick = [this] (VeltraneProcessor& p) { editor.selectTarget (p); };
    view.onSelection = [this] (const juce::Array<VeltraneProcessor*>& s, VeltraneProcessor& focused) { editor.setSelection (s, focused); };
    list.onSelection = [this] (const juce::Array<VeltraneProcessor*>& s, VeltraneProcessor& focused) { editor.setSelection (s, focused); };

    // The menu always opens on the main stage, also from the full-screen copy's list.
    list.onContextMenu = [this] (VeltraneProcessor& p, juce::Point<int>) { editor.showStageMenuFor (p); };
}

bool StageArea::allInstancesBypassed() const
{
    const auto instances = editor.ownProcessor.hub->getInstances();

    // True for an empty hub as well, as all_of is for an empty range.
    return std::all_of (instances.begin(), instances.end(), [] (HubEntry* e) { return trackState::isBypassed (*e->processor); });
}

void StageArea::refresh()
{
    if (const auto axis = axisIndexFor (uiShared.settings); axis != axisSwitch.selected)
    {
        axisSwitch.selected = axis;
        axisSwitch.repaint();
    }

    auto* t = &editor.getTarget();

    if (view.focused != t)
    {
        view.focused = t;
        view.repaint();
    }

    // Arrays compare element by element, so the same instances in another order also count as a
    // change.
    if (view.selection != editor.selection)
    {
        view.selection = editor.selection;
        view.repaint();
    }

    list.target = t;
    list.selection = editor.selection;
    list.repaint();

    const auto bannerVisible = allInstancesBypassed();
    const juce::String bannerText ("Bypassed");

    if (bannerVisible != view.bannerVisible || bannerText != view.bannerText)
    {
        view.bannerVisible = bannerVisible;
        view.bannerText = bannerText;
        view.repaint();
    }
}

//==============================================================================
juce::RectangleList<int> StageArea::getOpaqueParts() const
{
    // Two overlapping strips form a cross. For a panel of 400 x 300 and a corner of 8 they are 384
    // x 300 and 400 x 284, which leaves out just the four 8 x 8 corner squares.
    const auto corner = (int) std::ceil (cornerRadius);
    juce::RectangleList<int> parts (getBounds().reduced (corner, 0));
    parts.add (getBounds().reduced (0, corner));
    return parts;
}

void StageArea::paint (juce::Graphics& g)
{
    surface.drawLayer (g, { getWidth(), getHeight() }, [this] (juce::Graphics& sg)
    {
        // The fill, the border and getOpaqueParts share cornerRadius; if they differed, the parent
        // could skip pixels that this leaves unpainted.
        cstl::ui::fillSurface (sg, getLocalBounds().toFloat(), cornerRadius, cstl::ui::colours::backgroundDeep);
    });
}

void StageArea::paintOverChildren (juce::Graphics& g)
{
    // The border covers the outermost unit only: a repaint of the stage view alone, every
    // frame while it animates, never reaches it.
    if (getLocalBounds().reduced (1).contains (g.getClipBounds()))
        return;

    g.setColour (juce::Colour (0x99000000));
    // The stroke is centred on its path, so the half-pixel inset puts the 1 px line exactly on the
    // outermost pixels.
    g.drawRoundedRectangle (juce::Rectangle<float> (0.5f, 0.5f, (float) juce::jmax (0, getWidth() - 1), (float) juce::jmax (0, getHeight() - 1)),
                            cornerRadius, 1.0f);
}

void StageArea::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // The margin of two keeps the view clear of the border. The inner limit applies before
    // bottomInset is taken off and the outer one after, so the height never goes below zero.
    view.setBounds (2, 2, juce::jmax (0, w - 4), juce::jmax (0, juce::jmax (0, h - 4) - bottomInset));
    // Its right edge, like those of the fullscreen button and the list, is 14 px from the panel's.
    axisSwitch.setBounds (w - 204, 12, 190, 26);
    fullscreenButton.setBounds (w - 46, h - 44, 32, 32);
    instancesButton.setBounds (fullscreenButton.getX() - 36, fullscreenButton.getY(), 32, 32);

    // Reads the bounds set above, so it has to come after them. At h = 500 the button starts at
    // 456 and the switch ends at 38, which leaves 402 with 8 px spare at each end. Five rows need
    // only 254.
    const auto lh = juce::jmin (instancesButton.getY() - axisSwitch.getBottom() - 16, list.getContentHeight());
    // Grows upwards from 8 px above the button: in that example the top is at 456 - 254 - 8 = 194.
    list.setBounds (w - 314, instancesButton.getY() - lh - 8, 300, lh);
}
