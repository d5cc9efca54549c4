/*
 * Puts one listener per watched processor on its parameters and turns their gesture callbacks into
 * counts and fault texts. A callback first meets the watcher's own open count for that parameter
 * index, then goes into begin and end tallies that the watched processors share, keyed by
 * parameter ID. A test calls watch() before the gestures it cares about, then reads the tallies,
 * openGestures() and faults.
 */
#pragma once

// Watches the change gestures of processors' parameters as a host would see them: every
// begin must be followed by exactly one end before the next begin of that parameter.

#include "engine/VeltraneProcessor.h"

#include <map>
#include <memory>
#include <vector>

namespace stage_test
{
class GestureWatch
{
public:
    ~GestureWatch()
    {
        // Only processors still alive have parameters to leave.
        for (auto& w : watchers)
            if (auto* p = w->processor.get())
                for (auto* parameter : p->getParameters())
                    parameter->removeListener (w.get());
    }

    void watch (VeltraneProcessor& p)
    {
        // The parameters keep the watcher's raw address, so it lives on the heap, where a growing
        // vector can't move it.
        watchers.push_back (std::make_unique<Watcher> (*this, p));

        for (auto* parameter : p.getParameters())
            parameter->addListener (watchers.back().get());
    }

    /** Gestures begun and not ended yet, over every watched parameter. */
    int openGestures() const
    {
        int n = 0;

        for (const auto& w : watchers)
            for (const auto& [index, open] : w->open)
                n += open;

        return n;
    }

    int begins (const juce::String& id) const { return count (beginsById, id); }
    int ends (const juce::String& id) const { return count (endsById, id); }

    // Open counts and faults stay, so a gesture begun before the reset still pairs with an end
    // after it.
    void reset()
    {
        beginsById.clear();
        endsById.clear();
    }

    juce::StringArray faults;

private:
    struct Watcher : juce::AudioProcessorParameter::Listener
    {
        Watcher (GestureWatch& o, VeltraneProcessor& p) : owner (o), processor (&p) {}

        void parameterValueChanged (int, float) override {}

        void parameterGestureChanged (int index, bool starting) override
        {
            const auto id = idOf (index);
            auto& n = open[index];

            if (starting)
            {
                // Begin, begin, end gives one fault and leaves n at 1, so that gesture still shows
                // in openGestures().
                if (n > 0)
                    owner.faults.add ("a second begin on " + id);

                ++n;
                ++owner.beginsById[id];
            }
            else
            {
                // A stray end is tallied below but never takes n under zero.
                if (n == 0)
                    owner.faults.add ("an end without a begin on " + id);
                else
                    --n;

                ++owner.endsById[id];
            }
        }

        juce::String idOf (int index) const
        {
            if (auto* p = processor.get())
                if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p->getParameters()[index]))
                    return withId->paramID;

            // Without a living processor or an ID, the index serves as the name.
            return juce::String (index);
        }

        GestureWatch& owner;
        juce::WeakReference<VeltraneProcessor> processor;
        std::map<int, int> open;
    };

    static int count (const std::map<juce::String, int>& map, const juce::String& id)
    {
        const auto it = map.find (id);
        return it != map.end() ? it->second : 0;
    }

    std::vector<std::unique_ptr<Watcher>> watchers;
    // Two processors with the same parameter ID add to one count here.
    std::map<juce::String, int> beginsById, endsById;
};
} // namespace stage_test
