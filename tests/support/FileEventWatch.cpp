/*
 * Turns the kernel's inotify queue for one folder into events with this class's own kind bits. The
 * constructor opens the queue and takeEvents empties it. Since count goes through takeEvents, it
 * also uses up the events it does not match, so a second count sees only newer ones.
 */
#include "FileEventWatch.h"

#if JUCE_LINUX
 #include <sys/inotify.h>
 #include <unistd.h>
#endif

namespace veltrane::test
{
#if JUCE_LINUX
FileEventWatch::FileEventWatch (const juce::File& folder)
{
    descriptor = inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);

    if (descriptor >= 0
        && inotify_add_watch (descriptor, folder.getFullPathName().toRawUTF8(),
                              IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE) < 0)
    {
        // A descriptor without a watch would look active; -1 makes isActive() false and takeEvents
        // return nothing.
        close (descriptor);
        descriptor = -1;
    }
}

FileEventWatch::~FileEventWatch()
{
    if (descriptor >= 0)
        close (descriptor);
}

std::vector<FileEventWatch::Event> FileEventWatch::takeEvents()
{
    std::vector<Event> events;

    if (descriptor < 0)
        return events;

    // Records are read in place, so the buffer needs their alignment.
    alignas (inotify_event) char buffer[8192];

    for (;;)
    {
        const auto bytes = read (descriptor, buffer, sizeof (buffer));

        // On the non-blocking descriptor an empty queue makes read return -1, which is the usual
        // way out.
        if (bytes <= 0)
            break;

        for (ssize_t offset = 0; offset < bytes;)
        {
            const auto* raw = reinterpret_cast<const inotify_event*> (buffer + offset);
            Event event;
            event.name = raw->len > 0 ? juce::String::fromUTF8 (raw->name) : juce::String();

            if ((raw->mask & IN_OPEN) != 0)        event.kinds |= opened;
            if ((raw->mask & IN_CLOSE_WRITE) != 0) event.kinds |= closedAfterWriting;
            if ((raw->mask & IN_MOVED_TO) != 0)    event.kinds |= movedIn;
            if ((raw->mask & IN_CREATE) != 0)      event.kinds |= created;
            if ((raw->mask & IN_DELETE) != 0)      event.kinds |= deleted;
            if ((raw->mask & IN_CLOSE_NOWRITE) != 0) event.kinds |= closedWithoutWriting;

            events.push_back (event);
            // Records vary in length: the 16-byte header is followed by the name, padded with
            // zeros. For "a.txt" len is 16, so the next record starts 32 bytes on.
            offset += (ssize_t) (sizeof (inotify_event) + raw->len);
        }
    }

    return events;
}
#else
FileEventWatch::FileEventWatch (const juce::File&) {}
FileEventWatch::~FileEventWatch() = default;
std::vector<FileEventWatch::Event> FileEventWatch::takeEvents() { return {}; }
#endif

int FileEventWatch::count (const juce::String& name, int kinds)
{
    int n = 0;

    for (const auto& event : takeEvents())
        if (event.name == name && (event.kinds & kinds) != 0)
            ++n;

    return n;
}
} // namespace veltrane::test
