// Many processors joining and leaving the hub on the message thread, in random order,
// while host threads run their audio callbacks and the analysis thread reads their rings.
// Meant for ThreadSanitizer and AddressSanitizer builds: a race, or a touch of an entry
// after its processor has gone, shows up there.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "support/TestEnvironment.h"
#include "engine/VeltraneProcessor.h"

namespace
{
constexpr int numSlots = 64;
constexpr int numAudioThreads = 3;
constexpr int blockSize = 256;

/** One host track: its audio thread processes whatever processor the slot holds; the
    message thread swaps processors in and out under the slot's lock, as a host does. */
struct Slot
{
    std::mutex lock;
    VeltraneProcessor* processor = nullptr;
};

/** Plays the slots i, i + numAudioThreads, ... until told to stop. */
void runAudio (Slot* slots, int first, std::atomic<bool>& running, std::atomic<int>& blocks)
{
    juce::Random random (first + 1);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    while (running.load())
    {
        for (int i = first; i < numSlots; i += numAudioThreads)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < blockSize; ++s)
                    buffer.setSample (ch, s, 0.3f * (random.nextFloat() - 0.5f));

            const std::lock_guard<std::mutex> sl (slots[i].lock);

            if (slots[i].processor != nullptr)
            {
                slots[i].processor->processBlock (buffer, midi);
                ++blocks;
            }
        }

        std::this_thread::yield();
    }
}

/** What an open editor does with the hub: listens for leaves and reads every entry. */
struct EditorStandIn : InstanceHub::Listener
{
    explicit EditorStandIn (InstanceHub& h) : hub (h)
    {
        hub.listeners.add (this);
        hub.editorOpened();
    }

    ~EditorStandIn() override
    {
        hub.editorClosed();
        hub.listeners.remove (this);
    }

    void instanceRemoved (HubEntry& leaving) override
    {
        ++removals;
        if (hub.indexOf (&leaving) != -1)
            ++stillListed;
    }

    void readEveryEntry()
    {
        for (auto* entry : hub.getInstances())
        {
            levelSum += entry->levelDb.load();
            analysed += entry->centroidHz.load() > 0.0f ? 1 : 0;
            names += entry->processor->getTrackName().length();
        }
    }

    InstanceHub& hub;
    int removals = 0, stillListed = 0, analysed = 0;
    double levelSum = 0.0;
    size_t names = 0;
};
} // namespace

TEST (HubStress, ProcessorsComeAndGoWhileAudioAndAnalysisRun)
{
    veltrane::test::ScopedTempHome home;

    Slot slots[numSlots];
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::vector<std::thread> audioThreads;

    for (int t = 0; t < numAudioThreads; ++t)
        audioThreads.emplace_back (runAudio, slots, t, std::ref (running), std::ref (blocks));

    juce::Random random (20240611);
    int created = 0, destroyed = 0, analysedSeen = 0;

    auto create = [&] (Slot& slot)
    {
        auto* p = new VeltraneProcessor();
        p->setRateAndBufferSizeDetails (48000.0, blockSize);
        p->prepareToPlay (48000.0, blockSize);
        const std::lock_guard<std::mutex> sl (slot.lock);
        slot.processor = p;
        ++created;
    };

    auto destroy = [&] (Slot& slot)
    {
        VeltraneProcessor* p = nullptr;
        {
            const std::lock_guard<std::mutex> sl (slot.lock);
            std::swap (p, slot.processor);
        }
        delete p; // the host no longer processes it
        ++destroyed;
    };

    auto inRandomOrder = [&random]
    {
        std::vector<int> order;
        for (int i = 0; i < numSlots; ++i)
            order.insert (order.begin() + random.nextInt (i + 1), i);
        return order;
    };

    for (int round = 0; round < 3; ++round)
    {
        juce::SharedResourcePointer<InstanceHub> hub; // this round's hub; it goes at the end
        EditorStandIn editor (hub.getObject());
        const auto removalsBefore = destroyed;

        auto tick = [&] (int step)
        {
            if (step % 8 == 0)
            {
                editor.readEveryEntry();
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            }
        };

        int step = 0;

        for (auto i : inRandomOrder())
        {
            create (slots[i]);
            tick (++step);
        }

        // Give the analysis a few passes over all 64 while audio runs.
        std::this_thread::sleep_for (std::chrono::milliseconds (150));

        for (int n = 0; n < 4 * numSlots; ++n)
        {
            auto& slot = slots[random.nextInt (numSlots)];

            if (slot.processor == nullptr) // only this thread changes it
                create (slot);
            else
                destroy (slot);

            tick (++step);
        }

        editor.readEveryEntry();
        analysedSeen += editor.analysed;

        for (auto i : inRandomOrder())
        {
            if (slots[i].processor != nullptr)
                destroy (slots[i]);

            tick (++step);
        }

        EXPECT_EQ (editor.removals, destroyed - removalsBefore);
        EXPECT_EQ (editor.stillListed, 0);
        EXPECT_TRUE (hub->getInstances().isEmpty());
    }

    running = false;
    for (auto& t : audioThreads)
        t.join();

    EXPECT_EQ (created, destroyed);
    EXPECT_GT (blocks.load(), numSlots);
    EXPECT_GT (analysedSeen, 0);
}
