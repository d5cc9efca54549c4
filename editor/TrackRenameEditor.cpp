#include "editor/TrackRenameEditor.h"

#include "ui/Theme.h"

// The text field, knowing whether it lost the keyboard to the user's hand (a click, Tab,
// another window) or only to the framework's own reshuffles.
class TrackRenameEditor::Field : public juce::TextEditor
{
public:
    bool hadFocus = false;
    bool lostToUser = false;
    bool windowLostFocus = false;

    void focusGained (FocusChangeType cause) override
    {
        hadFocus = true;
        lostToUser = false;
        windowLostFocus = false;
        juce::TextEditor::focusGained (cause);
    }

    void focusLost (FocusChangeType cause) override
    {
        // A window that gets its focus back hands it on directly, as code does.
        lostToUser = cause != focusChangedDirectly;
        // The whole window lost the keyboard, no component of it took it: under a
        // click-to-focus window manager every click does that and gives it straight back,
        // so the field waits for its window instead of committing.
        auto* peer = getPeer();
        windowLostFocus = cause == focusChangedByMouseClick && juce::Component::getCurrentlyFocusedComponent() == nullptr
                       && peer != nullptr && ! peer->isFocused();
        juce::TextEditor::focusLost (cause);
    }
};

TrackRenameEditor::~TrackRenameEditor()
{
    cancel();
}

void TrackRenameEditor::start (juce::Component& parent, juce::Rectangle<int> area, const juce::String& currentName,
                               std::function<void (const juce::String&)> onCommit, juce::Justification justification)
{
    cancel();

    editor = std::make_unique<Field>();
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
    // The loss arrives as a posted message: a focus taken back in the meantime was no loss.
    editor->onFocusLost = [this, own]
    {
        auto* field = dynamic_cast<Field*> (editor.get());

        if (generation == own && field != nullptr && ! field->windowLostFocus && ! field->hasKeyboardFocus (true))
            commit();
    };
    editor->onEscapeKey = [this, own] { if (generation == own) close(); };

    parent.addAndMakeVisible (*editor);
    juce::Desktop::getInstance().addFocusChangeListener (this);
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
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    editor.reset();
}

void TrackRenameEditor::globalFocusChanged (juce::Component* focusedNow)
{
    auto* field = dynamic_cast<Field*> (editor.get());

    // Only while the edit is open, the field had the keyboard and the user did not take it
    // away, and only within its own window.
    if (field == nullptr || commitTarget == nullptr || ! field->hadFocus || field->lostToUser || focusedNow == nullptr
        || focusedNow == field || field->isParentOf (focusedNow) || ! field->isShowing()
        || focusedNow->getTopLevelComponent() != field->getTopLevelComponent())
        return;

    field->grabKeyboardFocus();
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
