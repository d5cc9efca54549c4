/*
 * Compares the focus events this editor received with the desktop's focus notices, and grabs the
 * keyboard back when the two disagree.
 */
#include "ui/FocusKeepingTextEditor.h"

namespace cstl::ui
{
FocusKeepingTextEditor::FocusKeepingTextEditor (const juce::String& componentName)
    : juce::TextEditor (componentName)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

FocusKeepingTextEditor::~FocusKeepingTextEditor()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void FocusKeepingTextEditor::focusGained (FocusChangeType cause)
{
    holdsKeyboard = true;
    juce::TextEditor::focusGained (cause);
}

void FocusKeepingTextEditor::focusLost (FocusChangeType cause)
{
    // Cleared on a reported loss, so globalFocusChanged does not fight it.
    holdsKeyboard = false;
    juce::TextEditor::focusLost (cause);
}

// A null component, one of the editor's own children, or an editor not showing triggers no grab.
void FocusKeepingTextEditor::globalFocusChanged (juce::Component* focusedComponent)
{
    // Told of no loss, yet another component has the keyboard: the window gave it away.
    if (holdsKeyboard && focusedComponent != nullptr && focusedComponent != this
        && ! isParentOf (focusedComponent) && isShowing())
        grabKeyboardFocus();
}
} // namespace cstl::ui
