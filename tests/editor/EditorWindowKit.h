#pragma once

#include "EditorTestKit.h"

#include "editor/VeltraneEditor.h"
#include "support/FakeInput.h"
#include "support/RealClick.h"
#include "support/UiTestKit.h"

#include <gtest/gtest.h>

/** The editor in a real window on the test's X server, driven with a user's keys. */
namespace veltrane::test
{
/** True when the component or one inside it has the keyboard. */
inline bool keysAreIn (juce::Component& c)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused != nullptr && (focused == &c || c.isParentOf (focused));
}

/** Puts the editor in a window of its own and makes that the active window, as a first
    click into it would. */
inline ::testing::AssertionResult showWithKeys (VeltraneEditor& editor)
{
    editor.setTopLeftPosition (20, 20);
    editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor.setVisible (true);

    if (! pumpUntil ([&] { return editor.isShowing(); }, 3000))
        return ::testing::AssertionFailure() << "the editor's window never showed";

    editor.grabKeyboardFocus();

    if (! pumpUntil ([&] { return editor.getPeer()->isFocused() && keysAreIn (editor); }, 3000))
        return ::testing::AssertionFailure() << "the editor's window never got the keyboard";

    pumpMessages (100); // the window's own focus event
    return ::testing::AssertionSuccess();
}

/** A key as a user's fingers press it, with the modifiers held, and time for the framework
    to act on it: past the key's release. */
inline void typeAndWait (FakeInput& input, unsigned long keysym, std::initializer_list<unsigned long> held = {})
{
    input.typeKey (keysym, held);
    pumpMessages (300);
}

/** With real keys: Return and Space click nothing, Ctrl+B reaches the editor's shortcuts and
    an arrow its stage (the own instance is the target). */
inline void expectKeysForTheShortcutsAndTheStage (FakeInput& input, VeltraneProcessor& own)
{
    const auto bypass = raw (own, "Bypass");
    const auto pan = raw (own, "x_pos");

    typeAndWait (input, FakeInput::returnKey);
    typeAndWait (input, ' ');
    EXPECT_EQ (raw (own, "Bypass"), bypass) << "Return or Space clicked a button";

    input.typeKey ('b', { FakeInput::controlKey });
    EXPECT_TRUE (pumpUntil ([&] { return raw (own, "Bypass") != bypass; }, 2000)) << "Ctrl+B did not reach the shortcuts";

    input.typeKey (FakeInput::rightKey);
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (raw (own, "x_pos") - (pan + 0.025f)) < 1.0e-4f; }, 2000))
        << "the arrow did not reach the stage";
    pumpMessages (300);
}
} // namespace veltrane::test
