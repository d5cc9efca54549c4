#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/VeltraneProcessor.h"

/** The context menu of a circle on the stage: its items, their IDs and the colour choice. */
namespace stagemenu
{
enum ItemId : int
{
    renameId = 1,
    centrePanId = 2,
    resetSpreadId = 3,
    resetLevelId = 4,
    bypassId = 5,
    firstColourId = 100
};

struct ColourChoice
{
    int id;
    const char* name;
    juce::uint32 argb;
};

/** The nine colours offered, the eight automatic track colours first, in their order. */
constexpr ColourChoice colourChoices[] = {
    { 100, "Pink", 0xffe0609a },   { 101, "Violet", 0xff9b6cff }, { 102, "Blue", 0xff43a7f5 },
    { 103, "Teal", 0xff3fc7c0 },   { 104, "Green", 0xff7ee2a8 },  { 105, "Yellow", 0xffffd34d },
    { 106, "Orange", 0xfff0a03c }, { 107, "Red", 0xfff26f5c },    { 108, "White", 0xffd8dbe3 },
};

/** The colour of a colour item's ID; false for any other ID. */
bool findColour (int id, juce::uint32& argb);

/** The menu for one instance: its name as the header, "Rename...", the "Colour" sub-menu
    (the instance's own colour ticked), the resets, and "Bypass" ticked while bypassed. */
juce::PopupMenu build (const VeltraneProcessor& p, juce::LookAndFeel* lookAndFeel);
} // namespace stagemenu
