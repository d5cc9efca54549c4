#include "editor/TrackRenameEditor.h"

#include "ui/FocusKeepingTextEditor.h"
#include "ui/Theme.h"

TrackRenameEditor::~TrackRenameEditor()
{
    cancel();
}

void TrackRenameEditor::start (juce::Component& parent, juce::Rectangle<int> area, const juce::String& currentName,
                               std::function<void (const juce::String&)> onCommit, juce::Justification justification)
{
    cancel();

    editor = std::make_unique<cstl::ui::FocusKeepingTextEditor>();
    commitTarget = std::move (onCommit);

    editor->setFont (cstl::ui::makeFont (13.0f));
    editor->setJustification (justification);
    editor->setText (currentName, false);
    editor->selectAll();
    editor->setBounds (area);

    // Each call acts only while its own editor is the current one (counted, as a new editor
    // may take the old one's address), so a late call from a replaced editor commits nothing.
    // This object outlives its editors: it owns them.
    const auto own = ++generation;
    editor->onReturnKey = [this, own] { if (generation == own) commit(); };
    editor->onFocusLost = [this, own] { if (generation == own) commit(); };
    editor->onEscapeKey = [this, own] { if (generation == own) close(); };

    parent.addAndMakeVisible (*editor);
    editor->grabKeyboardFocus();
}

void TrackRenameEditor::commit()
{
    if (editor == nullptr)
        return;

    const auto name = cleanName (editor->getText());
    auto target = std::move (commitTarget);
    commitTarget = nullptr;

    if (name.isNotEmpty() && target)
        target (name);

    close();
}

void TrackRenameEditor::close()
{
    if (editor == nullptr)
        return;

    // A focus loss after Return or Escape must commit nothing more.
    commitTarget = nullptr;

    // Posted: this may run inside the editor's own key or focus callback. The safe pointer
    // is null once the editor has gone, and while it lives so does this object, its owner.
    juce::MessageManager::callAsync ([this, safe = juce::Component::SafePointer<juce::TextEditor> (editor.get()), own = generation]
    {
        if (safe != nullptr && generation == own)
            cancel();
    });
}

void TrackRenameEditor::cancel()
{
    if (editor == nullptr)
        return;

    disarm();
    commitTarget = nullptr;
    ++generation;
    editor.reset();
}

void TrackRenameEditor::disarm()
{
    editor->onReturnKey = nullptr;
    editor->onEscapeKey = nullptr;
    editor->onFocusLost = nullptr;
}

juce::String TrackRenameEditor::cleanName (const juce::String& typed)
{
    return typed.trim().substring (0, maxNameLength);
}
