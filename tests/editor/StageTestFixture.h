/*
 * Gives a test a StageView without a window and the means to drive it by hand. SetUp restores the
 * shared settings, starts listening to the hub and builds the view; a test then adds tracks, ticks
 * the animation so that the circles take their places, and feeds the view events aimed at
 * positions read back from its visuals. Settings changed by one test could be met by the next, so
 * they are restored at both ends.
 */
#pragma once

// A stage over real processors that share the process's hub, wired as the editor wires it:
// a hub listener hands leaving instances to the view before they are destroyed.

#include "editor/StageView.h"
#include "support/UiTestKit.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace stage_test
{
struct TrackSpec
{
    const char* name = "Track";
    juce::uint32 argb = 0xff43a7f5;
    float pan = 0.5f, gainDb = 0.0f, spread = 100.0f;
};

struct StageFixture : ::testing::Test, InstanceHub::Listener
{
    juce::SharedResourcePointer<InstanceHub> hub;
    juce::SharedResourcePointer<UiShared> ui;
    std::vector<std::unique_ptr<VeltraneProcessor>> processors;
    std::unique_ptr<StageView> view;

    int viewWidth = 1004, viewHeight = 756;

    void SetUp() override
    {
        resetSettings();
        hub->listeners.add (this);
        makeView();
    }

    // The view goes before the processors its visuals point to. The hub listener stays on until
    // the processors have gone, and instanceRemoved allows for the missing view.
    void TearDown() override
    {
        view.reset();
        processors.clear();
        hub->listeners.remove (this);
        resetSettings();
        veltrane::test::pumpMessages (5);
    }

    void resetSettings()
    {
        auto& s = ui->settings;
        s.setValue ("heightIsLevel", true);
        s.setValue ("circleScale", 1.0);
        s.setValue ("gridOpacity", 0.3);
        s.setValue ("tooltips", true);
    }

    // The animation is stepped by hand (tick), so its timer is stopped.
    void makeView()
    {
        view = std::make_unique<StageView> (*hub, *ui);
        view->stopTimer();
        view->setSize (viewWidth, viewHeight);
    }

    // As the editor does from its hub listener.
    void instanceRemoved (HubEntry& leaving) override
    {
        if (view != nullptr)
            view->instanceRemoved (leaving);
    }

    // The parameters are set before rebuildVisuals, so the new visual starts from the finished
    // track. The reference stays good as more tracks are added: the vector moves its unique_ptrs,
    // not the processors.
    VeltraneProcessor& addTrack (const TrackSpec& spec = {})
    {
        processors.push_back (std::make_unique<VeltraneProcessor>());
        auto& p = *processors.back();
        p.setTrackName (spec.name, true);
        p.setTrackColour (juce::Colour (spec.argb), true);
        setPlain (p, "x_pos", spec.pan);
        setPlain (p, "trackGain", spec.gainDb);
        setPlain (p, "spread", spec.spread);
        view->rebuildVisuals();
        return p;
    }

    // Destroys the processor, so p and pointers taken from it dangle afterwards. One that is not
    // in the list is left alone.
    void removeTrack (VeltraneProcessor& p)
    {
        for (auto it = processors.begin(); it != processors.end(); ++it)
        {
            if (it->get() == &p)
            {
                processors.erase (it);
                return;
            }
        }
    }

    static void setPlain (VeltraneProcessor& p, const char* id, float value)
    {
        p.setParameterValueWithGesture (id, value);
    }

    static float plain (const VeltraneProcessor& p, const char* id)
    {
        return trackState::rawValue (p, id);
    }

    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            view->advanceAnimation();
    }

    // Ticks until nothing changes any more; false when it never settles.
    bool settle (int maxTicks = 400)
    {
        for (int i = 0; i < maxTicks; ++i)
            if (! view->advanceAnimation())
                return true;

        return false;
    }

    int indexOf (const VeltraneProcessor& p) const
    {
        for (int i = 0; i < view->visuals.size(); ++i)
            if (view->visuals[i].getProcessor() == &p)
                return i;

        return -1;
    }

    // A copy taken at the time of the call: ask again after a tick, since the old one keeps the
    // old position.
    StageView::Visual visualOf (const VeltraneProcessor& p) const { return view->getVisual (indexOf (p)); }

    juce::Point<float> centreOf (const VeltraneProcessor& p) const
    {
        const auto v = visualOf (p);
        return { v.x, v.y };
    }

    juce::MouseEvent mouseAt (juce::Point<float> position, juce::ModifierKeys mods = veltrane::test::leftButton(),
                              int clicks = 1, std::optional<juce::Point<float>> pressedAt = {})
    {
        return veltrane::test::makeMouseEvent (*view, position, mods, clicks, pressedAt);
    }
};
} // namespace stage_test
