#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <thread>

/** Counts the frames a window shows, from outside the code that draws them: the X server's
    DAMAGE reports for the window and every window inside it, read on a connection and a
    thread of its own. A frame is one burst of drawing: a paint puts its rectangles on the
    screen one right after another, so drawing within gapMs of the last (by the server's
    clock) belongs to the same frame. Linux only. */
class DamageFrameCounter
{
public:
    /** Starts watching the X window on the display (empty: the one DISPLAY names). The
        windows inside it are those it holds now. */
    DamageFrameCounter (const juce::String& displayName, unsigned long window);
    ~DamageFrameCounter();

    /** Waits until the reports are set up: the number of windows watched, 0 when the
        display, its DAMAGE extension or the window could not be had. */
    int waitUntilWatching (int timeoutMs);

    /** Frames seen so far. */
    int getFrames() const noexcept { return frames.load(); }

    static constexpr unsigned long gapMs = 4;

private:
    void run();

    const juce::String displayName;
    const unsigned long window;
    std::atomic<bool> running { true };
    std::atomic<int> frames { 0 };
    std::atomic<int> watched { 0 };
    juce::WaitableEvent ready;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (DamageFrameCounter)
};
