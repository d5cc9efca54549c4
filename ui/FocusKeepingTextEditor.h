#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A text editor that keeps the keyboard from the moment it takes it until it is told it has
    lost it. In a host under a click-to-focus window manager (Linux), each click focuses the
    host's window before the plug-in's: the framework's window then notes no component as
    focused, and when the plug-in's window gets the focus back it hands the keyboard to the
    component noted before the click, although this editor took it since, and without telling
    it. This editor takes the keyboard back then, so its letters arrive; a real loss of focus
    (a click elsewhere, another window) still reaches it as before. */
namespace cstl::ui
{
class FocusKeepingTextEditor : public juce::TextEditor,
                               private juce::FocusChangeListener
{
public:
    explicit FocusKeepingTextEditor (const juce::String& componentName = {});
    ~FocusKeepingTextEditor() override;

    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

private:
    void globalFocusChanged (juce::Component* focusedComponent) override;

    bool holdsKeyboard = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusKeepingTextEditor)
};
} // namespace cstl::ui
