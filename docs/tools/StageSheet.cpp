// Draws docs/stage.png and docs/stage-200.png: the stage area of the real editor as a host's
// window shows it at 100 % and at 200 % (the body scaled into the window, painted into the
// window's opaque pixels), on the tracks of a band mix while it plays: each with its level and
// side share as its audio leaves them, the lead vocal focused with the backing vocals selected,
// the pad hovered, the bass and the close drum microphones mono, the vocal delay bypassed.

#include "SheetKit.h"
#include "StageSheet.h"
#include "WindowShot.h"

#include "editor/VeltraneEditor.h"

#include <iostream>
#include <memory>
#include <vector>

namespace
{
struct Track
{
    const char* name;
    juce::uint32 argb;
    float pan, gainDb, spread;
    float meterDb, sideShare; // what the track's audio gives the hub
    int channelState;
    bool bypassed;
};

constexpr int mono = VeltraneProcessor::monoSource;

const Track tracks[] = {
    { "Kick", 0xffe8553d, 0.5f, -5.0f, 20.0f, -7.0f, 0.0f, mono, false },
    { "Snare", 0xff43a7f5, 0.55f, -5.0f, 30.0f, -9.0f, 0.02f, mono, false },
    { "Hi-hat", 0xff7fd0ff, 0.68f, -12.0f, 40.0f, -18.0f, 0.05f, mono, false },
    { "Tom 1", 0xffe0609a, 0.36f, -3.0f, 30.0f, -30.0f, 0.03f, mono, false },
    { "Floor tom", 0xffc2508a, 0.72f, -6.0f, 30.0f, -34.0f, 0.03f, mono, false },
    { "Overheads", 0xff5b8def, 0.5f, -10.5f, 170.0f, -15.0f, 0.32f, 0, false },
    { "Drum room", 0xff8aa6ff, 0.5f, -18.0f, 190.0f, -21.0f, 0.5f, 0, false },
    { "Bass", 0xff9b6cff, 0.44f, -6.5f, 100.0f, -8.0f, 0.0f, VeltraneProcessor::monoInput, false },
    { "Guitar L", 0xff3fc7c0, 0.1f, -7.0f, 60.0f, -13.0f, 0.1f, 0, false },
    { "Guitar R", 0xff7ee2a8, 0.9f, -7.5f, 60.0f, -14.0f, 0.1f, 0, false },
    { "Acoustic", 0xffd9b38c, 0.28f, -13.0f, 120.0f, -19.0f, 0.24f, 0, false },
    { "Lead guitar", 0xff4fc3a1, 0.64f, -2.5f, 50.0f, -11.0f, 0.14f, 0, false },
    { "Piano", 0xfff5b843, 0.36f, -10.5f, 150.0f, -17.0f, 0.3f, 0, false },
    { "Organ", 0xffb36ae2, 0.2f, -17.0f, 140.0f, -24.0f, 0.28f, 0, false },
    { "Pad", 0xfff0a03c, 0.4f, -24.0f, 200.0f, -22.0f, 0.55f, 0, false },
    { "Strings", 0xffffc870, 0.74f, -16.0f, 180.0f, -20.0f, 0.45f, 0, false },
    { "Brass", 0xffff8a50, 0.27f, -6.0f, 90.0f, -26.0f, 0.18f, 0, false },
    { "Lead vocal", 0xffffd34d, 0.5f, 2.0f, 40.0f, -5.0f, 0.04f, 0, false },
    { "Backing high", 0xfff26f9c, 0.2f, -10.5f, 80.0f, -16.0f, 0.12f, 0, false },
    { "Backing low", 0xffd86fe0, 0.8f, -11.0f, 80.0f, -17.0f, 0.12f, 0, false },
    { "Vocal delay", 0xfff26f5c, 0.64f, -21.0f, 160.0f, -28.0f, 0.36f, 0, true },
    { "Plate", 0xff9ad0ec, 0.46f, -26.0f, 190.0f, -27.0f, 0.62f, 0, false },
    { "Hall", 0xffa0b8ff, 0.58f, -33.0f, 200.0f, -31.0f, 0.7f, 0, false },
    { "Shaker", 0xffc0e070, 0.86f, -20.0f, 40.0f, -25.0f, 0.06f, mono, false },
};

constexpr int focusedTrack = 17;
constexpr int selectedTracks[] = { 18, 19 };
constexpr int hoveredTrack = 14;

struct Picture
{
    float scale;
    const char* fileName;
};

constexpr Picture pictures[] = { { 1.0f, "stage.png" }, { 2.0f, "stage-200.png" } };

void hover (StageView& view, const VeltraneProcessor& track)
{
    for (const auto& v : view.visuals)
    {
        if (v.getProcessor() != &track)
            continue;

        const juce::Point<float> at (v.x, v.y);
        const auto now = juce::Time::getCurrentTime();
        view.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys(),
                                          0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &view, &view, now, at, now, 0, false));

        // The label's badge fades in.
        for (int i = 0; i < 20; ++i)
            view.advanceAnimation();

        return;
    }
}

bool shoot (std::vector<std::unique_ptr<VeltraneProcessor>>& processors, const Picture& picture, const juce::File& folder)
{
    VeltraneEditor editor (*processors[focusedTrack]);
    auto& area = editor.body.stageArea;
    auto& view = area.view;

    // As a host sizes the window; the editor scales its body to fit.
    const auto size = VeltraneEditor::windowSizeFor (picture.scale);
    editor.setSize (size.x, size.y);
    editor.stopTimer();

    juce::Array<VeltraneProcessor*> selection { processors[focusedTrack].get() };

    for (const auto i : selectedTracks)
        selection.add (processors[(size_t) i].get());

    editor.setSelection (selection, *processors[focusedTrack]);
    editor.refreshUi();
    settleStage (view);
    hover (view, *processors[hoveredTrack]);

    const auto shot = paintAsWindow (editor);

    // The framework's own drawing of the same frame, to hold the fast path's picture against.
    view.usePaintCache = false;
    const auto framework = paintAsWindow (editor);
    view.usePaintCache = true;

    // The stage area's card and a little of the body around it, across the whole window.
    const auto crop = editor.getLocalArea (&area, area.getLocalBounds().expanded (0, 8))
                          .withX (0).withWidth (editor.getWidth()).getIntersection (editor.getLocalBounds());
    const auto inside = editor.getLocalArea (&view, view.getLocalBounds()).reduced (2);
    const auto rims = comparePixels (shot.pixels, framework.pixels, inside, 32);
    const auto shades = comparePixels (shot.pixels, framework.pixels, inside, 2);

    std::cout << picture.fileName << ": " << editor.getWidth() << " x " << editor.getHeight() << " window, stage "
              << inside.getWidth() + 4 << " x " << inside.getHeight() + 4 << " px; against the framework's drawing "
              << shades.count << " pixels differ by more than 2 levels, " << rims.count << " by more than 32 (largest "
              << shades.largest << ")" << std::endl;

    return checkPainted (shot, picture.fileName)
        && writePng (shot.pixels.getClippedImage (crop).createCopy(), folder.getChildFile (picture.fileName));
}
} // namespace

bool drawStagePictures (const juce::File& folder)
{
    std::vector<std::unique_ptr<VeltraneProcessor>> processors;

    for (const auto& t : tracks)
    {
        auto& p = *processors.emplace_back (std::make_unique<VeltraneProcessor>());
        p.setTrackName (t.name, true);
        p.setTrackColour (juce::Colour (t.argb), true);
        p.setParameterValueWithGesture ("x_pos", t.pan);
        p.setParameterValueWithGesture ("trackGain", t.gainDb);
        p.setParameterValueWithGesture ("spread", t.spread);
        p.setParameterValueWithGesture ("Bypass", t.bypassed ? 1.0f : 0.0f);
        p.hubEntry.levelDb.store (t.meterDb);
        p.hubEntry.sideShare.store (t.sideShare);
        p.channelState.store (t.channelState);
    }

    processors[focusedTrack]->setPresetName ("Band mix");

    juce::SharedResourcePointer<UiShared> ui;
    ui->settings.setValue ("uiScale", 1.0);
    ui->settings.setValue ("tooltips", false);
    ui->settings.setValue ("gridOpacity", 0.3);
    ui->settings.setValue ("circleScale", 1.0);
    ui->settings.setValue ("heightIsLevel", true);

    auto ok = true;

    for (const auto& picture : pictures)
        ok = shoot (processors, picture, folder) && ok;

    return ok;
}
