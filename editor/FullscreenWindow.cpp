#include "editor/FullscreenWindow.h"

#include "editor/VeltraneEditor.h"
#include "ui/Theme.h"

#include <cmath>

namespace
{
constexpr int cardInset = 6;
constexpr int headerBandHeight = 34;
constexpr int buttonWidth = 24;
constexpr int hideGap = 6;
constexpr float cardCornerRadius = 10.0f;
const juce::Colour cardFill { 0xf01b1d22 };

constexpr int showButtonWidth = 150;
constexpr int showButtonHeight = 30;
constexpr int showButtonFromBottom = 52;

// The bounds of a button taken from the right end of a strip, cut to what is left of it.
juce::Rectangle<int> takeFromRight (juce::Rectangle<int>& strip, int width)
{
    return strip.removeFromRight (juce::jmin (width, strip.getWidth()));
}
} // namespace

//==============================================================================
FullscreenWindow::Floating::Floating (UiShared& ui)
    : controls (ui),
      smaller ("Smaller", cstl::ui::icons::minus),
      larger ("Larger", cstl::ui::icons::plus),
      hide ("Hide", cstl::ui::icons::cross)
{
    controls.paintsBackground = false;

    smaller.setTooltip ("Smaller controls");
    larger.setTooltip ("Larger controls");
    hide.setTooltip ("Hide the controls");

    for (auto* c : std::initializer_list<juce::Component*> { &controls, &smaller, &larger, &hide })
        addAndMakeVisible (*c);
}

void FullscreenWindow::Floating::paint (juce::Graphics& g)
{
    const juce::Rectangle<int> card (cardInset, cardInset, juce::jmax (0, getWidth() - 2 * cardInset),
                                     juce::jmax (0, getHeight() - 2 * cardInset));
    cstl::ui::drawCard (g, card.toFloat(), cardCornerRadius, cardFill);
}

void FullscreenWindow::Floating::resized()
{
    const auto innerWidth = juce::jmax (0, getWidth() - 2 * cardInset);
    const auto innerHeight = juce::jmax (0, getHeight() - 2 * cardInset);
    const auto bandHeight = juce::jmin (innerHeight, headerBandHeight);

    // The header band less 12 px at each side and 6 px at top and bottom.
    juce::Rectangle<int> strip (cardInset + 12, cardInset + 6, juce::jmax (0, innerWidth - 24), juce::jmax (0, bandHeight - 12));

    hide.setBounds (takeFromRight (strip, buttonWidth));
    takeFromRight (strip, hideGap);
    larger.setBounds (takeFromRight (strip, buttonWidth));
    smaller.setBounds (takeFromRight (strip, buttonWidth));

    controls.setBounds (cardInset, bandHeight - 2, innerWidth, juce::jmax (0, innerHeight - bandHeight + 8));
}

//==============================================================================
FullscreenWindow::Content::Content (VeltraneEditor& owner)
    : editor (owner),
      area (owner, owner.ownProcessor.hub.getObject(), owner.uiShared.getObject(), true),
      floating (owner.uiShared.getObject()),
      controls (&floating.controls),
      showButton ("Show controls")
{
    setLookAndFeel (&lookAndFeel);

    addAndMakeVisible (area);
    addAndMakeVisible (floating);
    addChildComponent (showButton);

    controls->setTarget (editor.getTarget());

    controls->onGainMatch = [this] (bool on) { editor.setGainMatch (on); };
    floating.hide.onClick = [this] { setControlsVisible (false); };
    showButton.onClick = [this] { setControlsVisible (true); };
    // Both step from what the user sees. Where the card already fills the window, "Larger"
    // leaves the scale asked for alone rather than lowering it to what fits here.
    floating.smaller.onClick = [this] { animateTo (juce::jmax (getShownTarget() - scaleStep, minScale)); };
    floating.larger.onClick = [this]
    {
        if (targetScale < getFittingScale())
            animateTo (juce::jmin (targetScale + scaleStep, maxScale));
    };

    showButton.setTooltip ("Show the controls");
    setWantsKeyboardFocus (true);

    auto& settings = editor.uiShared->settings;
    panelScale = targetScale = readStoredScale (settings.props);

    if (settings.tooltips())
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, tooltipDelayMs);
}

FullscreenWindow::Content::~Content()
{
    // The target, not the scale on screen: closing mid-animation keeps what the user asked for.
    editor.uiShared->settings.setValue ("fullscreenPanelScale", (double) targetScale);
    setLookAndFeel (nullptr);
}

float FullscreenWindow::Content::readStoredScale (const juce::PropertySet& props)
{
    const auto stored = (float) props.getDoubleValue ("fullscreenPanelScale", 1.0);
    return std::isfinite (stored) ? juce::jlimit (minScale, maxScale, stored) : 1.0f;
}

//==============================================================================
void FullscreenWindow::Content::animateTo (float target)
{
    targetScale = target;

    if (vblank == nullptr)
        vblank = std::make_unique<juce::VBlankAttachment> (this, [this] { step(); });
}

float FullscreenWindow::Content::getFittingScale() const
{
    // Before the window has its size there is nothing to fit.
    if (getWidth() <= 0 || getHeight() <= 0)
        return maxScale;

    const auto across = (float) getWidth() / (float) Floating::naturalWidth;
    const auto down = (float) (getHeight() - cardBottomMargin) / (float) Floating::naturalHeight;
    return juce::jmax (juce::jmin (across, down), smallestFit);
}

void FullscreenWindow::Content::step()
{
    const auto goal = getShownTarget();
    panelScale += (goal - panelScale) * easing;

    if (std::abs (goal - panelScale) < snapDistance)
        panelScale = goal;

    resized();

    if (panelScale != goal)
        return;

    // The attachment is never destroyed inside its own callback; a click in between starts
    // a new target, and then the animation goes on.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<Content> (this)]
    {
        if (safe != nullptr && safe->panelScale == safe->getShownTarget())
            safe->vblank.reset();
    });
}

void FullscreenWindow::Content::setControlsVisible (bool shouldShow)
{
    floating.setVisible (shouldShow);
    showButton.setVisible (! shouldShow);
    resized();
}

//==============================================================================
void FullscreenWindow::Content::showSelection (VeltraneProcessor& target, const juce::Array<VeltraneProcessor*>& selection)
{
    controls->setTarget (target);
    controls->setSelection (selection);
    area.refresh();
}

void FullscreenWindow::Content::refresh()
{
    area.refresh();
    controls->updateState();
}

void FullscreenWindow::Content::instanceRemoved (HubEntry& entry)
{
    controls->selection.removeAllInstancesOf (entry.processor);
    area.view.instanceRemoved (entry);
    area.list.instanceRemoved (entry);
}

//==============================================================================
void FullscreenWindow::Content::paint (juce::Graphics& g)
{
    g.fillAll (cstl::ui::colours::backgroundDeep);
}

void FullscreenWindow::Content::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // Outside an animation the card sits at its settled scale, which a new size may limit.
    if (vblank == nullptr)
        panelScale = getShownTarget();

    const auto cardHeight = panelScale * (float) Floating::naturalHeight;

    area.bottomInset = floating.isVisible() ? (int) std::round (cardHeight) + cardGap : 0;
    area.setBounds (0, 0, w, h);
    area.resized(); // the inset may have changed while the size did not

    floating.setBounds (0, 0, Floating::naturalWidth, Floating::naturalHeight);
    floating.setTransform (juce::AffineTransform::scale (panelScale)
                               .translated ((float) w * 0.5f - panelScale * (float) Floating::naturalWidth * 0.5f,
                                            (float) h - cardHeight - (float) cardBottomMargin));

    showButton.setBounds ((w - showButtonWidth) / 2, h - showButtonFromBottom, showButtonWidth, showButtonHeight);
}

bool FullscreenWindow::Content::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto plain = ! mods.isShiftDown() && ! mods.isCommandDown() && ! mods.isAltDown();

    // Ctrl+F would make the editor delete this window inside its own key handler.
    const auto isToggleShortcut = mods.isCommandDown()
                               && juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode()) == 'F';

    if ((key.getKeyCode() == juce::KeyPress::escapeKey && plain) || isToggleShortcut)
    {
        leaveLater();
        return true;
    }

    return editor.keyPressed (key);
}

void FullscreenWindow::Content::leaveLater()
{
    // Both pointers: a second press before the first call has run must not open a new window,
    // and an editor the host has closed meanwhile has deleted this window with it.
    juce::MessageManager::callAsync ([owner = juce::Component::SafePointer<VeltraneEditor> (&editor),
                                      self = juce::Component::SafePointer<Content> (this)]
    {
        if (owner != nullptr && self != nullptr)
            owner->toggleFullscreen();
    });
}

//==============================================================================
FullscreenWindow::FullscreenWindow (VeltraneEditor& editor)
    : juce::DocumentWindow (editor.ownProcessor.getName(), cstl::ui::colours::backgroundDeep, 0, true),
      content (editor)
{
    setUsingNativeTitleBar (false);
    setTitleBarHeight (0);
    setContentNonOwned (&content, false);

    setBounds (boundsForDisplayOf (editor.getScreenBounds()));

    // Keys belong to the content. A window that wanted the focus itself would take it from
    // the content when the system activates it, which may come after it is shown.
    setWantsKeyboardFocus (false);

    setVisible (true);
    setAlwaysOnTop (true);
    toFront (true);
    content.grabKeyboardFocus();
}

juce::Rectangle<int> FullscreenWindow::boundsForDisplayOf (juce::Rectangle<int> screenArea)
{
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (screenArea))
        return display->totalArea;

    return { 0, 0, 1600, 900 };
}

void FullscreenWindow::resized()
{
    juce::DocumentWindow::resized();

    // Borderless: the content takes the whole window, where a window without a native title
    // bar would keep a 1-px frame around it.
    content.setBounds (getLocalBounds());
}
