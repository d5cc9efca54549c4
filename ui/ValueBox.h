#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The value text under a knob, on a small sunken surface. A double-click opens an editor
    for typing a value; leaving the editor commits what was typed. The owner sets the text
    and reacts to edits through juce::Label::onTextChange. */
namespace cstl::ui
{
class ValueBox : public juce::Label
{
public:
    ValueBox();

    void paint (juce::Graphics&) override;

protected:
    /** The framework's editor for a label, as one that keeps the keyboard while it is open. */
    juce::TextEditor* createEditorComponent() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueBox)
};
} // namespace cstl::ui
