// Draws docs/fullscreen.png: the full-screen window's content as it fills a 1600 x 900 display,
// the stage behind the floating controls card, on the tracks of the editor pictures, painted
// into the window's opaque pixels as on screen.

#include "FullscreenSheet.h"
#include "SheetKit.h"
#include "WindowShot.h"

#include "editor/FullscreenWindow.h"
#include "editor/VeltraneEditor.h"


bool drawFullscreenPicture (const juce::File& output)
{
    std::vector<std::unique_ptr<VeltraneProcessor>> processors;

    for (const auto* name : { "Kick", "Bass", "Vocals" })
    {
        auto& p = *processors.emplace_back (std::make_unique<VeltraneProcessor>());
        p.setTrackName (name, true);
    }

    processors[0]->setParameterValueWithGesture ("x_pos", 0.35f);
    processors[0]->setParameterValueWithGesture ("trackGain", -4.0f);
    processors[1]->setParameterValueWithGesture ("x_pos", 0.62f);
    processors[1]->setParameterValueWithGesture ("trackGain", -9.0f);
    processors[1]->setParameterValueWithGesture ("spread", 60.0f);
    processors[2]->setParameterValueWithGesture ("spread", 140.0f);
    processors[2]->setParameterValueWithGesture ("sidesHpfFreq", 180.0f);

    juce::SharedResourcePointer<UiShared> ui;
    ui->settings.setValue ("tooltips", false);
    ui->settings.setValue ("fullscreenPanelScale", 1.0);

    VeltraneEditor editor (*processors[0]);
    editor.setSelection ({ processors[0].get(), processors[2].get() }, *processors[2]);
    editor.toggleFullscreen();

    auto& content = editor.fullscreenWindow->content;
    settleStage (content.area.view);
    const auto shot = paintAsWindow (content);
    editor.toggleFullscreen();

    return checkPainted (shot, output.getFileName()) && writePng (shot.pixels, output);
}
