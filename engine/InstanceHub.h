#pragma once

#include <juce_events/juce_events.h>

#include <vector>

#include "engine/HubEntry.h"
#include "engine/RealFft.h"

/** The meeting point of every plug-in instance in the process, held through
    juce::SharedResourcePointer<InstanceHub>: the registered entries in the order they
    joined, the editors' counters, and a low-priority thread that analyses each entry's
    input into sixth-octave band shares and a spectral centroid while an editor is open.

    Anyone who iterates over the entries copies `instances` under `lock` first. An entry
    leaves under the same lock, and the analysis re-checks membership under it, so the
    thread never touches an entry once its processor has left. */
class InstanceHub : public juce::Thread
{
public:
    /** Told, on the thread that destroys the processor, when an instance leaves. */
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void instanceRemoved (HubEntry& leaving) = 0;
    };

    /** The analysis thread's working set, allocated once: transform, window and the
        bins of each band. */
    class Analyser
    {
    public:
        Analyser();

        /** Analyses one entry's ring. The caller holds the hub's lock while the entry is
            registered, or owns the entry alone. */
        void analyse (HubEntry&) noexcept;

    private:
        friend class InstanceHub;

        /** Takes the ring oldest first into the transform's input; returns its mean square. */
        double copyRing (const HubEntry&) noexcept;

        /** Maps the bins from 30 Hz to 5 kHz onto their bands, for the ring rate given. */
        void mapBands (float rate);

        RealFft fft;
        std::vector<float> window;
        int bandStart[HubEntry::numBands + 1] {}; // band b takes bins bandStart[b] .. bandStart[b + 1] - 1
        float mappedRate = 0.0f;
        juce::Array<HubEntry*> entries; // the pass's copy of the list, reused
    };

    //==============================================================================
    /** Starts the analysis thread, which waits until an editor opens. */
    InstanceHub();

    /** Stops the analysis thread; it ends within one entry's analysis. */
    ~InstanceHub() override;

    //==============================================================================
    /** Appends the entry unless it is registered already, then sends a change message. */
    void join (HubEntry&);

    /** Removes the entry, waiting while the analysis holds it; then tells every listener,
        on this thread, and sends a change message. */
    void leave (HubEntry&);

    /** The entry's position in join order, or -1 when it is not registered. */
    int indexOf (const HubEntry*) const;

    /** A copy of the registered entries, taken under the lock. */
    juce::Array<HubEntry*> getInstances() const;

    /** Counts an editor in; the first one wakes the analysis thread. */
    void editorOpened();
    void editorClosed();

    //==============================================================================
    /** One analysis pass over every registered entry, as the thread makes every 60 ms. */
    void analysePass (Analyser&);

    /** Analyses those of the given entries that are still registered, stopping early when
        the thread is asked to exit. */
    void analyseEntries (const juce::Array<HubEntry*>& entries, Analyser&);

    //==============================================================================
    std::atomic<bool> ownColours { false };   // automatic track colours, set by the editors
    juce::ChangeBroadcaster changeBroadcaster; // instances joined, left, renamed, recoloured, restored
    juce::CriticalSection lock;                // guards instances
    juce::Array<HubEntry*> instances;
    std::atomic<int> openEditors { 0 };
    juce::ListenerList<Listener> listeners;    // message thread only

    static constexpr int passIntervalMs = 60;
    static constexpr int stopTimeoutMs = 2000;

private:
    void run() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstanceHub)
};
