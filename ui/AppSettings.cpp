#include "ui/AppSettings.h"

#include "engine/TextFiles.h"

#include <cmath>

namespace cstl
{
namespace
{
constexpr int idleWaitMs = 500;
constexpr int burstGatherMs = 30;
constexpr int writerStopTimeoutMs = 2000;
constexpr int interProcessLockTimeoutMs = 500;

// Parses a settings document into the set; false when the text is not one.
bool readSettings (const juce::String& text, juce::PropertySet& into)
{
    const auto root = juce::parseXML (text);

    // hasTagName asserts on a difference of case only, and the lower-case root is accepted.
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("PROPERTIES"))
        return false;

    for (auto* child : root->getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase ("VALUE") || ! child->hasAttribute ("name"))
            continue;

        const auto name = child->getStringAttribute ("name");

        if (name.isNotEmpty())
            into.setValue (name, child->getStringAttribute ("val"));
    }

    return true;
}

juce::String toSettingsText (const juce::StringPairArray& values)
{
    juce::XmlElement root ("PROPERTIES");

    for (int i = 0; i < values.size(); ++i)
    {
        auto* element = root.createNewChildElement ("VALUE");
        element->setAttribute ("name", values.getAllKeys()[i]);
        element->setAttribute ("val", values.getAllValues()[i]);
    }

    return root.toString();
}

juce::File settingsFileFor (const juce::String& name)
{
    const auto folder = settingsFolder();

    // A name that is not a plain file name would place the file elsewhere: keep it in memory.
    if (folder == juce::File() || name.isEmpty() || juce::File::createLegalFileName (name) != name)
        return {};

    return folder.getChildFile (name).getChildFile (name + ".settings");
}

// Within one process every flush takes its turn, so that only one inter-process lock on a
// settings file is held at a time (POSIX record locks do not exclude threads of one process).
std::mutex& processFlushMutex()
{
    static std::mutex mutex;
    return mutex;
}

juce::String interProcessLockName (const juce::File& file)
{
    return juce::File::createLegalFileName ("Castorel." + juce::SystemStats::getLogonName()
                                            + "." + file.getFileName() + ".lock");
}
} // namespace

//==============================================================================
juce::File settingsFolder()
{
   #if ! JUCE_WINDOWS
    // The framework puts the application-data folder inside the home folder; without one it
    // would resolve to the root of the file system.
    if (juce::File::getSpecialLocation (juce::File::userHomeDirectory) == juce::File())
        return {};
   #endif

    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

    if (base == juce::File())
        return {};

    return base.getChildFile ("Castorel");
}

//==============================================================================
AppSettings::AppSettings (const juce::String& name)
    : state (std::make_shared<State> (settingsFileFor (name))),
      writer (Writer::getShared())
{
    state->writer = writer;

    if (state->file != juce::File())
    {
        state->file.getParentDirectory().createDirectory();
        props = loadFile (state->file);
    }
}

AppSettings::~AppSettings()
{
    // No later pass comes for this object: a file that is unreadable for a moment gets its
    // remaining chances now, the last of which writes regardless.
    for (int attempt = 0; attempt <= State::maxSkippedFlushes; ++attempt)
        if (state->tryFlush() != State::Outcome::skipped)
            break;
}

void AppSettings::setValue (const juce::String& key, const juce::var& value)
{
    if (key.isEmpty())
        return;

    const auto text = value.toString();

    if (props.containsKey (key) && props.getValue (key) == text)
        return;

    props.setValue (key, text);

    if (state->file == juce::File())
        return;

    {
        const std::lock_guard<std::mutex> lock (state->pendingMutex);
        state->pending.set (key, text);
    }

    writer->enqueue (state, true);
}

bool AppSettings::heightIsLevel() const     { return props.getBoolValue ("heightIsLevel", true); }
bool AppSettings::ownColours() const        { return props.getBoolValue ("ownColours", false); }
bool AppSettings::bypassAllMode() const     { return props.getBoolValue ("bypassAllMode", false); }
bool AppSettings::gainMatchAllMode() const  { return props.getBoolValue ("gainMatchAllMode", false); }
bool AppSettings::tooltips() const          { return props.getBoolValue ("tooltips", true); }
float AppSettings::circleScale() const      { return numberOr ("circleScale", 1.0f); }
float AppSettings::gridOpacity() const      { return numberOr ("gridOpacity", 0.3f); }

float AppSettings::numberOr (const char* key, float fallback) const
{
    // The file is shared and hand-editable: "nan", "inf" or a number too large for a float
    // would otherwise reach layout and painting code.
    const auto value = (float) props.getDoubleValue (key, fallback);
    return std::isfinite (value) ? value : fallback;
}

juce::PropertySet AppSettings::loadFile (const juce::File& file)
{
    juce::PropertySet result (false);
    juce::String text;

    if (readTextFileWithRetry (file, text))
        readSettings (text, result);

    return result;
}

//==============================================================================
AppSettings::State::State (const juce::File& settingsFile)
    : file (settingsFile),
      lockName (interProcessLockName (settingsFile))
{
}

bool AppSettings::State::flush()
{
    const auto outcome = tryFlush();

    if (outcome == Outcome::nothingPending || outcome == Outcome::written)
        return true;

    if (auto w = writer.lock())
        w->enqueue (weak_from_this(), false);

    return false;
}

AppSettings::State::Outcome AppSettings::State::tryFlush()
{
    const std::lock_guard<std::mutex> fileLock (fileMutex);
    juce::StringPairArray changes (false);

    {
        const std::lock_guard<std::mutex> pendingLock (pendingMutex);
        changes = pending;
        pending.clear();
    }

    if (changes.size() == 0)
        return Outcome::nothingPending;

    const auto outcome = mergeIntoFile (changes);

    if (outcome == Outcome::written)
        skippedFlushes = 0;
    else
        keepPending (changes);

    return outcome;
}

AppSettings::State::Outcome AppSettings::State::mergeIntoFile (const juce::StringPairArray& changes)
{
    const std::lock_guard<std::mutex> processLock (processFlushMutex());

    // Between our read and our write no other process may write, or the keys it adds are lost.
    juce::InterProcessLock otherProcesses (lockName);
    const bool othersExcluded = otherProcesses.enter (interProcessLockTimeoutMs);

    struct Release
    {
        juce::InterProcessLock& lock;
        bool held;
        ~Release() { if (held) lock.exit(); }
    } release { otherProcesses, othersExcluded };

    juce::PropertySet merged (false);
    bool readWhole = true;

    if (file.existsAsFile())
    {
        juce::String text;
        readWhole = readTextFileWithRetry (file, text) && readSettings (text, merged);
    }

    // A file being written elsewhere (half-written, empty, locked) must not be replaced by our
    // keys alone. One that stays unreadable is not settings any more and is replaced in the end.
    if ((! readWhole || ! othersExcluded) && ++skippedFlushes <= maxSkippedFlushes)
        return Outcome::skipped;

    juce::StringPairArray values (merged.getAllProperties());

    for (int i = 0; i < changes.size(); ++i)
        values.set (changes.getAllKeys()[i], changes.getAllValues()[i]);

    return writeTextFileAtomically (file, toSettingsText (values)) ? Outcome::written : Outcome::failed;
}

void AppSettings::State::keepPending (const juce::StringPairArray& unwritten)
{
    const std::lock_guard<std::mutex> lock (pendingMutex);

    // Values set while this flush ran are newer than the ones it failed to write.
    juce::StringPairArray restored (unwritten);
    restored.addArray (pending);
    pending = restored;
}

//==============================================================================
AppSettings::Writer::Writer()
    : juce::Thread ("Castorel settings writer")
{
    startThread (juce::Thread::Priority::low);
}

AppSettings::Writer::~Writer()
{
    signalThreadShouldExit();
    wake.signal();
    stopThread (writerStopTimeoutMs);

    // Changes queued after the thread's last pass.
    flushPending();

    const std::lock_guard<std::mutex> lock (queueMutex);
    queue.clear();
}

std::shared_ptr<AppSettings::Writer> AppSettings::Writer::getShared()
{
    // Kept by weak pointer, so the writer dies with its last holder and outside this lock
    // (JUCE 7's SharedResourcePointer would destroy it, stopping the thread, under its lock).
    static juce::SpinLock lock;
    static std::weak_ptr<Writer> current;

    const juce::SpinLock::ScopedLockType sl (lock);

    if (auto live = current.lock())
        return live;

    auto created = std::make_shared<Writer>();
    current = created;
    return created;
}

void AppSettings::Writer::enqueue (std::weak_ptr<State> entry, bool wakeNow)
{
    {
        const std::lock_guard<std::mutex> lock (queueMutex);
        queue.push_back (std::move (entry));
    }

    if (wakeNow)
        wake.signal();
}

void AppSettings::Writer::run()
{
    while (! threadShouldExit())
    {
        wake.wait (idleWaitMs);
        sleep (burstGatherMs);
        flushPending();
    }
}

void AppSettings::Writer::flushPending()
{
    std::vector<std::weak_ptr<State>> entries;

    {
        const std::lock_guard<std::mutex> lock (queueMutex);
        entries.swap (queue);
    }

    // A State queued several times writes once; its later entries find nothing pending. One
    // whose changes stay pending is queued again without waking the thread, so a lasting
    // failure is retried once per pass. (Not through State::flush: a shared pointer to the
    // writer taken on this thread could turn out to be the last one.)
    for (auto& entry : entries)
    {
        if (auto live = entry.lock())
        {
            const auto outcome = live->tryFlush();

            if (outcome == State::Outcome::skipped || outcome == State::Outcome::failed)
                enqueue (entry, false);
        }
    }
}
} // namespace cstl
