#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace veltrane::test
{
/** Watches one folder (not its subfolders) and reports what happened to the files in it, so a
    test can count opens, writes and renames from outside the code that does them. Linux only
    (inotify); elsewhere isActive() is false and no event is ever reported. */
class FileEventWatch
{
public:
    enum Kind
    {
        opened = 1 << 0,
        closedAfterWriting = 1 << 1,
        movedIn = 1 << 2,
        created = 1 << 3,
        deleted = 1 << 4,
        closedWithoutWriting = 1 << 5,
    };

    struct Event
    {
        juce::String name;
        int kinds = 0;
    };

    explicit FileEventWatch (const juce::File& folder);
    ~FileEventWatch();

    bool isActive() const noexcept { return descriptor >= 0; }

    /** Events that arrived since the last call, in order; never blocks. Events of a file
        operation are queued before that operation returns. (Closes are watched too, because
        the system merges identical events in a row, such as two opens.) */
    std::vector<Event> takeEvents();

    /** Of the events since the last call, how many concern the named file and are of one of the kinds. */
    int count (const juce::String& name, int kinds);

    /** A write of the whole file: renamed into place or closed after writing in place. */
    static constexpr int replaced = movedIn | closedAfterWriting;

private:
    int descriptor = -1;

    JUCE_DECLARE_NON_COPYABLE (FileEventWatch)
};
} // namespace veltrane::test
