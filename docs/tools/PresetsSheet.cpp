// Draws docs/presets-and-settings.png: the preset field, the open preset browser, and the
// settings sheet on its settings page and its About page.

#include "SheetKit.h"
#include "PresetsSheet.h"

#include "ui/AppSettings.h"
#include "ui/LookAndFeel.h"
#include "ui/PresetBrowser.h"
#include "ui/PresetField.h"
#include "ui/SettingsSheet.h"
#include "ui/Theme.h"

namespace
{
using namespace cstl::ui;

// The layout is written in logical units; the image has pictureScale pixels for each, so 1200 x
// 1040 comes out as 2400 x 2080 pixels.
constexpr int pictureWidth = 1200;
constexpr int pictureHeight = 1040;
constexpr float pictureScale = 2.0f;

void drawHeading (juce::Graphics& g, const juce::String& text, float x, float y)
{
    drawLabelText (g, text, { x, y, 500.0f, 16.0f }, juce::Justification::centredLeft, 10.0f, colours::textMid, true);
}

void drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area)
{
    g.setColour (colours::textDim);
    g.setFont (makeFont (11.0f));
    g.drawText (text, area, juce::Justification::centredLeft, false);
}

// Draws a component that is in no window, with its top left corner at origin. The saved state puts
// the origin and the clip back on return, so one call does not shift the next. The true passed to
// paintEntireComponent leaves the component's own alpha out.
void paintAt (juce::Graphics& g, juce::Component& component, juce::Point<int> origin)
{
    juce::Graphics::ScopedSaveState saved (g);
    g.setOrigin (origin);
    // A component may fill its whole clip (the sheet's backdrop does): keep it to its bounds.
    g.reduceClipRegion (component.getLocalBounds());
    component.paintEntireComponent (g, true);
}

void drawFields (juce::Graphics& g, float x, float y)
{
    drawHeading (g, "Preset field", x, y);

    // The hover number goes straight into hoverZone: 0 for no hover, 1 for the name and 3 for the
    // next arrow, as the captions say.
    const struct { const char* name; bool modified; int hover; const char* caption; } fields[] = {
        { "Default", false, 0, "idle" },
        { "Wide drums", true, 1, "changed since loaded, hover on the name" },
        { "Vocal stack", false, 3, "hover on the next arrow" },
    };

    // The first field stands 24 below the heading's top and each next one 44 further down. From y
    // = 70 that gives 94, 138 and 182, so the last field ends at 212, above the browser's heading
    // at 230.
    auto fy = (int) y + 24;

    for (const auto& f : fields)
    {
        PresetField field;
        field.setSize (220, 30);
        field.presetName = f.name;
        field.modified = f.modified;
        field.hoverZone = f.hover;
        paintAt (g, field, { (int) x, fy });
        drawCaption (g, f.caption, { x + 236.0f, (float) fy, 260.0f, 30.0f });
        fy += 44;
    }
}

void drawBrowser (juce::Graphics& g, const juce::File& folder, float x, float y)
{
    drawHeading (g, "Preset browser, open under its field", x, y);

    juce::Array<juce::File> files;

    // getChildFile only builds a path, so no preset has to exist in the folder and none is created
    // there.
    for (const auto* name : { "Acoustic guitar", "Backing vocals", "Default", "Drum room", "Keys wide",
                              "Mono bass", "Strings spread", "Synth pad", "Vocal stack", "Wide drums" })
        files.add (folder.getChildFile (juce::String (name) + ".cstlp"));

    juce::Array<PresetBrowser::Item> items;
    items.add ({ "Save preset...", {} });
    items.add ({ "Open preset file...", {} });
    items.add ({ "Show presets folder", {} });

    // The editor's body: the field at the top, the browser hanging under it.
    juce::Component body;
    // The body is never painted itself. It only gives the browser a parent to open in, and the
    // field's bounds are written in the body's coordinates.
    body.setSize (260, 400);

    PresetField field;
    field.setBounds (20, 0, 220, 30);
    field.presetName = "Keys wide";

    PresetBrowser browser;
    browser.open (body, field.getBounds(), files, "Keys wide", std::move (items));
    // There is no mouse over the picture, so the hovered row is set by hand, after the list has
    // been opened.
    browser.hoverRow = 6;

    // Field and browser are both painted as if the body's origin lay at (x, y + 24), which keeps
    // their places relative to each other. For x = 30 and y = 230 the field lands at (50, 254).
    paintAt (g, field, { (int) x + 20, (int) y + 24 });
    paintAt (g, browser, { (int) x + browser.getX(), (int) y + 24 + browser.getY() });
    drawCaption (g, "More presets than room: the list opens scrolled to the marked current one, with a thumb",
                 { x, y + 24.0f + (float) browser.getBottom() + 8.0f, 520.0f, 16.0f });

    // Closed only after the caption above has read the browser's bottom edge, and while the body
    // and the field it was opened with still exist.
    browser.close();
}

// Fills the sheet with its rows and its About text. The getters hold a reference to settings, so
// settings has to outlive the sheet. The order of the calls matters too, as the hovered row is
// later picked by its index.
void fillSheet (SettingsSheet& sheet, cstl::AppSettings& settings)
{
    sheet.addToggle ("Height shows level", "heightIsLevel", [&settings] { return settings.heightIsLevel(); }, {},
                     "The stage's vertical axis shows each track's level; off, where its energy lies.");
    sheet.addSegmented ("Bypass acts on", "bypassAllMode", { "This track", "All tracks" },
                        [&settings] { return settings.bypassAllMode() ? 1 : 0; }, {}, "What the Bypass button switches.");
    sheet.addSegmented ("Gain match acts on", "gainMatchAllMode", { "This track", "All tracks" },
                        [&settings] { return settings.gainMatchAllMode() ? 1 : 0; }, {}, "What the gain match switch changes.");
    // The slider works on a factor and shows it as a whole percentage: 1.2 reads "120 %".
    sheet.addSlider ("Circle size", "circleScale", 0.6, 1.6, [&settings] { return (double) settings.circleScale(); }, {},
                     [] (double v) { return juce::String (juce::roundToInt (v * 100.0)) + " %"; }, "Size of the tracks' circles.");
    sheet.addSlider ("Grid opacity", "gridOpacity", 0.0, 1.0, [&settings] { return (double) settings.gridOpacity(); }, {},
                     [] (double v) { return juce::String (juce::roundToInt (v * 100.0)) + " %"; }, "How strongly the room grid shows.");
    // This row shows a fixed text and reads nothing from the settings.
    sheet.addStepper ("Interface size", {}, [] { return juce::String ("125 %"); }, {}, "Size of the whole editor.");
    sheet.addToggle ("Tooltips", {}, [&settings] { return settings.tooltips(); }, {}, "Help bubbles like this one.");
    sheet.addToggle ("Own track colours", {}, [&settings] { return settings.ownColours(); }, {},
                     "Every track takes a colour of its own instead of the host's.");

    sheet.setAbout ({ "Veltrane", "1.5.0",
                      { "Design and development: Castorel", "Built with JUCE" },
                      "castorel.example", "https://castorel.example",
                      { "VST is a trademark of Steinberg Media Technologies GmbH.", "All other trademarks belong to their owners." } });
}
} // namespace

bool drawPresetsAndSettings (const juce::File& output)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);

    cstl::AppSettings settings ("Veltrane");
    // These values are set before a sheet is built, as its getters read them. The two lock entries
    // carry the keys of the rows "Height shows level" and "Circle size".
    settings.setValue ("gridOpacity", 0.45);
    settings.setValue ("circleScale", 1.2);
    settings.setValue ("bypassAllMode", true);
    settings.setValue ("lock.heightIsLevel", true);
    settings.setValue ("lock.circleScale", true);

    // Declared ahead of the sheets that use it, so it is destroyed after them.
    LookAndFeel lnf;
    juce::Image picture (juce::Image::ARGB, (int) (pictureWidth * pictureScale), (int) (pictureHeight * pictureScale), true);

    {
        // The graphics context lives only inside this block, so drawing has ended before the
        // picture is encoded.
        juce::Graphics g (picture);
        g.addTransform (juce::AffineTransform::scale (pictureScale));
        drawSheetBackdrop (g, pictureWidth, pictureHeight, "Veltrane presets and settings");

        drawFields (g, 30.0f, 70.0f);
        drawBrowser (g, folder, 30.0f, 230.0f);

        const struct { bool about; int x; const char* heading; } pages[] = {
            { false, 600, "Settings sheet (locks closed on two rows, one row under the mouse)" },
            { true, 600, "Settings sheet, About page" },
        };

        // The pages are stacked downwards. With the sizes set below, the first sheet covers 94 to
        // 624, top then moves to 70 + 24 + 530 + 20 = 644, and the About page covers 668 to 998 of
        // the 1040 available.
        auto top = 70;

        for (const auto& page : pages)
        {
            SettingsSheet sheet (settings);
            sheet.setLookAndFeel (&lnf);
            fillSheet (sheet, settings);
            sheet.setSize (570, page.about ? 330 : 530);
            sheet.showAbout (page.about);

            // Counted from 0 in the order of fillSheet, row 4 is "Grid opacity", which is not one
            // of the two locked rows. Adding a row before it moves the hover to another row.
            if (! page.about)
                sheet.rows[4]->lockHover = true;

            drawHeading (g, page.heading, (float) page.x, (float) top);
            paintAt (g, sheet, { page.x, top + 24 });
            // JUCE wants a look-and-feel released by its components before it goes, so the sheet
            // lets go of it at the end of every round.
            sheet.setLookAndFeel (nullptr);
            top += 24 + sheet.getHeight() + 20;
        }

        drawCaption (g, "Drawn at scale 2 by VeltraneDocSheet (scripts/make-docs)",
                     { 30.0f, (float) pictureHeight - 24.0f, 400.0f, 16.0f });
    }

    // A FileOutputStream appends to a file that already exists, so without this the new PNG would
    // land behind the old one's bytes.
    output.deleteFile();
    juce::FileOutputStream stream (output);
    juce::PNGImageFormat png;
    // The stream is checked first, so nothing is encoded when the file could not be opened.
    return stream.openedOk() && png.writeImageToStream (picture, stream);
}
