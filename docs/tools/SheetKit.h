#pragma once

#include "editor/StageView.h"
#include "ui/Theme.h"

/** What every picture sheet starts with: the window background over the whole sheet and
    the sheet's title at the top left. */
inline void drawSheetBackdrop (juce::Graphics& g, int width, int height, const juce::String& title)
{
    using namespace cstl::ui;
    paintBackground (g, { 0.0f, 0.0f, (float) width, (float) height });

    g.setColour (colours::text);
    g.setFont (makeDisplayFont (24.0f));
    g.drawText (title, juce::Rectangle<float> (30.0f, 18.0f, 500.0f, 32.0f), juce::Justification::centredLeft, false);
}

/** The stage eases its circles to their places on a timer: steps it there by hand, so a
    picture shows them in place. */
inline void settleStage (StageView& view)
{
    view.stopTimer();

    for (int i = 0; i < 300 && view.advanceAnimation(); ++i)
    {
    }
}
