// Draws docs/theme-sheet.png: the nineteen icons, the themed framework controls and the
// plug-in's own controls, so a reader sees the plug-in's look without a host; and next to it
// presets-and-settings.png with the preset field, the preset browser and the settings sheet,
// stage.png and stage-200.png with the editor's stage at 100 % and 200 %, list-and-panel.png
// with the instance list and the controls panel, editor-*.png with the whole editor, and
// fullscreen.png with the full-screen stage and its controls card.
// Usage: VeltraneDocSheet <output.png>

#include "EditorSheet.h"
#include "FullscreenSheet.h"
#include "PanelsSheet.h"
#include "SheetKit.h"
#include "PresetsSheet.h"
#include "StageSheet.h"

#include "engine/VeltraneProcessor.h"
#include "ui/ABSwitch.h"
#include "ui/IconButton.h"
#include "ui/Icons.h"
#include "ui/Knob.h"
#include "ui/LedButton.h"
#include "ui/LookAndFeel.h"
#include "ui/Segmented.h"
#include "ui/Theme.h"
#include "ui/Toast.h"
#include "ui/ValueBox.h"

#include <cstdlib>
#include <iostream>

namespace
{
using namespace cstl::ui;

// Draws the theme sheet in memory, then has helpers from the other headers draw the remaining
// pictures, and writes the theme sheet's own file last. The functions here get a Graphics that
// main has already scaled by two, so their positions are in unscaled sheet units. They build the
// controls as locals, force the wanted state onto them and paint them through paintAt, or call the
// LookAndFeel directly where a real menu or tooltip would need a window. The environment has to be
// set before JUCE starts, and the temporary home has to last until the final picture is drawn. An
// exit code of 0 means that each picture reported success.
constexpr int sheetWidth = 980;
constexpr int sheetHeight = 960;
constexpr float sheetScale = 2.0f;
// Minus and plus three quarters of pi, 135 degrees to each side of twelve o'clock, so a knob
// sweeps 270 degrees.
constexpr float knobStart = -2.35619449f;
constexpr float knobEnd = 2.35619449f;

// Indexed by icon number, so the order has to follow the constants in icons. The size is
// icons::count: a surplus name fails to compile, but a missing one leaves a null pointer at the
// end.
const char* const iconNames[icons::count] = {
    "copy", "chevron left", "chevron right", "power", "gear", "expand", "collapse", "key", "three lines", "undo",
    "redo", "padlock closed", "padlock open", "cross", "link", "three lines", "plus", "minus", "help"
};

void drawHeading (juce::Graphics& g, const juce::String& text, float x, float y)
{
    drawLabelText (g, text, { x, y, 400.0f, 16.0f }, juce::Justification::centredLeft, 10.0f, colours::textMid, true);
}

void drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                  juce::Justification justification = juce::Justification::centredTop)
{
    g.setColour (colours::textDim);
    g.setFont (makeFont (11.0f));
    g.drawText (text, area, justification, false);
}

// Paints a component at a place on the sheet, as its window would.
void paintAt (juce::Graphics& g, juce::Component& component, juce::Rectangle<int> bounds)
{
    // Sizing comes first because it is what makes a component lay out its children. The position
    // set here doesn't move the drawing, since painting starts at the component's own origin.
    component.setBounds (bounds);
    juce::Graphics::ScopedSaveState saved (g);
    // Moves the origin to the place on the sheet. The saved state above puts it back on return, so
    // the next caller again draws in sheet coordinates.
    g.setOrigin (bounds.getPosition());
    // Paints the children as well as the component itself; true ignores the component's own alpha.
    component.paintEntireComponent (g, true);
}

void drawIcons (juce::Graphics& g, juce::Rectangle<float> area)
{
    drawHeading (g, "Icons (0 to 18)", area.getX(), area.getY());

    // Ten icons to a row: the 920 wide area that main passes gives cells of 92.
    const float cell = area.getWidth() / 10.0f;

    for (int i = 0; i < icons::count; ++i)
    {
        // Column is i % 10 and row is i / 10. Icon 13 in main's area at (30, 64) gets column 3,
        // row 1, so its cell starts at x = 30 + 3 * 92 = 306 and y = 64 + 24 + 84 = 172.
        const auto cellArea = juce::Rectangle<float> (area.getX() + (float) (i % 10) * cell,
                                                      area.getY() + 24.0f + (float) (i / 10) * 84.0f, cell, 80.0f);
        // withSizeKeepingCentre centres in both directions, then withY pulls the square back to
        // the cell's top, so just the horizontal centring remains and the caption has room below.
        fillSurface (g, cellArea.withSizeKeepingCentre (44.0f, 44.0f).withY (cellArea.getY()), 8.0f, colours::backgroundDeep);

        g.setColour (i == icons::power ? colours::accent : colours::text);
        // The offset of 10 is (44 - 24) / 2, which centres the 24 px icon in its 44 px square.
        drawIcon (g, i, cellArea.withSizeKeepingCentre (24.0f, 24.0f).withY (cellArea.getY() + 10.0f), 1.6f);

        drawCaption (g, juce::String (i) + " " + iconNames[i], cellArea.withTrimmedTop (50.0f));
    }
}

void drawButtons (juce::Graphics& g, LookAndFeel& lnf, float x, float y)
{
    drawHeading (g, "Buttons", x, y);

    juce::TextButton save ("Save preset"), disabled ("Disabled");
    disabled.setEnabled (false);

    for (auto* b : { &save, &disabled })
        b->setLookAndFeel (&lnf);

    paintAt (g, save, { (int) x, (int) y + 24, 120, 28 });
    paintAt (g, disabled, { (int) x + 130, (int) y + 24, 120, 28 });

    juce::ToggleButton on ("Snap to grid"), off ("Show labels");
    on.setToggleState (true, juce::dontSendNotification);

    for (auto* t : { &on, &off })
        t->setLookAndFeel (&lnf);

    paintAt (g, on, { (int) x, (int) y + 64, 130, 24 });
    paintAt (g, off, { (int) x + 140, (int) y + 64, 130, 24 });

    // The list's type is spelled out because it mixes TextButton and ToggleButton pointers, from
    // which no common type can be deduced. A component refers to its look without owning it;
    // clearing the look here ends that tie before the controls go.
    for (auto* c : std::initializer_list<juce::Component*> { &save, &disabled, &on, &off })
        c->setLookAndFeel (nullptr);
}

void drawKnobs (juce::Graphics& g, LookAndFeel& lnf, float x, float y)
{
    drawHeading (g, "Knobs and slider", x, y);

    // The bipolar and ticks values have no setter on juce::Slider, so they travel to the
    // LookAndFeel as component properties. Both are set before the knob is painted.
    const struct { const char* caption; double value; bool bipolar, enabled; int ticks; } knobs[] = {
        { "Spread", 0.7, false, true, 11 },
        { "Pan (bipolar)", 0.3, true, true, 11 },
        { "Resonance, off", 0.4, false, false, 11 },
        { "No ticks", 0.55, false, true, 0 },
    };

    float kx = x;

    for (const auto& k : knobs)
    {
        juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        knob.setLookAndFeel (&lnf);
        // JUCE expects rotary angles that aren't negative, so a full turn is added to both ends.
        // The start becomes about 3.93 and the end about 8.64, which points the same way and keeps
        // the 270 degree sweep. The final true stops a drag at the ends.
        knob.setRotaryParameters (knobStart + juce::MathConstants<float>::twoPi, knobEnd + juce::MathConstants<float>::twoPi, true);
        knob.setRange (0.0, 1.0);
        knob.setValue (k.value, juce::dontSendNotification);
        knob.setEnabled (k.enabled);
        knob.getProperties().set ("bipolar", k.bipolar);
        knob.getProperties().set ("ticks", k.ticks);

        paintAt (g, knob, { (int) kx, (int) y + 22, 72, 72 });
        // The caption is 20 wider than the 72 px knob and starts 10 to its left, so it stays
        // centred. At 92 wide it still fits the step of 96 between knobs.
        drawCaption (g, k.caption, { kx - 10.0f, y + 98.0f, 92.0f, 16.0f });
        knob.setLookAndFeel (nullptr);
        kx += 96.0f;
    }

    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lnf);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.62, juce::dontSendNotification);
    paintAt (g, slider, { (int) x, (int) y + 124, 370, 24 });
    slider.setLookAndFeel (nullptr);
}

// The area must be as high as the rows below add up to, because the clip cuts off the rest. The
// rows take 4 + 22 + 3 * 28 + 9 + 2 * 28 = 175, and 4 more at the bottom make the 179 that main
// passes.
void drawMenu (juce::Graphics& g, LookAndFeel& lnf, juce::Rectangle<int> area)
{
    drawHeading (g, "Popup menu", (float) area.getX(), (float) area.getY() - 24.0f);

    // The menu window's clip: its background fills everything it may paint.
    juce::Graphics::ScopedSaveState saved (g);
    g.setOrigin (area.getPosition());
    // The clip is given from zero because the origin has already moved to the menu's corner.
    g.reduceClipRegion (area.withZeroOrigin());
    lnf.drawPopupMenuBackground (g, area.getWidth(), area.getHeight());

    const juce::Colour trackColour (0xff4fb3ff);
    int y = 4;
    const auto w = area.getWidth();

    lnf.drawPopupMenuSectionHeader (g, { 0, y, w, 22 }, "Track");
    y += 22;
    // The five flags are, in order: separator, active, highlighted, ticked, has a submenu. This
    // row is active and highlighted, as under the mouse. After the text and the shortcut come an
    // optional icon and an optional text colour, both pointers that may be null.
    lnf.drawPopupMenuItem (g, { 0, y, w, 28 }, false, true, true, false, false, "Rename...", "", nullptr, nullptr);
    y += 28;
    lnf.drawPopupMenuItem (g, { 0, y, w, 28 }, false, true, false, false, true, "Colour", "", nullptr, nullptr);
    y += 28;
    // The colour is passed by address, so trackColour has to be a named variable that lives
    // through the call.
    lnf.drawPopupMenuItem (g, { 0, y, w, 28 }, false, true, false, true, false, "Sky blue", "", nullptr, &trackColour);
    y += 28;
    lnf.drawPopupMenuItem (g, { 0, y, w, 9 }, true, true, false, false, false, "", "", nullptr, nullptr);
    y += 9;
    lnf.drawPopupMenuItem (g, { 0, y, w, 28 }, false, true, false, true, false, "Bypass", "Ctrl+B", nullptr, nullptr);
    y += 28;
    lnf.drawPopupMenuItem (g, { 0, y, w, 28 }, false, false, false, false, false, "Reset spread", "", nullptr, nullptr);
}

void drawTooltip (juce::Graphics& g, LookAndFeel& lnf, float x, float y)
{
    drawHeading (g, "Tooltip", x, y - 24.0f);

    const juce::String tip ("Spread: the width of the side signal. 100 % leaves the track as it is, "
                            "0 % folds it to mono.");
    // A tooltip opens 14 px right of and 22 px below the mouse.
    const auto bounds = lnf.getTooltipBounds (tip, { (int) x - 14, (int) y - 22 }, { 0, 0, sheetWidth, sheetHeight });

    juce::Graphics::ScopedSaveState saved (g);
    g.setOrigin (bounds.getPosition());
    lnf.drawTooltip (g, tip, bounds.getWidth(), bounds.getHeight());
}

void drawSurfaces (juce::Graphics& g, float x, float y)
{
    drawHeading (g, "Card, surface and LED dots", x, y);

    drawCard (g, { x, y + 24.0f, 150.0f, 80.0f }, 10.0f, juce::Colour (0xff202227));
    drawLabelText (g, "Card", { x + 14.0f, y + 32.0f, 120.0f, 16.0f }, juce::Justification::centredLeft, 10.0f, colours::textMid, true);

    fillSurface (g, { x + 170.0f, y + 40.0f, 120.0f, 30.0f }, 6.0f, colours::backgroundDeep);
    g.setColour (colours::text);
    g.setFont (makeFont (13.0f, true));
    g.drawText ("-3.5 dB", juce::Rectangle<float> (x + 170.0f, y + 40.0f, 120.0f, 30.0f), juce::Justification::centred, false);

    const struct { bool on, dim; const char* caption; } dots[] = { { true, false, "on" }, { true, true, "dim" }, { false, false, "off" } };
    float dx = x + 320.0f;

    for (const auto& d : dots)
    {
        drawGlowDot (g, { dx, y + 56.0f }, 5.0f, d.on, d.dim);
        // The caption is 40 wide and starts 20 left of the dot's centre, which dx holds, so it is
        // centred below it. The step of 44 keeps neighbouring captions apart.
        drawCaption (g, d.caption, { dx - 20.0f, y + 74.0f, 40.0f, 16.0f });
        dx += 44.0f;
    }
}

// The plug-in's own controls, in the states a user meets them in.
void drawControls (juce::Graphics& g, LookAndFeel& lnf, float x, float y)
{
    drawHeading (g, "Controls", x, y);

    const auto top = (int) y + 24;
    // Running left edge of the top row, moved on by each group. From x = 30 the icon buttons start
    // at 30, the LED buttons at 276, the segmented control at 618 and the A/B switches at 814. The
    // last switch ends at 952, inside the sheet's 980, so a wider group has little room to grow.
    int cx = (int) x;

    {
        IconButton bypass ("Bypass", icons::power), settings ("Settings", icons::gear), copy ("Copy", icons::copy),
            undo ("Undo", icons::undo), redo ("Redo", icons::redo);
        bypass.setToggleState (true, juce::dontSendNotification);
        // No mouse exists here, so the hover look is forced by setting the button's state
        // directly.
        settings.setState (juce::Button::buttonOver);
        copy.flashing = true;
        undo.setEnabled (false);

        const struct { IconButton* button; const char* caption; } buttons[] = {
            { &bypass, "toggled" }, { &settings, "hover" }, { &copy, "flashing" }, { &undo, "disabled" }, { &redo, "idle" },
        };

        for (const auto& b : buttons)
        {
            paintAt (g, *b.button, { cx, top, 36, 30 });
            drawCaption (g, b.caption, { (float) cx - 8.0f, (float) top + 34.0f, 52.0f, 16.0f });
            cx += 46;
        }
    }

    cx += 16;

    {
        LedButton on ("Gain match"), off ("Gain match"), disabled ("Off");
        on.setToggleState (true, juce::dontSendNotification);
        disabled.setEnabled (false);

        const struct { LedButton* button; int width; const char* caption; } leds[] = {
            { &on, 110, "on" }, { &off, 110, "off" }, { &disabled, 74, "disabled" },
        };

        for (const auto& l : leds)
        {
            paintAt (g, *l.button, { cx, top + 2, l.width, 26 });
            drawCaption (g, l.caption, { (float) cx, (float) top + 34.0f, (float) l.width, 16.0f });
            cx += l.width + 12;
        }
    }

    cx += 12;

    {
        Segmented axis ({ "Frequency", "Level" });
        axis.selected = 1;
        axis.hoverIndex = 0;
        paintAt (g, axis, { cx, top + 1, 180, 28 });
        drawCaption (g, "segmented, hover on the left", { (float) cx, (float) top + 34.0f, 180.0f, 16.0f });
        cx += 196;
    }

    {
        ABSwitch a, b;
        // The first switch keeps its default state; this one is turned over, so the two sides can
        // be compared.
        b.isB = true;
        paintAt (g, a, { cx, top + 2, 64, 26 });
        paintAt (g, b, { cx + 74, top + 2, 64, 26 });
        drawCaption (g, "A/B switch", { (float) cx, (float) top + 34.0f, 138.0f, 16.0f });
    }

    // A knob row as the controls panel shows it, on a processor's own parameters.
    VeltraneProcessor processor;
    // These are values in the parameters' own ranges, not 0 to 1, as 140 and -4.5 show. They are
    // set before the knobs are built on the same parameters. The processor is declared outside the
    // loop because each Knob works on its apvts and must not outlive it.
    processor.setParameterValue ("x_pos", 0.35f);
    processor.setParameterValue ("spread", 140.0f);
    processor.setParameterValue ("trackGain", -4.5f);
    processor.setParameterValue ("sidesHpfFreq", 120.0f);
    processor.setParameterValue ("sidesHpfSlope", 3.0f);

    const struct { const char* id; const char* caption; bool bipolar, enabled; } knobs[] = {
        { "x_pos", "Pan", true, true },
        { "spread", "Spread", false, true },
        { "trackGain", "Level", false, true },
        { "sidesHpfFreq", "Frequency", false, true },
        { "sidesHpfQ", "Resonance", false, false },
        { "sidesHpfSlope", "Slope", false, true },
    };

    // The captions of the top row end at top + 50, so 70 leaves a gap of 20 above the knobs.
    const auto knobTop = top + 70;
    cx = (int) x;

    for (const auto& k : knobs)
    {
        Knob knob (processor.apvts, k.id, k.caption, k.bipolar);
        knob.setLookAndFeel (&lnf);
        knob.setEnabled (k.enabled);

        // Wrapped in a juce::String so that the text is compared; two plain char pointers would be
        // compared by address. The tick count goes on the inner slider, and has to be there before
        // painting.
        if (juce::String (k.id) == "sidesHpfSlope")
            knob.slider.getProperties().set ("ticks", 6);

        paintAt (g, knob, { cx, knobTop, 80, 100 });
        knob.setLookAndFeel (nullptr);
        cx += 90;
    }

    // Six knobs at a step of 90 span 540, the width of this line.
    drawCaption (g, "Knobs on the processor's parameters (Resonance disabled)",
                 { x, (float) knobTop + 104.0f, 540.0f, 16.0f }, juce::Justification::centredLeft);

    {
        ValueBox typed;
        typed.setText ("-4.5 dB", juce::dontSendNotification);
        // 600 is a place on the sheet, not an offset from x. It lies to the right of the knob row,
        // whose last knob runs from 480 to 560 when x is 30.
        paintAt (g, typed, { 600, knobTop + 10, 78, 20 });
        drawCaption (g, "value box", { 600.0f, (float) knobTop + 34.0f, 78.0f, 16.0f });
    }

    {
        Toast toast;
        toast.show ("This preset couldn't be read");
        paintAt (g, toast, { 600, knobTop + 50, 340, 40 });
        drawCaption (g, "toast", { 600.0f, (float) knobTop + 92.0f, 340.0f, 16.0f });
    }
}
} // namespace

// Takes an optional output path and returns 1 when a picture fails, else 0. The environment
// changes stand above the JUCE initialiser so that what reads them later sees the new values.
int main (int argc, char** argv)
{
    // The same font folders as the tests, so the sheet looks the same wherever it is made.
    setenv ("JUCE_FONT_PATH", VELTRANE_DOC_FONT_DIR, 0);

    // A relative path is resolved against the working directory, while getChildFile takes an
    // absolute one as it is.
    const juce::File output (juce::File::getCurrentWorkingDirectory()
                                 .getChildFile (argc > 1 ? argv[1] : "docs/theme-sheet.png"));

    // The processor behind the knobs reads no presets or settings of the user's.
    const auto home = juce::File::createTempFile ("veltrane-docs-home");
    // createTempFile just picks an unused name, so the folder still has to be made.
    home.createDirectory();
    // Overwrites the value, since HOME is normally set already; the font path above uses 0 and
    // yields to one given from outside.
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("CSTL_TEST_DATA_DIR");

    // Declared before the LookAndFeel and everything drawn, so it is destroyed after them;
    // components need JUCE running for their whole life.
    juce::ScopedJuceInitialiser_GUI juce;
    LookAndFeel lnf;

    // 1960 by 1920 pixels, cleared to transparent.
    juce::Image sheet (juce::Image::ARGB, (int) (sheetWidth * sheetScale), (int) (sheetHeight * sheetScale), true);

    {
        // The enclosing block ends the Graphics before the image is encoded further down.
        juce::Graphics g (sheet);
        g.addTransform (juce::AffineTransform::scale (sheetScale));
        drawSheetBackdrop (g, sheetWidth, sheetHeight, "Veltrane theme");

        drawIcons (g, { 30.0f, 64.0f, 920.0f, 200.0f });
        drawButtons (g, lnf, 30.0f, 290.0f);
        drawSurfaces (g, 30.0f, 410.0f);
        drawKnobs (g, lnf, 470.0f, 290.0f);
        drawMenu (g, lnf, { 470, 480, 220, 4 + 22 + 28 * 5 + 9 + 4 });
        drawTooltip (g, lnf, 30.0f, 560.0f);
        drawControls (g, lnf, 30.0f, 700.0f);

        drawCaption (g, "Drawn at scale 2 by VeltraneDocSheet (scripts/make-docs)",
                     { 30.0f, (float) sheetHeight - 24.0f, 400.0f, 16.0f }, juce::Justification::topLeft);
    }

    // Made before the helpers run, because their pictures go into the same folder.
    output.getParentDirectory().createDirectory();

    // The results are collected rather than tested one by one, so a picture that fails doesn't
    // keep the next ones from being drawn.
    const auto presetsPicture = output.getSiblingFile ("presets-and-settings.png");
    const auto presetsDrawn = drawPresetsAndSettings (presetsPicture);
    const auto stageDrawn = drawStagePictures (output.getParentDirectory());
    const auto panelsPicture = output.getSiblingFile ("list-and-panel.png");
    const auto panelsDrawn = drawListAndPanel (panelsPicture);
    const auto editorDrawn = drawEditorPictures (output.getParentDirectory());
    const auto fullscreenPicture = output.getSiblingFile ("fullscreen.png");
    const auto fullscreenDrawn = drawFullscreenPicture (fullscreenPicture);
    // Stands after the last drawing and before the first return, so the folder is removed on a
    // failed run too.
    home.deleteRecursively();

    // These say for themselves what they wrote.
    if (! editorDrawn || ! stageDrawn || ! fullscreenDrawn)
        return 1;

    // These two helpers only return a bool, so their outcome is reported here. The first failure
    // ends the program before the old theme sheet is touched.
    for (const auto& [picture, drawn] : { std::pair (presetsPicture, presetsDrawn), std::pair (panelsPicture, panelsDrawn) })
    {
        if (! drawn)
        {
            std::cerr << "Could not write " << picture.getFullPathName() << std::endl;
            return 1;
        }

        std::cout << "Wrote " << picture.getFullPathName() << std::endl;
    }
    // A FileOutputStream on an existing file writes at its end, so without this the new PNG would
    // follow the old one's bytes.
    output.deleteFile();

    juce::FileOutputStream stream (output);
    juce::PNGImageFormat png;

    // openedOk is tested first, so nothing is encoded into a stream that failed to open.
    if (! stream.openedOk() || ! png.writeImageToStream (sheet, stream))
    {
        std::cerr << "Could not write " << output.getFullPathName() << std::endl;
        return 1;
    }

    std::cout << "Wrote " << output.getFullPathName() << std::endl;
    return 0;
}
