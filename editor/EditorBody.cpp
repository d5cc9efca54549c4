/*
 * Lays out and paints the editor's main view: a header row, the stage below it and the controls
 * panel along the bottom. The constructor gives the child controls their starting state and
 * tooltips, but binds no target and sets no click handlers. The layout pass stores the header
 * rectangle that painting reads later, and leaves a gap in the row where the title is painted
 * straight onto the background.
 */
#include "editor/VeltraneEditor.h"

#include "ui/Icons.h"
#include "ui/Theme.h"

namespace
{
constexpr int headerHeight = 46;
constexpr int rowInsetX = 12;
constexpr int rowInsetY = 8;
constexpr int titleRoom = 170; // kept free after the settings button for the painted title
constexpr int presetFieldMaxWidth = 420;
constexpr int controlsPanelHeight = 168;

void setUpIconButton (cstl::ui::IconButton& button)
{
    button.toggledAccent = true;
    button.flashing = false;
    button.strokeScale = 1.6f;
}
} // namespace

VeltraneEditor::Body::Body (VeltraneEditor& owner)
    : editor (owner),
      bypassButton ("Bypass", cstl::ui::icons::power),
      settingsButton ("Settings", cstl::ui::icons::gear),
      copyButton ("Copy", cstl::ui::icons::copy),
      undoButton ("Undo", cstl::ui::icons::undo),
      redoButton ("Redo", cstl::ui::icons::redo),
      stageArea (owner, owner.ownProcessor.hub.getObject(), owner.uiShared.getObject(), false),
      controlsPanel (owner.uiShared.getObject())
{
    for (auto* button : { &bypassButton, &settingsButton, &copyButton, &undoButton, &redoButton })
        setUpIconButton (*button);

    presetField.presetName = "Default";
    presetField.modified = false;
    abSwitch.isB = false;
    abSwitch.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    // The element type is spelled out because these pointers have different types, so none could
    // be deduced. Later children lie in front of earlier ones.
    for (auto* child : std::initializer_list<juce::Component*> { &bypassButton, &settingsButton, &presetField, &abSwitch,
                                                                 &copyButton, &undoButton, &redoButton, &stageArea,
                                                                 &controlsPanel })
        addAndMakeVisible (child);

    bypassButton.setTooltip ("Bypass this track (Ctrl+B). Alt+B: make bypass act on all tracks.");
    settingsButton.setTooltip ("Settings: size, vertical axis, global modes, circles, grid, tooltips");
    copyButton.setTooltip ("Copy the current version of every track (A or B) to the other slot");
    abSwitch.setTooltip ("A/B: switch every Veltrane track between two versions at once, to compare whole stage layouts");
    undoButton.setTooltip ("Undo (Ctrl+Z)");
    redoButton.setTooltip ("Redo (Ctrl+Y or Ctrl+Shift+Z)");
    presetField.setTooltip ("Presets");
}

VeltraneEditor::Body::~Body() = default;

void VeltraneEditor::Body::paint (juce::Graphics& g)
{
    const auto w = getWidth();

    {
        juce::Graphics::ScopedSaveState saved (g);

        // The background is skipped where the stage covers it with opaque pixels. The parts are
        // used without an offset, so they must be in this component's coordinates. The saved state
        // ends with this block, otherwise the header would be clipped too.
        if (stageArea.isVisible())
            for (const auto& part : stageArea.getOpaqueParts())
                g.excludeClipRegion (part);

        cstl::ui::paintBackground (g, getLocalBounds().toFloat());
    }

    const auto header = headerArea;
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x47));
    g.fillRect (header);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
    // The dark line is the header's last row and the light one the first row below it; the stage
    // starts 10 px down and leaves both uncovered.
    g.fillRect (header.getX(), header.getBottom() - 1, header.getWidth(), 1);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x09));
    g.fillRect (0, header.getBottom(), w, 1);

    g.setColour (cstl::ui::colours::textMid);
    g.setFont (cstl::ui::makeFont (13.0f, true).withExtraKerningFactor (0.3f));
    g.drawText ("VELTRANE", juce::Rectangle<float> ((float) titleX, (float) header.getY(), (float) titleWidth, (float) header.getHeight()),
                juce::Justification::centredLeft, true);
}

void VeltraneEditor::Body::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    const auto hh = juce::jmin (h, headerHeight);
    headerArea = { 0, 0, w, hh };

    auto row = headerArea.reduced (rowInsetX, rowInsetY);

    bypassButton.setBounds (row.removeFromLeft (30));
    row.removeFromLeft (4);
    settingsButton.setBounds (row.removeFromLeft (30));
    row.removeFromLeft (titleRoom);

    // Taken from the right edge inwards, so redo, placed first, ends up outermost.
    redoButton.setBounds (row.removeFromRight (28));
    undoButton.setBounds (row.removeFromRight (28));
    row.removeFromRight (10);
    copyButton.setBounds (row.removeFromRight (28));
    row.removeFromRight (2);
    abSwitch.setBounds (row.removeFromRight (78));
    row.removeFromRight (16);

    // Centred in what both sides leave: at a width of 1000 the row has 552 px left from x = 246,
    // so the field is 420 wide at x = 312.
    const auto fieldWidth = juce::jmin (row.getWidth(), presetFieldMaxWidth);
    presetField.setBounds (row.getX() + (row.getWidth() - fieldWidth) / 2, row.getY(), fieldWidth, row.getHeight());

    // In a short window the header takes its height first, then the panel, and the stage gets the
    // rest, down to zero. At a height of 600 the panel starts at 432 and the stage spans 56 to
    // 422, 10 px clear of both.
    const auto ph = juce::jmin (h - hh, controlsPanelHeight);
    controlsPanel.setBounds (0, h - ph, w, ph);
    stageArea.setBounds (rowInsetX, hh + 10, juce::jmax (0, w - 2 * rowInsetX), juce::jmax (0, h - hh - ph - 20));
}
