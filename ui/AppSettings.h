#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>
#include <vector>

namespace cstl
{
/** The folder that holds the settings of every Castorel product: "Castorel" in the user's
    roaming application-data folder. An empty File when that folder is unknown, in which case
    settings live in memory only. */
juce::File settingsFolder();

/** Per-user settings in one XML file that every instance in every host process of the user
    shares. Reads come from memory; setValue records a change at once and a process-wide
    background thread merges it into the file, so the calling thread never waits for the disk.

    Each flush reads the file again just before it writes it, under a lock that flushes of other
    processes take too, so keys that other processes wrote survive. A change that could not be
    written stays pending and is tried again later.
*/
class AppSettings
{
public:
    struct State;
    struct Writer;

    /** Opens (creating its folder when needed) "<settingsFolder>/<name>/<name>.settings".
        Without a settings folder, or for a name that is not a plain file name, the settings
        live in memory only. */
    explicit AppSettings (const juce::String& name);

    /** Writes every pending change before it returns. */
    ~AppSettings();

    //==============================================================================
    /** Records the value's text form; writes nothing when the key already holds that text.
        Message thread only; never touches the disk. Empty keys are ignored. */
    void setValue (const juce::String& key, const juce::var& value);

    bool heightIsLevel() const;
    bool ownColours() const;
    bool bypassAllMode() const;
    bool gainMatchAllMode() const;
    bool tooltips() const;
    float circleScale() const;
    float gridOpacity() const;

    //==============================================================================
    /** The keys and values of a settings file, with case-sensitive keys; empty when the file is
        missing, blank or not a settings document. */
    static juce::PropertySet loadFile (const juce::File& file);

    //==============================================================================
    std::shared_ptr<State> state;
    std::shared_ptr<Writer> writer;

    /** Every key with its value as text. Read it freely; change it only through setValue. */
    juce::PropertySet props { false };

private:
    float numberOr (const char* key, float fallback) const;

    JUCE_DECLARE_NON_COPYABLE (AppSettings)
};

//==============================================================================
/** What the writer thread needs of one open settings file. */
struct AppSettings::State : std::enable_shared_from_this<State>
{
    explicit State (const juce::File& settingsFile);

    /** Merges the pending changes into the file. Returns true when nothing is left pending; on
        false the changes stay pending and the writer tries them again on a later pass. For
        threads other than the writer's, which flushes through flushPending. */
    bool flush();

    /** The settings file; empty when the settings live in memory only. */
    const juce::File file;
    std::mutex pendingMutex;
    std::mutex fileMutex;
    juce::StringPairArray pending { false };

    /** Where a flush that left changes pending queues this State again. */
    std::weak_ptr<Writer> writer;

    /** A flush that meets a file it cannot read as settings, or that cannot exclude other
        processes, waits for a later pass this many times in a row before it writes anyway. */
    static constexpr int maxSkippedFlushes = 3;

private:
    enum class Outcome { nothingPending, written, skipped, failed };

    friend class AppSettings;
    friend struct Writer;
    Outcome tryFlush();
    Outcome mergeIntoFile (const juce::StringPairArray& changes);
    void keepPending (const juce::StringPairArray& unwritten);

    const juce::String lockName;
    int skippedFlushes = 0; // guarded by fileMutex

    JUCE_DECLARE_NON_COPYABLE (State)
};

//==============================================================================
/** The process-wide thread that writes settings files in the background: it wakes when a
    setting changes (or every 500 ms), waits 30 ms so that a burst of changes ends in one
    write, then flushes every queued State. */
struct AppSettings::Writer : juce::Thread
{
    Writer();
    ~Writer() override;

    /** The live writer of this process, or a new one; it dies with its last holder. */
    static std::shared_ptr<Writer> getShared();

    /** Appends a State to the queue; wakeNow starts a pass at once instead of at the next one. */
    void enqueue (std::weak_ptr<State> entry, bool wakeNow);

    void run() override;
    void flushPending();

    std::mutex queueMutex;
    std::vector<std::weak_ptr<State>> queue;
    juce::WaitableEvent wake;

    JUCE_DECLARE_NON_COPYABLE (Writer)
};
} // namespace cstl
