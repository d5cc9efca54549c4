// The rows of the editor's settings sheet and its About page.

#include "editor/VeltraneEditor.h"

namespace
{
// Gives the number alone, without a percent sign: 0.6 reads "60". Rounding matters because a
// product such as 1.15 * 100 can land just under the whole number, which a plain cast would cut to
// 114.
juce::String percentText (double value) { return juce::String (juce::roundToInt (value * 100.0)); }
} // namespace

float VeltraneEditor::steppedScale (float scale, int delta)
{
    // From the percent the row shows: the factor itself carries the window's rounding
    // (1.15 comes back as 1.14994), which would tip a half the other way.
    const auto percent = juce::roundToInt (scale * 100.0f) + 10 * delta;
    // Halves round away from zero. Integer division truncates towards zero, so negatives are
    // mirrored first: -15 gives -2 this way, where (-15 + 5) / 10 would give -1.
    const auto tenths = percent >= 0 ? (percent + 5) / 10 : -((-percent + 5) / 10);
    return (float) tenths / 10.0f;
}

void VeltraneEditor::buildSettings()
{
    // The getters below keep hold of this object, so it has to live as long as the sheet can call
    // them.
    auto& s = settings();

    // Every row but Size and Tooltips: write the setting, then tell every open view.
    const auto write = [this] (const char* key, const juce::var& value)
    {
        // The value goes in before the message, so a listener that reads the settings when told
        // finds the new one.
        settings().setValue (key, value);
        uiShared->broadcaster.sendChangeMessage();
    };

    // Both lambdas read uiScale when called, so a step starts from the current size, even after a
    // corner drag.
    settingsSheet.addStepper ("Size", {}, [this] { return juce::String (juce::roundToInt (uiScale * 100.0f)) + "%"; },
                              [this] (int delta) { setScale (steppedScale (uiScale, delta)); },
                              "Interface size. You can also drag the bottom-right corner.");

    // Index 0 stands for true here, the reverse of the colour row below, so the getter and the
    // setter must both keep the inversion.
    settingsSheet.addSegmented ("Vertical axis", "heightIsLevel", { "Level", "Frequency" },
                                [&s] { return s.heightIsLevel() ? 0 : 1; },
                                [write] (int index) { write ("heightIsLevel", index == 0); },
                                "Level (default): circles sit at each track's level; drag them up or down to change it, closer "
                                "or further away. Frequency: circles sit where each track's energy usually is (bass low, "
                                "cymbals high), and up/down drags stay off.");

    settingsSheet.addSegmented ("Track colours", {}, { "DAW", "Automatic" },
                                [&s] { return s.ownColours() ? 1 : 0; },
                                [this, write] (int index)
                                {
                                    const auto on = index == 1;
                                    write ("ownColours", on);
                                    // The hub is shared by the instances in the process, so its
                                    // flag is set as well as the stored setting, and before the
                                    // hub's own message goes out. Listeners of the hub then see
                                    // the new mode.
                                    hub().ownColours = on;
                                    hub().changeBroadcaster.sendChangeMessage();
                                },
                                "DAW: each circle takes its track's colour. Automatic: every track gets its own colour, useful "
                                "when the DAW gives all tracks the same one. Colours picked with a right-click always stay.");

    settingsSheet.addToggle ("Gain match acts on all tracks", "gainMatchAllMode", [&s] { return s.gainMatchAllMode(); },
                             [write] (bool on) { write ("gainMatchAllMode", on); },
                             "The gain match switch (Ctrl+G) changes every Veltrane instance at once.");

    settingsSheet.addToggle ("Bypass acts on all tracks  (Alt+B)", "bypassAllMode", [&s] { return s.bypassAllMode(); },
                             [write] (bool on) { write ("bypassAllMode", on); },
                             "The bypass button (Ctrl+B) bypasses every Veltrane instance at once.");

    settingsSheet.addSlider ("Circle size", "circleScale", 0.6, 1.6, [&s] { return (double) s.circleScale(); },
                             [write] (double v) { write ("circleScale", v); }, percentText, "Size of the circles in the view");

    settingsSheet.addSlider ("Grid opacity", "gridOpacity", 0.0, 1.0, [&s] { return (double) s.gridOpacity(); },
                             [write] (double v) { write ("gridOpacity", v); }, percentText, "Visibility of the room grid");

    // Only this editor's tooltip window changes: no change message.
    settingsSheet.addToggle ("Tooltips  (Ctrl+H)", {}, [&s] { return s.tooltips(); },
                             [this] (bool on) { setTooltipsEnabled (on); }, "Show these help bubbles");

    settingsSheet.setAbout ({ "Veltrane",
                              "1.5.0",
                              { "Design and development: Castorel",
                                "Stage and interface: the Castorel team, with mixing engineers who tried every build",
                                "Sound engine: Castorel's mid/side spatial processor; spectrum analysis with FFTW" },
                              "castorel.example",
                              "https://castorel.example",
                              { "VST is a registered trademark of Steinberg Media Technologies GmbH.",
                                "Built with JUCE. \xc2\xa9 2026 Castorel. Free software under the GNU GPL v3 or later." } });
}
