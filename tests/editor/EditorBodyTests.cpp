// The editor's body: the header row's layout, what it paints and the buttons' set-up.

#include "editor/VeltraneEditor.h"

#include "support/TestEnvironment.h"
#include "support/UiTestKit.h"

#include <gtest/gtest.h>

namespace
{
struct BodyFixture : ::testing::Test
{
    veltrane::test::ScopedTempHome home;
    VeltraneProcessor processor;
    VeltraneEditor editor { processor };
    VeltraneEditor::Body& body = editor.body;
};

using EditorBody = BodyFixture;
} // namespace

TEST_F (EditorBody, LaysOutTheHeaderStageAndPanelAtItsLogicalSize)
{
    body.setBounds (0, 0, 930, 700);
    body.resized();

    struct Row { const char* name; juce::Rectangle<int> actual, expected; };
    const Row rows[] = {
        { "header", body.headerArea, { 0, 0, 930, 46 } },
        { "bypass", body.bypassButton.getBounds(), { 12, 8, 30, 30 } },
        { "settings", body.settingsButton.getBounds(), { 46, 8, 30, 30 } },
        { "preset field", body.presetField.getBounds(), { 277, 8, 420, 30 } },
        { "A/B", body.abSwitch.getBounds(), { 744, 8, 78, 30 } },
        { "copy", body.copyButton.getBounds(), { 824, 8, 28, 30 } },
        { "undo", body.undoButton.getBounds(), { 862, 8, 28, 30 } },
        { "redo", body.redoButton.getBounds(), { 890, 8, 28, 30 } },
        { "stage area", body.stageArea.getBounds(), { 12, 56, 906, 466 } },
        { "controls panel", body.controlsPanel.getBounds(), { 0, 532, 930, 168 } },
        { "stage view", body.stageArea.view.getBounds(), { 2, 2, 902, 462 } },
    };

    for (const auto& row : rows)
        EXPECT_EQ (row.actual, row.expected) << row.name;

    // The list hangs above the corner buttons, as tall as its rows (one instance here).
    EXPECT_EQ (body.stageArea.list.getBounds(), juce::Rectangle<int> (592, 466 - 44 - 94 - 8, 300, 94));
}

TEST_F (EditorBody, PresetFieldTakesAllTheRoomLeftWhenLessThanItsWidth)
{
    struct Row { int width; juce::Rectangle<int> field; };
    const Row rows[] = {
        { 930, { 277, 8, 420, 30 } },
        { 1100, { 362, 8, 420, 30 } },
        { 800, { 246, 8, 352, 30 } }, // 352 left between the title and the A/B switch
        { 400, { 246, 8, 0, 30 } },
    };

    for (const auto& row : rows)
    {
        body.setBounds (0, 0, row.width, 700);
        EXPECT_EQ (body.presetField.getBounds(), row.field) << row.width;
        EXPECT_EQ (body.redoButton.getRight(), juce::jmax (12 + 30 + 4 + 30 + 170, row.width - 12)) << row.width;
    }

    // No room at all: every size stays at zero or more.
    body.setBounds (0, 0, 10, 20);
    EXPECT_GE (body.stageArea.getHeight(), 0);
    EXPECT_EQ (body.headerArea.getHeight(), 20);
}

TEST_F (EditorBody, PaintsTheHeaderBandItsTwoSeparatorsAndTheTitle)
{
    body.setBounds (0, 0, 930, 700);
    const auto shot = veltrane::test::renderComponent (body);

    // Free header space right of the preset field: the band, the dark line, the faint line.
    const auto band = shot.pixel (730, 30);
    const auto dark = shot.pixel (730, 45);
    const auto faint = shot.pixel (730, 46);
    const auto below = shot.pixel (730, 50);
    EXPECT_LT (dark.getBrightness(), band.getBrightness());
    EXPECT_GT (faint.getBrightness(), below.getBrightness());
    EXPECT_LT (band.getBrightness(), below.getBrightness());

    // The title's ink stays inside its box, left of the preset field.
    const auto title = shot.inkBounds (band, 40, { 112.0f, 9.0f, 160.0f, 28.0f });
    EXPECT_FALSE (title.isEmpty());
    EXPECT_GE (title.getX(), 112.0f);
    EXPECT_LE (title.getRight(), 262.0f);
}

TEST_F (EditorBody, ButtonsAreSetUpAlikeWithTheirIconsAndTooltips)
{
    struct Row { cstl::ui::IconButton& button; const char* name; int icon; };
    const Row rows[] = {
        { body.bypassButton, "Bypass", 3 }, { body.settingsButton, "Settings", 4 }, { body.copyButton, "Copy", 0 },
        { body.undoButton, "Undo", 9 },     { body.redoButton, "Redo", 10 },
    };

    for (const auto& row : rows)
    {
        EXPECT_EQ (row.button.getName(), row.name);
        EXPECT_EQ (row.button.iconType, row.icon);
        EXPECT_TRUE (row.button.toggledAccent);
        EXPECT_FLOAT_EQ (row.button.strokeScale, 1.6f);
        EXPECT_FALSE (row.button.getClickingTogglesState());
        EXPECT_TRUE (row.button.getTooltip().isNotEmpty());
    }

    EXPECT_EQ (body.undoButton.getTooltip(), "Undo (Ctrl+Z)");
    EXPECT_EQ (body.presetField.getTooltip(), "Presets");
    EXPECT_EQ (body.abSwitch.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // Later children lie above earlier ones; the editor's overlays above them all.
    EXPECT_LT (body.getIndexOfChildComponent (&body.bypassButton), body.getIndexOfChildComponent (&body.stageArea));
    EXPECT_LT (body.getIndexOfChildComponent (&body.stageArea), body.getIndexOfChildComponent (&body.controlsPanel));
    EXPECT_GT (body.getIndexOfChildComponent (&editor.settingsSheet), body.getIndexOfChildComponent (&body.controlsPanel));
}
