// The kit's clickable controls and the keyboard, through a real window: a click leaves the
// keys with the component that holds them, so Return and Space never click a control again.

#include "ui/ABSwitch.h"
#include "ui/IconButton.h"
#include "ui/Icons.h"
#include "ui/LedButton.h"
#include "ui/Segmented.h"

#include "support/FakeInput.h"
#include "support/RealClick.h"
#include "support/UiTestKit.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

using veltrane::test::FakeInput;
using veltrane::test::pumpMessages;
using veltrane::test::pumpUntil;

namespace
{
// Stands for a window's shortcuts: it holds the keyboard and takes every key.
struct KeyTaker : juce::Component
{
    KeyTaker() { setWantsKeyboardFocus (true); }

    bool keyPressed (const juce::KeyPress& key) override
    {
        keys.add (key);
        return true;
    }

    juce::Array<juce::KeyPress> keys;
};
} // namespace

TEST (KitControlsOnX, AClickLeavesTheKeysWhereTheyWereSoReturnAndSpaceClickNothing)
{
    VELTRANE_SKIP_WHERE_THE_HAND_CURSOR_TRIPS_SANITIZERS();

    VELTRANE_RUN_UNDER_X();

    FakeInput input;
    ASSERT_TRUE (input.isAvailable()) << "no XTest";

    juce::Component window;
    KeyTaker keys;
    cstl::ui::IconButton icon ("Bypass", cstl::ui::icons::power);
    cstl::ui::LedButton led ("On");
    cstl::ui::ABSwitch ab;
    cstl::ui::Segmented segmented ({ "Frequency", "Level" });

    int iconClicks = 0, ledClicks = 0, abClicks = 0, segmentClicks = 0;
    icon.onClick = [&] { ++iconClicks; };
    led.onClick = [&] { ++ledClicks; };
    ab.onChange = [&] (bool) { ++abClicks; };
    segmented.onChange = [&] (int) { ++segmentClicks; };

    window.setBounds (100, 100, 640, 120);
    keys.setBounds (10, 10, 100, 100);
    icon.setBounds (130, 40, 30, 30);
    led.setBounds (180, 40, 74, 26);
    ab.setBounds (280, 40, 78, 30);
    segmented.setBounds (380, 40, 190, 26);

    for (auto* c : std::initializer_list<juce::Component*> { &keys, &icon, &led, &ab, &segmented })
        window.addAndMakeVisible (c);

    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return window.isShowing(); }, 3000));
    keys.grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&] { return keys.hasKeyboardFocus (false) && window.getPeer()->isFocused(); }, 3000));
    pumpMessages (100); // the window's own focus event

    const struct { juce::Component* control; int* clicks; } rows[] = {
        { &icon, &iconClicks }, { &led, &ledClicks }, { &ab, &abClicks }, { &segmented, &segmentClicks },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.control == &icon ? "icon button" : row.control == &led ? "LED button" : row.control == &ab ? "A/B switch" : "segmented");

        ASSERT_TRUE (veltrane::test::clickOn (input, *row.control));
        ASSERT_TRUE (pumpUntil ([&] { return *row.clicks == 1; }, 2000));
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &keys);

        // The real keys reach the component that held them, and the control stays clicked once.
        keys.keys.clear();
        input.typeKey (FakeInput::returnKey);
        input.typeKey (' ');
        EXPECT_TRUE (pumpUntil ([&] { return keys.keys.size() == 2; }, 2000)) << keys.keys.size() << " keys reached it";
        pumpMessages (100);
        EXPECT_EQ (*row.clicks, 1);
    }

    window.removeFromDesktop();
}
