/*
 * Runs a toast through its visible life on the real message loop: it starts hidden, show() makes
 * it visible at once, and it is expected to hide itself about 1400 ms after the latest show(). The
 * two timing tests really wait, pumping messages so that timers can fire. The others check
 * stacking, click-through and rendered pixels straight after show(), without waiting.
 */
#include "ui/Theme.h"
#include "ui/Toast.h"

#include "support/UiTestKit.h"

#include <gtest/gtest.h>

using namespace cstl::ui;
using veltrane::test::pumpUntil;

namespace
{
// The counter is an unsigned 32-bit number that wraps around; subtracting two readings still gives
// the elapsed time across a wrap.
juce::uint32 now() { return juce::Time::getMillisecondCounter(); }

// Loose bounds: a busy machine delivers timers late, and the framework's timer thread may fire
// one up to 100 ms early (it counts the time it had been waiting before the timer started).
constexpr juce::uint32 shownAtLeast = 1280;
constexpr juce::uint32 shownAtMost = 3000;
} // namespace

TEST (Toast, ShowsFor1400MillisecondsAfterTheLastShow)
{
    Toast toast;
    toast.setSize (300, 60);
    EXPECT_FALSE (toast.isVisible());

    // Read before show(), so the measured time can't come out shorter than the toast's real life.
    const auto start = now();
    toast.show ("This preset couldn't be read");
    EXPECT_TRUE (toast.isVisible());
    EXPECT_EQ (toast.text, "This preset couldn't be read");

    // The 5000 ms limit lies well above shownAtMost, so a toast that hides late still reaches the
    // bounds below and reports its measured time.
    ASSERT_TRUE (pumpUntil ([&toast] { return ! toast.isVisible(); }, 5000));
    const auto shown = now() - start;
    EXPECT_GE (shown, shownAtLeast);
    EXPECT_LE (shown, shownAtMost);
}

TEST (Toast, ASecondShowExtendsIt)
{
    Toast toast;
    toast.setSize (300, 60);

    toast.show ("Saved");
    veltrane::test::pumpMessages (1000);
    ASSERT_TRUE (toast.isVisible());

    // About 400 ms of the first showing are left here. Had the second show() not restarted the
    // countdown, the toast would vanish far sooner than shownAtLeast after this point.
    const auto second = now();
    toast.show ("Saved again");

    ASSERT_TRUE (pumpUntil ([&toast] { return ! toast.isVisible(); }, 5000));
    EXPECT_GE (now() - second, shownAtLeast);
    EXPECT_EQ (toast.text, "Saved again");
}

TEST (Toast, LetsClicksThroughAndStaysOnTop)
{
    juce::Component parent, below;
    Toast toast;
    parent.setSize (300, 100);
    parent.setVisible (true);
    below.setBounds (parent.getLocalBounds());
    toast.setBounds (parent.getLocalBounds());
    parent.addAndMakeVisible (toast);
    parent.addAndMakeVisible (below); // added later, still under the toast

    toast.show ("Copied to B");

    EXPECT_TRUE (toast.isAlwaysOnTop());
    // The last child is the frontmost one in JUCE.
    EXPECT_EQ (parent.getIndexOfChildComponent (&toast), parent.getNumChildComponents() - 1);
    // The point lies inside both components, so finding the lower one means that the toast in
    // front declined the hit.
    EXPECT_EQ (parent.getComponentAt (150, 50), &below);
}

TEST (Toast, DrawsACentredPillAroundTheText)
{
    Toast toast;
    toast.setSize (300, 60);
    const juce::String message ("Preset saved");
    toast.show (message);

    const auto shot = veltrane::test::renderComponent (toast, 2.0f);
    // The text gets 15 units of room on each side, and a pill 28 high centred in 60 starts at (60
    // - 28) / 2 = 16. At scale 2 the tolerance of 0.5 is one physical pixel.
    const auto pillWidth = getTextWidth (makeFont (12.5f, true), message) + 30.0f;
    const juce::Rectangle<float> pill ((300.0f - pillWidth) / 2.0f, 16.0f, pillWidth, 28.0f);

    const auto ink = shot.inkBounds();
    EXPECT_NEAR (ink.getX(), pill.getX(), 0.5f);
    EXPECT_NEAR (ink.getRight(), pill.getRight(), 0.5f);
    EXPECT_NEAR (ink.getY(), pill.getY(), 0.5f);
    EXPECT_NEAR (ink.getBottom(), pill.getBottom(), 0.5f);
    EXPECT_TRUE (veltrane::test::coloursNear (shot.brightestPixel(), colours::text, 8));
}

TEST (Toast, AnEmptyMessageShowsButDrawsNothing)
{
    Toast toast;
    toast.setSize (300, 60);
    toast.show ({});

    EXPECT_TRUE (toast.isVisible());
    EXPECT_TRUE (veltrane::test::renderComponent (toast).inkBounds().isEmpty());
}
