// The process-wide instance hub: one hub per process and its lifetime, membership and
// the leave protocol against the analysis, the audio thread's feed, and the analysis.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "EngineTestSignals.h"
#include "ReferenceAnalyser.h"
#include "support/TestEnvironment.h"
#include "engine/VeltraneProcessor.h"

#if JUCE_LINUX
 #include <pthread.h>
#endif

namespace
{
using Hub = juce::SharedResourcePointer<InstanceHub>;
using Clock = std::chrono::steady_clock;

void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

/** Counts the process's threads that carry a test's mark (Linux; 0 elsewhere). Only our
    analysis thread is marked: the framework starts threads of its own, as many as its
    version likes. Linux keeps no name longer than 15 bytes, so the hub's own name never
    reaches the system and the test gives the thread a short one. */
constexpr auto analysisMark = "vt-hub-analysis";

void markAnalysisThread ([[maybe_unused]] juce::Thread& thread)
{
   #if JUCE_LINUX
    ASSERT_TRUE (thread.isThreadRunning());
    ASSERT_EQ (pthread_setname_np ((pthread_t) thread.getThreadId(), analysisMark), 0);
   #endif
}

int countMarkedThreads()
{
    int count = 0;
   #if JUCE_LINUX
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() == analysisMark)
            ++count;
   #endif
    return count;
}

/** Fills the entry's whole ring with a sine, as the audio thread would. */
void feedSine (HubEntry& entry, double frequency, double gainDb, double rate = 48000.0)
{
    const auto samples = engine_test::makeSine (frequency, HubEntry::ringSize * HubEntry::decimation,
                                                juce::Decibels::decibelsToGain (gainDb), rate);
    entry.pushSamples (samples.data(), (int) samples.size(), rate);
}

std::unique_ptr<VeltraneProcessor> makePrepared()
{
    auto p = std::make_unique<VeltraneProcessor>();
    p->setRateAndBufferSizeDetails (48000.0, 512);
    p->prepareToPlay (48000.0, 512);
    return p;
}

/** Runs the processor's callback on a sine in the left channel and silence in the right. */
void playSine (VeltraneProcessor& p, double frequency, double gainDb, int numBlocks)
{
    const auto sine = engine_test::makeSine (frequency, 512 * numBlocks, juce::Decibels::decibelsToGain (gainDb));
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int block = 0; block < numBlocks; ++block)
    {
        buffer.clear();
        buffer.copyFrom (0, 0, sine.data() + block * 512, 512);
        p.processBlock (buffer, midi);
    }
}

template <typename Predicate>
bool waitFor (Predicate done, int timeoutMs = 3000)
{
    const auto start = Clock::now();

    while (! done())
    {
        if (millisecondsSince (start) > timeoutMs)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return true;
}

struct ChangeCounter : juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

class HubTest : public ::testing::Test
{
protected:
    veltrane::test::ScopedTempHome home; // no default preset from the real Documents folder
};
} // namespace

//==============================================================================
TEST_F (HubTest, ProcessorsShareOneHubAndTheLastToGoStopsItsThreadPromptly)
{
    for (const bool editorOpen : { false, true })
    {
        SCOPED_TRACE (editorOpen ? "analysing" : "idle");

        auto a = std::make_unique<VeltraneProcessor>();
        auto b = std::make_unique<VeltraneProcessor>();

        ASSERT_EQ (&a->hub.getObject(), &b->hub.getObject());
        EXPECT_TRUE (a->hub->isThreadRunning());
        EXPECT_EQ (a->hub->getThreadName(), "Veltrane analysis");
        markAnalysisThread (*a->hub);

        a->hub->ownColours = true;

        if (editorOpen)
            a->hub->editorOpened(); // left open, so the thread is between passes when told to stop

        a.reset();
        EXPECT_TRUE (b->hub->isThreadRunning());

        const auto start = Clock::now();
        b.reset();
        EXPECT_LT (millisecondsSince (start), 500.0); // far from the 2000 ms after which it would be killed
        // The thread is detached: its system task ends a moment after stopThread returns.
        EXPECT_TRUE (waitFor ([] { return countMarkedThreads() == 0; }, 1000));

        // A processor made afterwards starts from a fresh hub, with one analysis thread.
        VeltraneProcessor c;
        EXPECT_FALSE (c.hub->ownColours.load());
        EXPECT_EQ (c.hub->openEditors.load(), 0);
        EXPECT_EQ (c.hub->getInstances(), juce::Array<HubEntry*> { &c.hubEntry });
        EXPECT_TRUE (c.hub->isThreadRunning());
        markAnalysisThread (*c.hub);
       #if JUCE_LINUX
        EXPECT_EQ (countMarkedThreads(), 1);
       #endif
    }
}

TEST_F (HubTest, InstancesAreListedInJoinOrderAndABurstSendsOneChangeMessage)
{
    Hub hub;
    ChangeCounter changes (hub->changeBroadcaster);

    std::unique_ptr<VeltraneProcessor> p[3];
    for (auto& processor : p)
        processor = std::make_unique<VeltraneProcessor>();

    EXPECT_EQ (hub->getInstances(), (juce::Array<HubEntry*> { &p[0]->hubEntry, &p[1]->hubEntry, &p[2]->hubEntry }));
    EXPECT_EQ (p[0]->hubEntry.processor, p[0].get());
    pump (50);
    EXPECT_EQ (changes.count, 1);

    p[1].reset();
    EXPECT_EQ (hub->indexOf (&p[0]->hubEntry), 0);
    EXPECT_EQ (hub->indexOf (&p[2]->hubEntry), 1);
    pump (50);
    EXPECT_EQ (changes.count, 2);

    // Joining twice lists an entry once; after leaving it has no position.
    HubEntry loose (nullptr);
    hub->join (loose);
    hub->join (loose);
    EXPECT_EQ (hub->indexOf (&loose), 2);
    EXPECT_EQ (hub->instances.size(), 3);
    hub->leave (loose);
    EXPECT_EQ (hub->indexOf (&loose), -1);
    EXPECT_EQ (hub->instances.size(), 2);
}

TEST_F (HubTest, ListenersHearALeaveSynchronouslyAndMayRemoveThemselvesMeanwhile)
{
    struct Recorder : InstanceHub::Listener
    {
        InstanceHub* hub = nullptr;
        bool removeSelf = false;
        juce::Array<HubEntry*> heard;
        int positionWhenHeard = 0;

        void instanceRemoved (HubEntry& leaving) override
        {
            heard.add (&leaving);
            positionWhenHeard = hub->indexOf (&leaving);
            if (removeSelf)
                hub->listeners.remove (this);
        }
    };

    Hub hub;
    Recorder first, quitter, last;
    quitter.removeSelf = true;

    for (auto* r : { &first, &quitter, &last })
    {
        r->hub = &hub.getObject();
        hub->listeners.add (r);
    }

    auto p = std::make_unique<VeltraneProcessor>();
    auto* entry = &p->hubEntry;
    p.reset();

    for (auto* r : { &first, &quitter, &last })
    {
        EXPECT_EQ (r->heard, juce::Array<HubEntry*> { entry });
        EXPECT_EQ (r->positionWhenHeard, -1); // already gone from the list when told
    }

    EXPECT_EQ (hub->listeners.size(), 2);
    hub->listeners.remove (&first);
    hub->listeners.remove (&last);
}

TEST_F (HubTest, LeavingWaitsWhileTheAnalysisHoldsTheLock)
{
    Hub hub;
    auto p = std::make_unique<VeltraneProcessor>();

    juce::WaitableEvent locked;
    std::atomic<bool> released { false };

    // Stands in for the analysis of this entry: holds the lock for a while.
    std::thread analysis ([&]
    {
        const juce::ScopedLock sl (hub->lock);
        locked.signal();
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        released = true;
    });

    locked.wait();
    p.reset();
    EXPECT_TRUE (released.load()); // the destructor could not finish before the lock was free
    analysis.join();
}

TEST_F (HubTest, AnEntryThatLeftAfterTheListWasCopiedIsSkipped)
{
    Hub hub;
    HubEntry leaving (nullptr), staying (nullptr);
    feedSine (leaving, 1000.0, -20.0);
    feedSine (staying, 1000.0, -20.0);
    hub->join (leaving);
    hub->join (staying);

    const auto copy = hub->getInstances();
    hub->leave (leaving);

    InstanceHub::Analyser analyser;
    hub->analyseEntries (copy, analyser);

    EXPECT_EQ (leaving.analysisCount, 0);
    EXPECT_EQ (leaving.centroidHz.load(), 0.0f);
    EXPECT_EQ (staying.analysisCount, 1);
    EXPECT_GT (staying.centroidHz.load(), 0.0f);

    hub->leave (staying);
}

//==============================================================================
TEST (HubFeed, GroupsOfFourContinueAcrossCalls)
{
    HubEntry entry (nullptr);
    const float samples[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };

    entry.pushSamples (samples, 1, 44100.0);
    entry.pushSamples (samples + 1, 2, 44100.0);
    EXPECT_EQ (entry.writeIndex.load(), 0);
    entry.pushSamples (samples + 3, 5, 44100.0);

    EXPECT_EQ (entry.writeIndex.load(), 2);
    EXPECT_EQ (entry.ring[0].load(), 2.5f);
    EXPECT_EQ (entry.ring[1].load(), 6.5f);
    EXPECT_EQ (entry.ring[2].load(), 0.0f);
    EXPECT_EQ (entry.accumCount, 0);
    EXPECT_EQ (entry.ringRate.load(), 11025.0f);

    entry.pushSamples (samples + 8, 3, 96000.0);
    EXPECT_EQ (entry.writeIndex.load(), 2);
    EXPECT_EQ (entry.accumCount, 3);
    EXPECT_EQ (entry.ringRate.load(), 24000.0f);

    // A whole ring later the index is back where it was, with the same 3 samples pending.
    std::vector<float> ones ((size_t) HubEntry::ringSize * 4, 1.0f);
    entry.pushSamples (ones.data(), (int) ones.size(), 96000.0);
    EXPECT_EQ (entry.writeIndex.load(), 2);
    EXPECT_EQ (entry.accumCount, 3);
    EXPECT_EQ (entry.ring[2].load(), (9.0f + 10.0f + 11.0f + 1.0f) / 4.0f);
    EXPECT_EQ (entry.ring[1].load(), 1.0f);
}

TEST (HubFeed, AnySplitIntoCallsGivesTheSameRing)
{
    // Every ring value is the mean of its own group of four input samples, wherever the
    // calls begin and end.
    juce::Random random (3);
    std::vector<float> input (4 * HubEntry::ringSize + 2); // once round the ring, two pending
    for (auto& x : input)
        x = random.nextFloat() - 0.5f;

    for (const int maxCall : { 1, 3, 4, 7, 64, 513 })
    {
        SCOPED_TRACE (maxCall);
        HubEntry entry (nullptr);
        int pos = 0;

        while (pos < (int) input.size())
        {
            const auto n = juce::jmin ((int) input.size() - pos, 1 + random.nextInt (maxCall));
            entry.pushSamples (input.data() + pos, n, 48000.0);
            pos += n;
        }

        const auto groups = (int) input.size() / 4;
        EXPECT_EQ (entry.writeIndex.load(), groups % HubEntry::ringSize);
        EXPECT_EQ (entry.accumCount, (int) input.size() % 4);

        for (int g = groups - HubEntry::ringSize; g < groups; ++g)
        {
            const auto* x = input.data() + 4 * g;
            ASSERT_EQ (entry.ring[g % HubEntry::ringSize].load(), (((x[0] + x[1]) + x[2]) + x[3]) * 0.25f) << g;
        }
    }
}

TEST_F (HubTest, TheCallbackFeedsTheInputSumAndHandsOverTheMeters)
{
    using Set = juce::AudioChannelSet;

    const struct
    {
        const char* what;
        Set in, out;
        float expected; // ring value for a left input of 0.25 and a right input of 0.5
    } cases[] = {
        { "stereo", Set::stereo(), Set::stereo(), 0.75f },
        { "mono to stereo: the copied channel is no input", Set::mono(), Set::stereo(), 0.25f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VeltraneProcessor p;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        ASSERT_TRUE (p.setBusesLayout (layout));
        p.setRateAndBufferSizeDetails (48000.0, 256);
        p.prepareToPlay (48000.0, 256);
        p.apvts.getParameter ("Bypass")->setValueNotifyingHost (1.0f); // fed while bypassed too

        juce::AudioBuffer<float> buffer (2, 1000);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.25f, 1000);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.5f, 1000);
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);

        EXPECT_EQ (p.hubEntry.writeIndex.load(), 250);
        EXPECT_FLOAT_EQ (p.hubEntry.ring[0].load(), c.expected);
        EXPECT_FLOAT_EQ (p.hubEntry.ring[249].load(), c.expected);
        EXPECT_EQ (p.hubEntry.ringRate.load(), 12000.0f);
        EXPECT_EQ (p.hubEntry.levelDb.load(), p.engine.levelDb);
        EXPECT_GT (p.hubEntry.levelDb.load(), -20.0f);
        EXPECT_EQ (p.hubEntry.sideShare.load(), p.engine.sideShare);

        // A zero-length block still hands over the meters.
        p.hubEntry.levelDb = 0.0f;
        juce::AudioBuffer<float> empty (2, 0);
        p.processBlock (empty, midi);
        EXPECT_EQ (p.hubEntry.levelDb.load(), p.engine.levelDb);
    }
}

//==============================================================================
TEST (HubAnalysis, ASineLandsInItsSixthOctaveBandAndTheCentroidAtItsCentre)
{
    const struct
    {
        double rate, frequency;
        int band;
    } cases[] = {
        { 48000.0, 1000.0, 30 }, // 960 Hz to 1078 Hz, centre about 1017 Hz
        { 44100.0, 250.0, 18 },
        { 96000.0, 4000.0, 42 },
        { 48000.0, 1000.0, 30 }, // back to the first rate: the frequency table follows
    };

    InstanceHub::Analyser analyser; // one analyser for all, as the thread uses it

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frequency);
        HubEntry entry (nullptr);
        feedSine (entry, c.frequency, -20.0, c.rate);
        analyser.analyse (entry);

        const auto centre = 30.0 * std::exp2 ((c.band + 0.5) / 6.0);
        EXPECT_GT (entry.bandShares[c.band], 0.9);
        EXPECT_NEAR (entry.centroidHz.load(), centre, centre * 0.01);
    }
}

TEST (HubAnalysis, TheFirstPassesTakeTheSpectrumWholeThenSmooth)
{
    InstanceHub::Analyser analyser;
    HubEntry entry (nullptr);

    feedSine (entry, 1000.0, -20.0);
    analyser.analyse (entry);
    const auto whole = entry.bandShares[30];
    EXPECT_NEAR (whole, 1.0, 0.1);

    // Passes two and three weigh in with 1/2 and 1/3.
    feedSine (entry, 250.0, -20.0);
    analyser.analyse (entry);
    EXPECT_NEAR (entry.bandShares[30], whole / 2.0, 0.02);
    const auto centroidBetween = entry.centroidHz.load();
    EXPECT_GT (centroidBetween, 300.0f);
    EXPECT_LT (centroidBetween, 900.0f);

    analyser.analyse (entry);
    EXPECT_NEAR (entry.bandShares[30], whole / 3.0, 0.02);
    EXPECT_EQ (entry.analysisCount, 3);

    double sum = 0.0;
    for (auto share : entry.bandShares)
        sum += share;
    EXPECT_NEAR (sum, 1.0, 1.0e-9);
}

TEST (HubAnalysis, QuietPassagesKeepTheLastResult)
{
    InstanceHub::Analyser analyser;

    // Below -60 dBFS nothing is ever measured.
    HubEntry silentish (nullptr);
    feedSine (silentish, 1000.0, -65.0);
    for (int pass = 0; pass < 5; ++pass)
        analyser.analyse (silentish);
    EXPECT_EQ (silentish.centroidHz.load(), 0.0f);

    HubEntry entry (nullptr);
    feedSine (entry, 1000.0, -10.0);
    analyser.analyse (entry);
    const auto loudCentroid = entry.centroidHz.load();

    // 40 dB down is ignored until the decaying peak (0.993 a pass) has come down 35 dB to it.
    feedSine (entry, 250.0, -50.0);
    for (int pass = 0; pass < 150; ++pass)
        analyser.analyse (entry);
    EXPECT_EQ (entry.centroidHz.load(), loudCentroid);
    EXPECT_EQ (entry.analysisCount, 1);

    for (int pass = 0; pass < 50; ++pass)
        analyser.analyse (entry);
    EXPECT_LT (entry.centroidHz.load(), loudCentroid);

    // A non-finite input is no measurement, and leaves nothing behind that blocks the next one.
    const auto before = entry.centroidHz.load();
    const auto samples = entry.analysisCount;
    std::vector<float> broken ((size_t) HubEntry::ringSize * 4, std::numeric_limits<float>::infinity());
    broken[5] = std::numeric_limits<float>::quiet_NaN();
    entry.pushSamples (broken.data(), (int) broken.size(), 48000.0);
    analyser.analyse (entry);
    EXPECT_EQ (entry.centroidHz.load(), before);
    EXPECT_EQ (entry.analysisCount, samples);

    feedSine (entry, 1000.0, -50.0);
    analyser.analyse (entry);
    EXPECT_EQ (entry.analysisCount, samples + 1);
}

TEST_F (HubTest, TheThreadAnalysesOnlyWhileAnEditorIsOpen)
{
    auto p = makePrepared();
    auto& hub = p->hub.getObject();
    const auto centroid = [&p] { return p->hubEntry.centroidHz.load(); };

    playSine (*p, 1000.0, -20.0, 40);
    std::this_thread::sleep_for (std::chrono::milliseconds (200)); // three passes' time
    EXPECT_EQ (centroid(), 0.0f);

    hub.editorOpened();
    ASSERT_TRUE (waitFor ([&] { return centroid() > 0.0f; }));
    EXPECT_NEAR (centroid(), 1017.0f, 15.0f);

    // Closed: the thread finishes its pass and then leaves the entry alone.
    hub.editorClosed();
    std::this_thread::sleep_for (std::chrono::milliseconds (150));
    const auto settled = centroid();
    playSine (*p, 250.0, -20.0, 40);
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    EXPECT_EQ (centroid(), settled);

    hub.editorOpened();
    EXPECT_TRUE (waitFor ([&] { return centroid() < settled; }));
    hub.editorClosed();
}

TEST (HubAnalysis, MatchesTheReferenceAnalysisWithinATenthOfAPercent)
{
    // Each stretch feeds both entries alike and analyses them after every 4096 input samples,
    // as the thread's passes would; shares and centroid carry over from stretch to stretch.
    enum class Signal { noise, brown, sine, chirp, quiet, infinite };

    const struct
    {
        const char* what;
        Signal signal;
        double rate, frequency, gainDb;
        int passes;
    } stretches[] = {
        { "white noise", Signal::noise, 48000.0, 0.0, -20.0, 12 },
        { "brown noise, low-heavy", Signal::brown, 44100.0, 0.0, -10.0, 12 },
        { "1 kHz", Signal::sine, 48000.0, 1000.0, -20.0, 6 },
        { "on a band edge", Signal::sine, 48000.0, 30.0 * std::exp2 (17.0 / 6.0), -6.0, 6 },
        { "just above 30 Hz", Signal::sine, 96000.0, 31.0, -20.0, 6 },
        { "just below 5 kHz", Signal::sine, 192000.0, 4990.0, -20.0, 6 },
        { "a sweep", Signal::chirp, 48000.0, 0.0, -3.0, 20 },
        { "40 dB down: ignored until the peak has decayed", Signal::noise, 48000.0, 0.0, -43.0, 250 },
        { "non-finite", Signal::infinite, 48000.0, 0.0, 0.0, 2 },
        { "the lowest rate", Signal::noise, 1000.0, 0.0, -20.0, 8 },
        { "back to 48 kHz", Signal::noise, 48000.0, 0.0, -12.0, 160 },
    };

    InstanceHub::Analyser fast;
    engine_test::ReferenceAnalyser reference;
    HubEntry fastEntry (nullptr), referenceEntry (nullptr);

    juce::Random random (7);
    std::vector<float> block (4096);
    double phase = 0.0, brown = 0.0;

    for (const auto& s : stretches)
    {
        SCOPED_TRACE (s.what);
        const auto gain = juce::Decibels::decibelsToGain (s.gainDb);

        for (int pass = 0; pass < s.passes; ++pass)
        {
            for (size_t i = 0; i < block.size(); ++i)
            {
                const auto white = 2.0 * random.nextDouble() - 1.0;
                brown = 0.995 * brown + 0.1 * white;
                const auto sweepHz = 20.0 * std::pow (2.0, 9.0 * (pass + (double) i / block.size()) / s.passes);
                phase += juce::MathConstants<double>::twoPi * (s.signal == Signal::chirp ? sweepHz : s.frequency) / s.rate;

                const auto x = s.signal == Signal::noise ? white
                             : s.signal == Signal::brown ? brown
                             : s.signal == Signal::infinite ? std::numeric_limits<double>::infinity()
                                                            : std::sin (phase);
                block[i] = (float) (gain * x);
            }

            fastEntry.pushSamples (block.data(), (int) block.size(), s.rate);
            referenceEntry.pushSamples (block.data(), (int) block.size(), s.rate);
            fast.analyse (fastEntry);
            reference.analyse (referenceEntry);

            ASSERT_EQ (fastEntry.analysisCount, referenceEntry.analysisCount) << "pass " << pass;
            EXPECT_NEAR (fastEntry.peakEnergy, referenceEntry.peakEnergy, referenceEntry.peakEnergy * 1.0e-9);
            EXPECT_NEAR (fastEntry.centroidHz.load(), referenceEntry.centroidHz.load(),
                         referenceEntry.centroidHz.load() * 0.001) << "pass " << pass;

            // Relative to each band's own share; shares far below any display are not compared.
            for (int b = 0; b < HubEntry::numBands; ++b)
                ASSERT_NEAR (fastEntry.bandShares[b], referenceEntry.bandShares[b],
                             referenceEntry.bandShares[b] * 0.001 + 1.0e-9) << "band " << b << ", pass " << pass;
        }
    }

    EXPECT_GT (fastEntry.analysisCount, 200); // most passes measured something
}
