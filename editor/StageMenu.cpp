/*
 * Builds the context menu for one processor and turns a chosen colour ID back into its ARGB value.
 * Both functions read the same colourChoices table, so an ID that build puts in the sub-menu is
 * one that findColour can resolve.
 */
#include "editor/StageMenu.h"

#include "editor/StageView.h"

namespace stagemenu
{
bool findColour (int id, juce::uint32& argb)
{
    for (const auto& choice : colourChoices)
    {
        if (choice.id == id)
        {
            argb = choice.argb;
            return true;
        }
    }

    // The caller's argb is left as it was, so it holds a colour only after a true result.
    return false;
}

juce::PopupMenu build (const VeltraneProcessor& p, juce::LookAndFeel* lookAndFeel)
{
    const auto current = p.getTrackColour().getARGB();
    juce::PopupMenu colours;
    colours.setLookAndFeel (lookAndFeel);

    for (const auto& choice : colourChoices)
    {
        juce::PopupMenu::Item item (choice.name);
        item.itemID = choice.id;
        item.colour = juce::Colour (choice.argb);
        // Compares the full value, alpha included: a track colour outside the table leaves nothing
        // ticked.
        item.isTicked = choice.argb == current;
        colours.addItem (std::move (item));
    }

    juce::PopupMenu menu;
    menu.setLookAndFeel (lookAndFeel);
    menu.addSectionHeader (p.getTrackName());
    menu.addItem (renameId, "Rename...");
    menu.addSubMenu ("Colour", colours);
    menu.addSeparator();
    menu.addItem (centrePanId, "Centre pan");
    menu.addItem (resetSpreadId, "Reset spread to 100%");
    menu.addItem (resetLevelId, "Reset level to 0 dB");
    menu.addSeparator();
    menu.addItem (bypassId, "Bypass", true, trackState::isBypassed (p));
    return menu;
}
} // namespace stagemenu
