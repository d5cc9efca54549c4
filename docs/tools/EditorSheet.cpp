// Draws docs/editor-*.png: the real editor on five tracks of one process, as a host's window
// shows it at 200 % (the body scaled into the window, painted into the window's opaque
// pixels), with each vertical axis and with the settings sheet open.

#include "EditorSheet.h"
#include "SheetKit.h"
#include "WindowShot.h"

#include "editor/VeltraneEditor.h"

#include <iostream>

namespace
{
struct Track
{
    const char* name;
    juce::uint32 colour;
    float pan, spread, level;
    bool bypassed;
};

const Track tracks[] = {
    { "Kick", 0xffe8553d, 0.5f, 40.0f, -4.0f, false },
    { "Bass", 0xfff0a33a, 0.46f, 60.0f, -6.5f, false },
    { "Vocals", 0xff4fc3a1, 0.52f, 110.0f, -2.0f, false },
    { "Guitars", 0xff5b8def, 0.22f, 170.0f, -9.0f, false },
    { "Keys", 0xffb36ae2, 0.78f, 140.0f, -12.0f, true },
};
} // namespace

bool drawEditorPictures (const juce::File& folder)
{
    std::vector<std::unique_ptr<VeltraneProcessor>> processors;

    for (const auto& track : tracks)
    {
        auto& p = *processors.emplace_back (std::make_unique<VeltraneProcessor>());
        p.setTrackName (track.name, true);
        p.setTrackColour (juce::Colour (track.colour), true);
        p.setParameterValueWithGesture ("x_pos", track.pan);
        p.setParameterValueWithGesture ("spread", track.spread);
        p.setParameterValueWithGesture ("trackGain", track.level);
        p.setParameterValueWithGesture ("Bypass", track.bypassed ? 1.0f : 0.0f);
    }

    processors[0]->setPresetName ("Mix bus layout");

    juce::SharedResourcePointer<UiShared> ui;
    ui->settings.setValue ("uiScale", 1.0);
    ui->settings.setValue ("tooltips", false);

    const auto shoot = [&] (bool heightIsLevel, bool sheetOpen, const char* fileName)
    {
        ui->settings.setValue ("heightIsLevel", heightIsLevel);
        VeltraneEditor editor (*processors[0]);
        // As a host sizes the window on a display at 200 %; the editor scales its body to fit.
        const auto size = VeltraneEditor::windowSizeFor (2.0f);
        editor.setSize (size.x, size.y);
        editor.stopTimer();
        editor.setSelection ({ processors[0].get(), processors[2].get() }, *processors[2]);

        if (sheetOpen)
            editor.toggleSettings();

        editor.refreshUi();

        settleStage (editor.body.stageArea.view);

        const auto shot = paintAsWindow (editor);

        return checkPainted (shot, fileName) && writePng (shot.pixels, folder.getChildFile (fileName));
    };

    return shoot (true, false, "editor-level.png")
        && shoot (false, false, "editor-frequency.png")
        && shoot (true, true, "editor-settings.png");
}
