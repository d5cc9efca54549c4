// Draws docs/stage.png: the stage with a handful of real tracks in the process's hub, in
// level mode (the focused vocal, a selection of two, a hovered pad, a mono bass, a bypassed
// effect) and in frequency mode (heights from each track's spectral centroid).

#include "SheetKit.h"
#include "StageSheet.h"

#include "editor/StageView.h"
#include "ui/LookAndFeel.h"
#include "ui/Theme.h"

#include <memory>
#include <vector>

namespace
{
using namespace cstl::ui;

constexpr int stageWidth = 760;
constexpr int stageHeight = 500;
constexpr int margin = 30;
constexpr int headingHeight = 70;
constexpr int pictureWidth = 2 * stageWidth + 3 * margin;
constexpr int pictureHeight = stageHeight + headingHeight + 50;
constexpr float pictureScale = 1.5f;

struct Track
{
    const char* name;
    juce::uint32 argb;
    float pan, gainDb, spread, levelDb, sideShare, centroidHz;
    int channelState;
    bool bypassed;
};

const Track tracks[] = {
    { "Kick", 0xffe0609a, 0.5f, -4.0f, 20.0f, -8.0f, 0.02f, 70.0f, 0, false },
    { "Bass", 0xff9b6cff, 0.4f, -11.0f, 100.0f, -12.0f, 0.0f, 120.0f, VeltraneProcessor::monoInput, false },
    { "Snare", 0xff43a7f5, 0.56f, -2.0f, 60.0f, -10.0f, 0.08f, 900.0f, 0, false },
    { "Guitars L", 0xff3fc7c0, 0.16f, -9.0f, 70.0f, -16.0f, 0.12f, 1500.0f, 0, false },
    { "Guitars R", 0xff7ee2a8, 0.84f, -9.5f, 70.0f, -17.0f, 0.12f, 1700.0f, 0, false },
    { "Lead vocal", 0xffffd34d, 0.5f, 2.0f, 40.0f, -6.0f, 0.05f, 2200.0f, 0, false },
    { "Pad", 0xfff0a03c, 0.3f, -20.0f, 180.0f, -22.0f, 0.45f, 600.0f, 0, false },
    { "Delay FX", 0xfff26f5c, 0.72f, -24.0f, 140.0f, -30.0f, 0.3f, 3000.0f, 0, true },
};

void drawHeading (juce::Graphics& g, const juce::String& text, float x, float y)
{
    drawLabelText (g, text, { x, y, (float) stageWidth, 16.0f }, juce::Justification::centredLeft, 10.0f, colours::textMid, true);
}
} // namespace

bool drawStageSheet (const juce::File& output)
{
    juce::SharedResourcePointer<InstanceHub> hub;
    juce::SharedResourcePointer<UiShared> ui;
    LookAndFeel lnf;
    std::vector<std::unique_ptr<VeltraneProcessor>> processors;

    for (const auto& t : tracks)
    {
        auto p = std::make_unique<VeltraneProcessor>();
        p->setTrackName (t.name, true);
        p->setTrackColour (juce::Colour (t.argb), true);
        p->setParameterValueWithGesture ("x_pos", t.pan);
        p->setParameterValueWithGesture ("trackGain", t.gainDb);
        p->setParameterValueWithGesture ("spread", t.spread);
        p->setParameterValueWithGesture ("Bypass", t.bypassed ? 1.0f : 0.0f);
        p->hubEntry.levelDb.store (t.levelDb);
        p->hubEntry.sideShare.store (t.sideShare);
        p->hubEntry.centroidHz.store (t.centroidHz);
        p->channelState.store (t.channelState);
        processors.push_back (std::move (p));
    }

    ui->settings.setValue ("gridOpacity", 0.3);
    ui->settings.setValue ("circleScale", 1.0);

    juce::Image picture (juce::Image::ARGB, (int) (pictureWidth * pictureScale), (int) (pictureHeight * pictureScale), true);

    {
        juce::Graphics g (picture);
        g.addTransform (juce::AffineTransform::scale (pictureScale));
        drawSheetBackdrop (g, pictureWidth, pictureHeight, "Veltrane stage");

        const struct { bool levelMode; const char* heading; } modes[] = {
            { true, "Height is level: vocal focused, guitars selected, pad hovered, bass mono, delay bypassed" },
            { false, "Height is frequency: each track's spectral centroid" },
        };

        auto x = margin;

        for (const auto& mode : modes)
        {
            ui->settings.setValue ("heightIsLevel", mode.levelMode);

            StageView view (*hub, *ui);
            view.setLookAndFeel (&lnf);
            view.setSize (stageWidth, stageHeight);
            settleStage (view);

            if (mode.levelMode)
            {
                view.selection = { processors[3].get(), processors[4].get(), processors[5].get() };
                view.focused = processors[5].get();
                const auto pad = view.getVisual (6);
                view.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { pad.x, pad.y },
                                                  juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &view, &view,
                                                  juce::Time::getCurrentTime(), { pad.x, pad.y }, juce::Time::getCurrentTime(), 0, false));

                for (int i = 0; i < 20; ++i)
                    view.advanceAnimation();
            }

            drawHeading (g, mode.heading, (float) x, (float) headingHeight - 20.0f);

            {
                juce::Graphics::ScopedSaveState saved (g);
                g.setOrigin ({ x, headingHeight });
                g.reduceClipRegion (view.getLocalBounds());
                view.paintEntireComponent (g, true);
            }

            view.setLookAndFeel (nullptr);
            x += stageWidth + margin;
        }

        g.setColour (colours::textDim);
        g.setFont (makeFont (11.0f));
        g.drawText ("Drawn at scale 1.5 by VeltraneDocSheet (scripts/make-docs)",
                    juce::Rectangle<float> ((float) margin, (float) pictureHeight - 30.0f, 500.0f, 16.0f), juce::Justification::topLeft, false);
    }

    ui->settings.setValue ("heightIsLevel", true);
    processors.clear();

    output.deleteFile();
    juce::FileOutputStream stream (output);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (picture, stream);
}
