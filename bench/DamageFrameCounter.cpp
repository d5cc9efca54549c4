#include "DamageFrameCounter.h"

#include <vector>

#include <poll.h>
// After JUCE: the X headers define names such as None and Bool as macros.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

namespace
{
/** The window and those inside it that hold pixels (an input-only window has no damage). */
void collectWindows (Display* display, Window window, std::vector<Window>& windows)
{
    XWindowAttributes attributes {};

    if (XGetWindowAttributes (display, window, &attributes) == 0)
        return;

    if (attributes.c_class == InputOutput)
        windows.push_back (window);

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int numChildren = 0;

    if (XQueryTree (display, window, &root, &parent, &children, &numChildren) == 0)
        return;

    for (unsigned int i = 0; i < numChildren; ++i)
        collectWindows (display, children[i], windows);

    if (children != nullptr)
        XFree (children);
}
} // namespace

DamageFrameCounter::DamageFrameCounter (const juce::String& displayNameToUse, unsigned long windowToWatch)
    : displayName (displayNameToUse), window (windowToWatch)
{
    thread = std::thread ([this] { run(); });
}

DamageFrameCounter::~DamageFrameCounter()
{
    running = false;
    thread.join();
}

int DamageFrameCounter::waitUntilWatching (int timeoutMs)
{
    ready.wait (timeoutMs);
    return watched.load();
}

void DamageFrameCounter::run()
{
    auto* display = XOpenDisplay (displayName.isEmpty() ? nullptr : displayName.toRawUTF8());

    if (display == nullptr)
    {
        ready.signal();
        return;
    }

    int eventBase = 0, errorBase = 0;
    std::vector<Damage> damages;

    if (XDamageQueryExtension (display, &eventBase, &errorBase) != 0)
    {
        std::vector<Window> windows;
        collectWindows (display, (Window) window, windows);

        // Every rectangle drawn is reported with the server's time, so a busy machine that
        // wakes this thread late loses no frame and merges none.
        for (auto w : windows)
            damages.push_back (XDamageCreate (display, w, XDamageReportRawRectangles));

        XSync (display, False);
        watched = (int) damages.size();
    }

    ready.signal();

    Time last = 0;
    auto seenAny = false;

    while (running)
    {
        pollfd p { ConnectionNumber (display), POLLIN, 0 };
        poll (&p, 1, 20);

        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);

            if (event.type != eventBase + XDamageNotify)
                continue;

            // The windows' reports may come a millisecond out of order.
            const auto time = reinterpret_cast<const XDamageNotifyEvent&> (event).timestamp;
            const auto sinceLast = (long) (time - last);

            if (! seenAny || sinceLast >= (long) gapMs)
                ++frames;

            if (! seenAny || sinceLast > 0)
                last = time;

            seenAny = true;
        }
    }

    for (auto damage : damages)
        XDamageDestroy (display, damage);

    XCloseDisplay (display);
}
