/*
 * Draws a label's value on a surface and supplies the text editor that opens over it. The
 * constructor sets the font, text colour and justification, which `paint` reads back from the
 * label. While the editor is open, `paint` draws the surface alone.
 */
#include "ui/ValueBox.h"

#include "ui/ControlPainting.h"
#include "ui/FocusKeepingTextEditor.h"
#include "ui/Theme.h"

namespace cstl::ui
{
ValueBox::ValueBox()
    : juce::Label ({}, {})
{
    setJustificationType (juce::Justification::centred);
    setFont (makeFont (12.5f, true));
    setColour (juce::Label::textColourId, colours::text);
    // A single click belongs to the knob; a click elsewhere keeps what was typed.
    setEditable (false, true, false);
    setTooltip ("Double-click to type a value");
}

void ValueBox::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    fillSurface (g, { 0.0f, 0.0f, w, h }, 4.0f, controlSurface);

    // The open editor shows the text itself.
    if (isBeingEdited())
        return;

    auto colour = findColour (juce::Label::textColourId);

    if (! isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);

    g.setColour (colour);
    g.setFont (getFont());
    // 4 px stay free on each side, so a 50 px box leaves 42 px for text; below 8 px the width is
    // held at 0.
    g.drawFittedText (getText(), juce::Rectangle<int> (4, 0, juce::jmax (getWidth() - 8, 0), getHeight()),
                      getJustificationType(), 1);
}

juce::TextEditor* ValueBox::createEditorComponent()
{
    // Set up as the framework's own label editor is.
    auto* editor = new FocusKeepingTextEditor (getName());
    editor->applyFontToAllText (getLookAndFeel().getLabelFont (*this));
    // Colours are copied under their own ids, and a text editor doesn't read a label's ids, so the
    // loop below maps the three editing colours across.
    copyAllExplicitColoursTo (*editor);

    const std::pair<int, int> editingColours[] = { { textWhenEditingColourId, juce::TextEditor::textColourId },
                                                   { backgroundWhenEditingColourId, juce::TextEditor::backgroundColourId },
                                                   { outlineWhenEditingColourId, juce::TextEditor::focusedOutlineColourId } };

    // A colour set on neither the label nor its look-and-feel is skipped, which leaves the
    // editor's own in place.
    for (const auto& [own, editors] : editingColours)
        if (isColourSpecified (own) || getLookAndFeel().isColourSpecified (own))
            editor->setColour (editors, findColour (own));

    return editor;
}
} // namespace cstl::ui
