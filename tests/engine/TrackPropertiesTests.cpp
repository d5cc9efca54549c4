// Each track's name and colour: defaults by hub position, host reports, the user's choice,
// automatic colours, the hub's change messages, and the parameter setters of the UI.

#include <gtest/gtest.h>

#include <thread>

#include "support/TestEnvironment.h"
#include "engine/VeltraneProcessor.h"

namespace
{
// Runs the message loop for the whole given time on the calling thread, which must be the message
// thread. Asynchronous work such as host reports and change messages takes effect only here, so an
// expectation placed before a pump() sees the old state.
void pump (int milliseconds = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Builds what a host would send. A null name or a zero argb leaves that field unset, while "" and
// 0x00abcdef are set fields with unusable contents, so the tests can tell "not reported" from
// "reported but empty".
juce::AudioProcessor::TrackProperties report (const char* name, juce::uint32 argb)
{
    juce::AudioProcessor::TrackProperties properties;

    if (name != nullptr)
        properties.name = juce::String (name);

    if (argb != 0)
        properties.colour = juce::Colour (argb);

    return properties;
}

// Reads the state tree's property itself, as aarrggbb text. getTrackColour() can answer with an
// automatic colour while the hub's ownColours is on.
juce::String storedColour (const VeltraneProcessor& p)
{
    return p.apvts.state.getProperty ("trackColour").toString();
}

// Registers itself for its whole lifetime and keeps only a reference, so the broadcaster must
// outlive it: declare it after the processor whose hub it watches.
struct ChangeCounter : juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    /** Messages delivered since the last call. */
    int take()
    {
        // Change messages are delivered by the message loop, and several sent before it runs
        // arrive as one. A count of 1 therefore means "at least one change", not exactly one.
        pump();
        return std::exchange (count, 0);
    }

    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

class TrackPropertiesTest : public ::testing::Test
{
protected:
    // Built before each test's body and destroyed after the body's locals, so every processor in a
    // test lives inside it.
    veltrane::test::ScopedTempHome home;
};
} // namespace

TEST_F (TrackPropertiesTest, DefaultsFollowTheHubPosition)
{
    // Eight colours, then the first again: the ninth track, at index 8, wraps round to index 0.
    const char* palette[] = { "ffe0609a", "ff9b6cff", "ff43a7f5", "ff3fc7c0", "ff7ee2a8", "ffffd34d", "fff0a03c", "fff26f5c", "ffe0609a" };
    std::vector<std::unique_ptr<VeltraneProcessor>> tracks;

    // The earlier processors stay alive in the vector, so each new one finds the next position in
    // the hub.
    for (int i = 0; i < 9; ++i)
    {
        tracks.push_back (std::make_unique<VeltraneProcessor>());
        EXPECT_EQ (tracks.back()->getTrackName(), "Track " + juce::String (i + 1));
        EXPECT_EQ (storedColour (*tracks.back()), palette[i]) << i;
    }

    EXPECT_EQ (tracks[0]->getTrackColour(), juce::Colour (0xffe0609a));

    // The second track moves to index 0 of the vector but keeps its name: defaults are not dealt
    // out again when a track leaves.
    tracks.erase (tracks.begin());
    EXPECT_EQ (tracks[0]->getTrackName(), "Track 2");
    // Filling in the defaults must leave nothing for the user to undo.
    EXPECT_EQ (tracks[0]->undoManager.getNumActionsInCurrentTransaction(), 0);
    EXPECT_FALSE (tracks[0]->undoManager.canUndo());
}

TEST_F (TrackPropertiesTest, HostReportsApplyOnTheMessageThread)
{
    const struct
    {
        const char* what;
        const char* name;
        juce::uint32 colour;
        const char* expectedName;
        const char* expectedColour;
    } cases[] = {
        { "name and colour", "Bass", 0xff112233, "Bass", "ff112233" },
        { "no name", nullptr, 0xff445566, "Track 1", "ff445566" },
        { "an empty name", "", 0xff445566, "Track 1", "ff445566" },
        { "no colour", "Keys", 0, "Keys", "ffe0609a" },
        { "a transparent colour", "Keys", 0x00abcdef, "Keys", "ffe0609a" },
        { "a name with spaces kept", "  Vox 2 ", 0, "  Vox 2 ", "ffe0609a" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new processor for each case, alone in the hub once the previous one is destroyed, so
        // the fallbacks are those of the first position: "Track 1" and ffe0609a.
        VeltraneProcessor p;
        p.updateTrackProperties (report (c.name, c.colour));
        EXPECT_EQ (p.getTrackName(), "Track 1"); // nothing before the message runs
        pump();
        EXPECT_EQ (p.getTrackName(), c.expectedName);
        EXPECT_EQ (storedColour (p), c.expectedColour);
    }

    // Hosts may report from their own thread.
    VeltraneProcessor p;
    std::thread host ([&p] { p.updateTrackProperties (report ("Drums", 0xff00ff00)); });
    // Joining first ensures the report has been made before the loop runs, so the result does not
    // depend on thread timing.
    host.join();
    pump();
    EXPECT_EQ (p.getTrackName(), "Drums");
    EXPECT_EQ (p.getTrackColour(), juce::Colour (0xff00ff00));
}

TEST_F (TrackPropertiesTest, TheUsersChoiceOutlivesHostReportsAndAStateRoundTrip)
{
    juce::MemoryBlock state;

    {
        VeltraneProcessor p;
        // The true marks the name as the user's choice. Name and colour are marked separately,
        // which is why the next report still changes the colour.
        p.setTrackName ("Lead", true);
        p.updateTrackProperties (report ("Audio 3", 0xff102030));
        pump();
        EXPECT_EQ (p.getTrackName(), "Lead");
        EXPECT_EQ (storedColour (p), "ff102030"); // the colour still follows the host

        p.setTrackColour (juce::Colour (0xff0000ff), true);
        p.updateTrackProperties (report ("Audio 4", 0xff405060));
        pump();
        EXPECT_EQ (p.getTrackName(), "Lead");
        EXPECT_EQ (storedColour (p), "ff0000ff");

        p.getStateInformation (state);
    }

    VeltraneProcessor reopened;
    reopened.setStateInformation (state.getData(), (int) state.getSize());
    // A report after restoring shows that the state carries the user's marks as well as the
    // values; with the values alone, "Audio 5" would replace "Lead".
    reopened.updateTrackProperties (report ("Audio 5", 0xff708090));
    pump();
    EXPECT_EQ (reopened.getTrackName(), "Lead");
    EXPECT_EQ (reopened.getTrackColour(), juce::Colour (0xff0000ff));

    // The user may still change them.
    reopened.setTrackName ("Lead 2", true);
    EXPECT_EQ (reopened.getTrackName(), "Lead 2");
}

TEST_F (TrackPropertiesTest, AReportForAProcessorThatHasGoneDoesNothing)
{
    auto gone = std::make_unique<VeltraneProcessor>();
    VeltraneProcessor staying;

    gone->updateTrackProperties (report ("Never", 0xff010203));
    staying.updateTrackProperties (report ("Guitar", 0xff040506));
    // Destroyed while its report is still pending, as nothing has run the message loop since. The
    // pump() below must neither reach the dead processor nor lose the other one's report.
    gone.reset();
    pump();

    EXPECT_EQ (staying.getTrackName(), "Guitar");
    EXPECT_EQ (staying.hub->getInstances().size(), 1);
}

TEST_F (TrackPropertiesTest, AutomaticColoursSpreadByPositionAndYieldToTheUser)
{
    VeltraneProcessor p[3];
    // The processors share one hub, so the flag set through p[0] governs all three.
    auto& hub = p[0].hub.getObject();
    hub.ownColours = true;

    // Each hue is the previous one plus 0.618034, keeping the fraction: 0.93 + 0.618034 = 1.548034
    // gives 0.548034, and adding again gives 1.166068, so 0.166068.
    const float hues[] = { 0.93f, 0.548034f, 0.166068f };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (p[i].getTrackColour(), juce::Colour (hues[i], 0.58f, 0.95f, 1.0f)) << i;

    p[1].updateTrackProperties (report (nullptr, 0xff223344)); // a host colour gives way too
    p[2].setTrackColour (juce::Colour (0xff123456), true);
    pump();
    EXPECT_EQ (p[1].getTrackColour(), juce::Colour (hues[1], 0.58f, 0.95f, 1.0f));
    EXPECT_EQ (p[2].getTrackColour(), juce::Colour (0xff123456));

    // Automatic colours only cover the stored ones: the host colour reported to p[1] while they
    // were on shows once they are off.
    hub.ownColours = false;
    EXPECT_EQ (p[0].getTrackColour(), juce::Colour (0xffe0609a));
    EXPECT_EQ (p[1].getTrackColour(), juce::Colour (0xff223344));
}

TEST_F (TrackPropertiesTest, NameAndColourChangesTellTheHubOtherPropertiesDoNot)
{
    VeltraneProcessor p;
    ChangeCounter changes (p.hub->changeBroadcaster);
    changes.take(); // the join

    p.setTrackName ("Pad", true);
    EXPECT_EQ (changes.take(), 1);
    // Setting the same value again must stay silent.
    p.setTrackName ("Pad", true);
    EXPECT_EQ (changes.take(), 0);

    p.setTrackColour (juce::Colour (0xff00aa00), false);
    EXPECT_EQ (changes.take(), 1);
    p.setTrackColour (juce::Colour (0xff00aa00), false);
    EXPECT_EQ (changes.take(), 0);

    // Three changes share one take(), so a message from any of them would fail the check.
    p.apvts.state.setProperty ("presetName", "Wide", nullptr);
    p.apvts.state.setProperty ("colourFromUser", true, nullptr);
    p.setParameterValue ("spread", 150.0f);
    EXPECT_EQ (changes.take(), 0);
}

TEST_F (TrackPropertiesTest, ParameterSettersSnapAndWrapGesturesAsAsked)
{
    // Logs callbacks in order, so a case checks both the value and its place between begin and
    // end. Its processor must be set before it is added as a listener.
    struct Recorder : juce::AudioProcessorListener
    {
        juce::StringArray events;
        VeltraneProcessor* processor = nullptr;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            // The callback's own value is normalised; reading the parameter back gives real units,
            // such as 200 for spread.
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor->getParameters()[index]);
            events.add ("value " + parameter->getParameterID() + " "
                        + juce::String (parameter->convertFrom0to1 (parameter->getValue())));
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { events.add ("begin"); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { events.add ("end"); }
    };

    // Values are clamped to the range (250 gives 200) and snapped to the step (120.2 gives 120).
    // An unknown id or a non-finite value yields no events at all, not even an empty gesture.
    const struct
    {
        const char* id;
        float value;
        bool gesture;
        juce::StringArray expected;
    } cases[] = {
        { "spread", 250.0f, true, { "begin", "value spread 200", "end" } },
        { "spread", 120.2f, false, { "value spread 120" } },
        { "x_pos", -1.0f, true, { "begin", "value x_pos 0", "end" } },
        { "sidesHpfSlope", 3.0f, false, { "value sidesHpfSlope 3" } },
        { "noSuchParameter", 1.0f, true, {} },
        { "noSuchParameter", 1.0f, false, {} },
        { "trackGain", std::numeric_limits<float>::quiet_NaN(), true, {} },
        { "trackGain", std::numeric_limits<float>::infinity(), false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.value));
        VeltraneProcessor p;
        Recorder recorder;
        recorder.processor = &p;
        p.addListener (&recorder);

        if (c.gesture)
            p.setParameterValueWithGesture (c.id, c.value);
        else
            p.setParameterValue (c.id, c.value);

        p.removeListener (&recorder);
        EXPECT_EQ (recorder.events, c.expected);
    }

    VeltraneProcessor p;
    p.setParameterValueWithGesture ("spread", 250.0f);
    EXPECT_EQ (p.apvts.getRawParameterValue ("spread")->load(), 200.0f);
}
