// The circle's context menu as its builder makes it: items, IDs, ticks and colours.

#include "editor/StageMenu.h"
#include "editor/StageView.h"

#include <gtest/gtest.h>

namespace
{
// A flat copy of what the tests check in one menu item. subMenu is borrowed from the item that
// owns it, so the pointer is good only while the menu it was read from lives; the tests keep that
// menu in a named local.
struct Entry
{
    juce::String text;
    int id;
    bool ticked, separator, header, enabled;
    juce::Colour colour;
    juce::PopupMenu* subMenu;
};

// Walks one level of the menu in display order. The iterator does not enter submenus by default,
// so "Colour" comes out as a single entry and its contents take a second call on its subMenu.
std::vector<Entry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<Entry> entries;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto& item = it.getItem();
        entries.push_back ({ item.text, item.itemID, item.isTicked, item.isSeparator, item.isSectionHeader,
                             item.isEnabled, item.colour, item.subMenu.get() });
    }

    return entries;
}
} // namespace

TEST (StageMenu, ItemsInOrderWithTheColourSubMenu)
{
    VeltraneProcessor p;
    p.setTrackName ("Lead vocal", true);
    p.setTrackColour (juce::Colour (0xffd8dbe3), true);
    p.setParameterValueWithGesture ("Bypass", 1.0f);

    const auto menu = stagemenu::build (p, nullptr);
    const auto entries = entriesOf (menu);
    // Asserted, not expected: the loop below indexes the nine rows of expected by the menu's own
    // count.
    ASSERT_EQ (entries.size(), 9u);

    // The header, the separators and the item that opens the colours carry ID 0; the five that do
    // something carry 1 to 5.
    const struct { const char* text; int id; bool separator, header, ticked; } expected[] = {
        { "Lead vocal", 0, false, true, false }, { "Rename...", 1, false, false, false },
        { "Colour", 0, false, false, false },    { "", 0, true, false, false },
        { "Centre pan", 2, false, false, false }, { "Reset spread to 100%", 3, false, false, false },
        { "Reset level to 0 dB", 4, false, false, false }, { "", 0, true, false, false },
        { "Bypass", 5, false, false, true },
    };

    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ (entries[i].text, expected[i].text) << i;
        EXPECT_EQ (entries[i].id, expected[i].id) << i;
        EXPECT_EQ (entries[i].separator, expected[i].separator) << i;
        EXPECT_EQ (entries[i].header, expected[i].header) << i;
        EXPECT_EQ (entries[i].ticked, expected[i].ticked) << i;

        if (! entries[i].separator && ! entries[i].header)
        {
            EXPECT_TRUE (entries[i].enabled) << i;
        }
    }

    ASSERT_NE (entries[2].subMenu, nullptr);
    const auto colours = entriesOf (*entries[2].subMenu);
    ASSERT_EQ (colours.size(), 9u);

    // Row i belongs to ID 100 + i, so Pink is 100 and White 108. The track was given 0xffd8dbe3
    // above, which is row 8 and so the one tick expected.
    const struct { const char* name; juce::uint32 argb; } table[] = {
        { "Pink", 0xffe0609a }, { "Violet", 0xff9b6cff }, { "Blue", 0xff43a7f5 }, { "Teal", 0xff3fc7c0 }, { "Green", 0xff7ee2a8 },
        { "Yellow", 0xffffd34d }, { "Orange", 0xfff0a03c }, { "Red", 0xfff26f5c }, { "White", 0xffd8dbe3 },
    };

    for (size_t i = 0; i < colours.size(); ++i)
    {
        EXPECT_EQ (colours[i].text, table[i].name);
        EXPECT_EQ (colours[i].id, 100 + (int) i);
        EXPECT_EQ (colours[i].colour.getARGB(), table[i].argb) << table[i].name;
        EXPECT_EQ (colours[i].ticked, i == 8) << table[i].name << ": only the instance's own colour";
    }
}

TEST (StageMenu, NothingIsTickedForAColourOffTheListOrAPlayingTrack)
{
    VeltraneProcessor p;
    p.setTrackColour (juce::Colour (0xff123456), true);

    const auto menu = stagemenu::build (p, nullptr);
    const auto entries = entriesOf (menu);
    EXPECT_FALSE (entries.back().ticked);

    for (const auto& c : entriesOf (*entries[2].subMenu))
        EXPECT_FALSE (c.ticked) << c.text;

    // 104 - 100 = 4 picks the fifth colour, Green. 109 is one past the last and 5 is the bypass
    // item's ID, so both are refused.
    juce::uint32 argb = 0;
    EXPECT_TRUE (stagemenu::findColour (104, argb));
    EXPECT_EQ (argb, 0xff7ee2a8u);
    EXPECT_FALSE (stagemenu::findColour (109, argb));
    EXPECT_FALSE (stagemenu::findColour (5, argb));
}
