// Draws docs/list-and-panel.png: the instance list with five tracks, three of them selected,
// and the controls panel for that selection, once focused on a stereo track and once on the
// mono one.

#include "PanelsSheet.h"

#include "editor/ControlsPanel.h"
#include "editor/InstanceList.h"
#include "ui/LookAndFeel.h"
#include "ui/Theme.h"

#include <vector>

namespace
{
using namespace cstl::ui;

// Builds one processor per track, puts parameter values, a meter level and a mono state on them by
// hand, and paints the real list and panel from those processors into an image. The processors
// come first and outlive the components, which are given plain pointers and references to them.
// One selection serves the list and both panels; only the focused track changes between the
// panels. The image is written to the file once the Graphics on it has ended.
constexpr int sheetWidth = 1000;
constexpr int sheetHeight = 820;
constexpr float sheetScale = 2.0f;

struct Track
{
    const char* name;
    juce::uint32 colour;
    // levelDb is the track's gain setting and goes into the trackGain parameter, while meterDb is
    // the signal level and goes into the hub entry.
    float pan, spread, levelDb, meterDb;
    bool bypassed;
};

// The order counts: the drawing code picks tracks by index, with 0, 1 and 2 selected, 0 and 2
// focused in turn, and row 4 under the mouse.
const Track tracks[] = {
    { "Lead vocal", 0xffe0609a, 0.45f, 130.0f, -3.5f, -14.0f, false },
    { "Backing vocals", 0xff9b6cff, 0.3f, 160.0f, -8.0f, -22.0f, false },
    { "Bass DI", 0xff43a7f5, 0.5f, 100.0f, -2.0f, -10.0f, false },
    { "Drum room", 0xff3fc7c0, 0.5f, 180.0f, -12.0f, -60.0f, true },
    { "Keys", 0xffffd34d, 0.7f, 120.0f, -6.5f, -26.0f, false },
};

// A label over each drawing, and the words under it.
void label (juce::Graphics& g, const juce::String& heading, float x, float y)
{
    drawLabelText (g, heading, { x, y, 900.0f, 16.0f }, juce::Justification::centredLeft, 10.0f, colours::textMid, true);
}

void drawComponent (juce::Graphics& g, juce::Component& c, int x, int y)
{
    // Unlike the size, which the caller must have set before, the place comes from x and y; the
    // component's own position plays no part. The saved state restores the origin afterwards.
    juce::Graphics::ScopedSaveState saved (g);
    g.setOrigin ({ x, y });
    c.paintEntireComponent (g, true);
}
} // namespace

bool drawListAndPanel (const juce::File& output)
{
    // Held by pointer, so a processor keeps its address when the vector grows and the raw pointers
    // taken below stay valid.
    std::vector<std::unique_ptr<VeltraneProcessor>> processors;

    for (const auto& t : tracks)
    {
        auto p = std::make_unique<VeltraneProcessor>();
        p->setTrackName (t.name, true);
        p->setTrackColour (juce::Colour (t.colour), true);
        p->setParameterValue ("x_pos", t.pan);
        p->setParameterValue ("spread", t.spread);
        p->setParameterValue ("trackGain", t.levelDb);
        p->setParameterValue ("Bypass", t.bypassed ? 1.0f : 0.0f);
        // No audio runs here to produce a meter reading, so it is written straight into the entry.
        p->hubEntry.levelDb = t.meterDb;
        processors.push_back (std::move (p));
    }

    auto& lead = *processors[0];
    auto& bass = *processors[2];
    lead.setParameterValue ("sidesHpfFreq", 140.0f);
    lead.setParameterValue ("sidesHpfQ", 0.9f);
    lead.setParameterValue ("sidesHpfSlope", 3.0f);
    // Set directly, as no host gives this track a mono input. The second panel needs it to show
    // the side controls switched off.
    bass.channelState = VeltraneProcessor::monoInput;

    const juce::Array<VeltraneProcessor*> selected { &lead, processors[1].get(), &bass };

    LookAndFeel lnf;
    // Keeps the shared UI state alive for the whole drawing; the panels get a reference to it.
    juce::SharedResourcePointer<UiShared> ui;
    juce::Image sheet (juce::Image::ARGB, (int) (sheetWidth * sheetScale), (int) (sheetHeight * sheetScale), true);

    {
        juce::Graphics g (sheet);
        g.addTransform (juce::AffineTransform::scale (sheetScale));
        paintBackground (g, { 0.0f, 0.0f, (float) sheetWidth, (float) sheetHeight });

        g.setColour (colours::text);
        g.setFont (makeDisplayFont (24.0f));
        g.drawText ("Veltrane instance list and controls panel", juce::Rectangle<float> (30, 18, 600, 32),
                    juce::Justification::centredLeft, false);

        // The list is given the hub, not the vector of processors; target and selection are then
        // set by hand in place of clicks.
        InstanceList list (lead.hub.getObject());
        list.setLookAndFeel (&lnf);
        list.setSize (300, list.getContentHeight());
        list.target = &lead;
        list.selection = selected;
        // A mouse position in the list's own coordinates. Rows count from 0, so four pitches below
        // the first row is the fifth, Keys, and 10 more puts the point inside that row rather than
        // on its edge.
        list.hoverPos = { 150, InstanceList::firstRowY + 4 * InstanceList::rowPitch + 10 };
        label (g, "Instance list: three tracks selected, Lead vocal focused, Drum room bypassed, Keys under the mouse", 30.0f, 70.0f);
        drawComponent (g, list, 50, 100);
        list.setLookAndFeel (nullptr);

        g.setColour (colours::textDim);
        g.setFont (makeFont (11.0f));
        g.drawText ("Rows: colour, name, pan, spread and level, the level meter and the bypass switch",
                    juce::Rectangle<float> (380, 110, 560, 16), juce::Justification::centredLeft, false);
        g.drawText ("Click: pick.  Ctrl+click: add or remove.  Shift+click: add a range.  Double-click: rename.",
                    juce::Rectangle<float> (380, 130, 560, 16), juce::Justification::centredLeft, false);

        // Each heading stands 26 above its panel. The first panel covers 400 to 568, the second
        // heading starts at 584, and the second panel ends at 778, above the footer at 796.
        const struct { VeltraneProcessor* target; const char* heading; int y; } panels[] = {
            { &lead, "Controls panel: the same three tracks, focused on the stereo Lead vocal", 400 },
            { &bass, "Focused on Bass DI, a mono input: its side controls are off and say why", 610 },
        };

        for (const auto& shown : panels)
        {
            // A fresh panel for each pass, so nothing carries over from the previous focus.
            ControlsPanel panel (*ui);
            panel.setLookAndFeel (&lnf);
            panel.setBounds (0, 0, 930, 168);
            panel.setTarget (*shown.target);
            panel.setSelection (selected);

            label (g, shown.heading, 35.0f, (float) shown.y - 26.0f);
            drawComponent (g, panel, 35, shown.y);
            panel.setLookAndFeel (nullptr);
        }

        g.setColour (colours::textDim);
        g.setFont (makeFont (11.0f));
        g.drawText ("Drawn at scale 2 by VeltraneDocSheet (scripts/make-docs)",
                    juce::Rectangle<float> (30.0f, (float) sheetHeight - 24.0f, 400.0f, 16.0f), juce::Justification::topLeft, false);
    }

    // Removes an earlier picture, since the stream would otherwise append to it.
    output.deleteFile();
    juce::FileOutputStream stream (output);
    juce::PNGImageFormat png;
    // When the stream didn't open, the encoder isn't run and the caller gets false.
    return stream.openedOk() && png.writeImageToStream (sheet, stream);
}
