// The host state blob and the two versions A and B of the parameters.

#include <gtest/gtest.h>

#include "StateTestKit.h"
#include "support/TestEnvironment.h"

using namespace veltrane::test;

namespace
{
// Same order as the attributes of a saved version, since the second test below compares names by
// index. Bypass is left out because a version does not carry it.
const char* const versionIds[] = { "x_pos", "spread", "trackGain", "sidesHpfFreq", "sidesHpfSlope", "sidesHpfQ", "gainMatch" };

// The fields follow the order of versionIds and are filled by position in the two constants below,
// so a new or moved parameter has to change in all of these places and in apply.
struct Settings
{
    float pan, spread, gain, freq, slope, q, match;
};

// Leaves Bypass alone, so a test can set it first and check afterwards that switching kept it.
void apply (VeltraneProcessor& p, const Settings& s)
{
    setPlain (p, "x_pos", s.pan);
    setPlain (p, "spread", s.spread);
    setPlain (p, "trackGain", s.gain);
    setPlain (p, "sidesHpfFreq", s.freq);
    setPlain (p, "sidesHpfSlope", s.slope);
    setPlain (p, "sidesHpfQ", s.q);
    setPlain (p, "gainMatch", s.match);
}

// The two versions differ in all seven values, so a switch that missed or mixed up a single
// parameter shows in the comparison.
const Settings versionA { 0.25f, 150.0f, -7.5f, 180.0f, 4.0f, 1.2f, 0.0f };
const Settings versionB { 0.9f, 35.5f, 3.2f, 640.0f, 0.0f, 0.33f, 1.0f };

/** Counts the change gestures and value changes the processor reports to its host. */
struct GestureLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.add (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begins.add (index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ends.add (index); }

    // Indices are added on each call, repeats included. A parameter changed twice, or in two
    // gestures, makes a list longer than expected.
    juce::Array<int> changed, begins, ends;
};

class ProcessorState : public ::testing::Test
{
protected:
    // Declared before the processor so that the temporary home is in place when the processor
    // starts and looks for a default preset.
    ScopedTempHome home;
    VeltraneProcessor processor;
};
} // namespace

TEST_F (ProcessorState, AFreshInstanceSavesTagVersionSlotAndTheParameterTree)
{
    const auto blob = stateOf (processor);
    // The size check has to be fatal and come first, because the comparison below reads four bytes
    // of the blob.
    ASSERT_GT (blob.getSize(), 4u);
    EXPECT_EQ (std::memcmp (blob.getData(), "VLT2", 4), 0);

    const auto tree = stateTreeOf (blob);
    ASSERT_TRUE (tree.hasType ("VeltraneState"));
    ASSERT_EQ (tree.getNumProperties(), 2);
    EXPECT_EQ (tree.getPropertyName (0).toString(), "version");
    EXPECT_EQ (tree.getPropertyName (1).toString(), "abSlot");
    EXPECT_TRUE (tree.getProperty ("version").isInt());
    EXPECT_EQ ((int) tree.getProperty ("version"), 2);
    EXPECT_EQ ((int) tree.getProperty ("abSlot"), 0);
    // Only the parameter tree is there: until the first switch no other version exists, and none
    // is written.
    ASSERT_EQ (tree.getNumChildren(), 1);
    EXPECT_TRUE (tree.getChild (0).hasType ("VeltraneV2"));
}

TEST_F (ProcessorState, TheOtherVersionTravelsAsASecondChildWithItsRole)
{
    apply (processor, versionA);
    processor.selectSlot (true);

    const auto tree = stateTreeOf (stateOf (processor));
    EXPECT_EQ ((int) tree.getProperty ("abSlot"), 1);
    ASSERT_EQ (tree.getNumChildren(), 2);

    const auto other = tree.getChild (1);
    const auto a = processor.captureParamsTree(); // the first switch leaves A's values on show
    EXPECT_TRUE (other.hasType ("Params"));
    // Seven parameters and the role. The loop fixes their order at 0 to 6, and the role comes last
    // at 7.
    ASSERT_EQ (other.getNumProperties(), 8);

    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (other.getPropertyName (i).toString(), versionIds[i]);
        EXPECT_EQ ((double) other.getProperty (versionIds[i]), (double) a.getProperty (versionIds[i])) << versionIds[i];
    }

    // The loop above only shows that the blob agrees with the processor. This ties the stored
    // value to the 180 Hz that was set, with a tolerance for its way through the normalised range.
    EXPECT_NEAR ((double) other.getProperty ("sidesHpfFreq"), 180.0, 1.0e-9);

    EXPECT_EQ (other.getPropertyName (7).toString(), "role");
    EXPECT_EQ (other.getProperty ("role").toString(), "other");
}

TEST_F (ProcessorState, SwitchingBetweenVersionsGivesBackExactValuesAndKeepsTheBypass)
{
    setPlain (processor, "Bypass", 1.0f);
    apply (processor, versionA);
    const auto a = processor.captureParamsTree();

    // Selecting the version on show does nothing. If it copied, the other version would become
    // valid here, and the first real switch would no longer be the one that fills it.
    processor.selectSlot (false); // A is on show already
    EXPECT_EQ (processor.currentSlot, 0);
    EXPECT_FALSE (processor.otherSlotParams.isValid());

    processor.selectSlot (true); // the first switch copies A
    EXPECT_EQ (processor.currentSlot, 1);
    EXPECT_TRUE (processor.captureParamsTree().isEquivalentTo (a));

    apply (processor, versionB);
    const auto b = processor.captureParamsTree();

    // The switch is a swap: A returns from storage while B, changed since the last switch, is
    // captured into its place. Doing it in the wrong order would lose one of the two.
    processor.selectSlot (false);
    EXPECT_EQ (processor.currentSlot, 0);
    EXPECT_TRUE (processor.captureParamsTree().isEquivalentTo (a));
    EXPECT_TRUE (processor.otherSlotParams.isEquivalentTo (b));

    processor.selectSlot (true);
    EXPECT_TRUE (processor.captureParamsTree().isEquivalentTo (b));

    // Overwrites the stored A with B. The version on show and the slot number stay as they are, so
    // the two versions are now equal.
    processor.copyCurrentToOtherSlot();
    EXPECT_EQ (processor.currentSlot, 1);
    EXPECT_TRUE (processor.otherSlotParams.isEquivalentTo (b));

    EXPECT_EQ (plain (processor, "Bypass"), 1.0f);
    EXPECT_FALSE (processor.captureParamsTree().hasProperty ("Bypass"));
}

TEST_F (ProcessorState, ApplyingAVersionSetsOnlyParametersEachInOneGesture)
{
    const auto qBefore = plain (processor, "sidesHpfQ");
    GestureLog log;
    processor.addListener (&log);

    // The tree mixes usable entries with ones to be skipped. 250 is limited to 200, 1.0e300 to
    // 1000, and "-4.04" ends on -4.0. The role, the unknown name and the value that is not a
    // number must cause no change and no gesture.
    juce::ValueTree params ("Params");
    params.setProperty ("role", "other", nullptr);
    params.setProperty ("spread", 250.0, nullptr);        // above the range
    params.setProperty ("notAParameter", 3.0, nullptr);
    params.setProperty ("trackGain", "-4.04", nullptr);   // text reads as a number
    params.setProperty ("sidesHpfQ", "nan", nullptr);     // no finite number: left alone
    params.setProperty ("sidesHpfFreq", 1.0e300, nullptr); // beyond float's range
    processor.applyParamsTree (params);
    // An invalid tree is accepted and does nothing; any gesture it caused would show up in the
    // lists below.
    processor.applyParamsTree (juce::ValueTree());

    // The log is local while the processor belongs to the fixture and outlives it, so leaving the
    // log registered would keep a dangling pointer.
    processor.removeListener (&log);

    EXPECT_EQ (plain (processor, "spread"), 200.0f);
    EXPECT_NEAR (plain (processor, "trackGain"), -4.0f, 1.0e-5f);
    EXPECT_EQ (plain (processor, "sidesHpfQ"), qBefore);
    EXPECT_EQ (plain (processor, "sidesHpfFreq"), 1000.0f);

    // The lists are sorted before comparing, because the order in which parameters are applied is
    // not part of the rule. What counts is one begin, one change and one end for each.
    const juce::Array<int> expected { 2, 3, 4 }; // spread, trackGain, sidesHpfFreq
    auto sorted = [] (juce::Array<int> a) { a.sort(); return a; };
    EXPECT_EQ (sorted (log.begins), expected);
    EXPECT_EQ (sorted (log.ends), expected);
    EXPECT_EQ (sorted (log.changed), expected);
}

TEST_F (ProcessorState, ARestoreBringsBackBothVersionsTheTrackAndClearsUndo)
{
    apply (processor, versionA);
    processor.selectSlot (true);
    apply (processor, versionB);
    processor.setTrackName ("Lead vocal", true);
    processor.setTrackColour (juce::Colour (0xff123456), true);
    processor.setPresetName ("Wide keys");
    const auto shown = processor.captureParamsTree();
    // A ValueTree is a shared reference. The copy keeps these values even if the processor later
    // writes into its own tree.
    const auto other = processor.otherSlotParams.createCopy();
    const auto blob = stateOf (processor);

    VeltraneProcessor fresh;
    // Gives the new instance something to undo. Without it, the check after the restore would pass
    // even if the history were not cleared.
    fresh.undoManager.beginNewTransaction();
    setPlain (fresh, "spread", 20.0f);
    HubMessages::pump (600); // the parameter state writes its tree, and so its undo steps, late
    ASSERT_TRUE (fresh.undoManager.canUndo());

    // Created before the restore, so that it sees the one message expected from it.
    HubMessages messages (fresh);
    restore (fresh, blob);

    EXPECT_EQ (messages.count(), 1);
    EXPECT_EQ (fresh.currentSlot, 1);
    EXPECT_TRUE (fresh.captureParamsTree().isEquivalentTo (shown));
    EXPECT_TRUE (fresh.otherSlotParams.isEquivalentTo (other));
    // The role only marks the child inside the blob and is removed on reading. Left in, it would
    // make this tree differ from one captured by a switch.
    EXPECT_FALSE (fresh.otherSlotParams.hasProperty ("role"));
    EXPECT_EQ (fresh.getTrackName(), "Lead vocal");
    EXPECT_EQ (fresh.getTrackColour(), juce::Colour (0xff123456));
    EXPECT_EQ (fresh.getPresetName(), "Wide keys");

    // The second argument is false here and was true when the name was set. The restored instance
    // must remember that difference, so this name does not replace the saved one.
    fresh.setTrackName ("Host name", false);
    EXPECT_EQ (fresh.getTrackName(), "Lead vocal");

    // Restored values also reach the parameter tree late. Waiting as long as before gives them
    // time to arrive and shows that they add no undo step of their own.
    HubMessages::pump (600);
    EXPECT_FALSE (fresh.undoManager.canUndo());

    // and the restored instance saves what it was given
    EXPECT_TRUE (stateTreeOf (stateOf (fresh)).isEquivalentTo (stateTreeOf (blob)));
}

TEST_F (ProcessorState, ATreeWithoutParametersStillSetsTheSlotAndTheOtherVersion)
{
    apply (processor, versionA);
    const auto before = processor.captureParamsTree();

    // Here the other version is the first child, so it has to be recognised by its role and not by
    // its position. It holds only a spread and a bypass of 1, which must be dropped.
    juce::ValueTree other ("Params");
    other.setProperty ("spread", 12.0, nullptr);
    other.setProperty ("Bypass", 1.0, nullptr);
    other.setProperty ("role", "other", nullptr);

    juce::ValueTree state ("VeltraneState");
    state.setProperty ("abSlot", 1, nullptr);
    state.appendChild (other, nullptr);

    HubMessages messages (processor);
    restore (processor, taggedBlob (state));

    EXPECT_EQ (messages.count(), 1);
    EXPECT_TRUE (processor.captureParamsTree().isEquivalentTo (before));
    EXPECT_EQ (processor.currentSlot, 1);
    EXPECT_EQ ((double) processor.otherSlotParams.getProperty ("spread"), 12.0);
    EXPECT_FALSE (processor.otherSlotParams.hasProperty ("role"));

    // A version never carries the bypass, so switching never changes it.
    processor.selectSlot (false);
    // Switching back to slot 0 applies the partial version: spread becomes 12, and the bypass
    // stays 0 although the restored child said 1.
    EXPECT_EQ (plain (processor, "spread"), 12.0f);
    EXPECT_EQ (plain (processor, "Bypass"), 0.0f);
}

TEST_F (ProcessorState, DamagedTaggedBlobsChangeNothingAndSendNothing)
{
    apply (processor, versionA);
    processor.selectSlot (true);
    apply (processor, versionB);
    processor.setTrackName ("Drums", true);
    const auto good = stateOf (processor);

    // A state whose counts promise far more than its bytes hold.
    const juce::uint8 hugeChildCount[] = { 'V', 'L', 'T', '2', 'V', 'e', 'l', 't', 0, 0, 0x04, 0xff, 0xff, 0xff, 0x7f, 'P', 0 };
    const juce::uint8 hugeBinary[] = { 'V', 'L', 'T', '2', 'V', 0, 1, 'a', 0, 0x04, 0xff, 0xff, 0xff, 0x7f, 8, 0 };
    const juce::uint8 hugeArray[] = { 'V', 'L', 'T', '2', 'V', 0, 1, 'a', 0, 0x01, 0x06, 7, 0x04, 0xff, 0xff, 0xff, 0x7f, 0 };

    juce::ValueTree nanState ("VeltraneState");
    {
        // Copied because a ValueTree node can have only one parent, and this one still belongs to
        // the state it was read from.
        auto parameters = stateTreeOf (good).getChild (0).createCopy();
        parameters.getChildWithProperty ("id", "spread").setProperty ("value", std::numeric_limits<double>::quiet_NaN(), nullptr);
        nanState.appendChild (parameters, nullptr);
    }

    // The lengths are given explicitly so that the closing zero of a literal stays out of the
    // blob: tag, two bytes and "garbage" make 4 + 2 + 7 = 13. The cut at half and the cut by one
    // byte start from a good state, so they look valid until the data runs out.
    const struct
    {
        const char* what;
        juce::MemoryBlock blob;
    } cases[] = {
        { "the tag alone", juce::MemoryBlock ("VLT2", 4) },
        { "tag and garbage", juce::MemoryBlock ("VLT2\x01\x02garbage", 13) },
        { "a huge child count", juce::MemoryBlock (hugeChildCount, sizeof (hugeChildCount)) },
        { "a huge binary value", juce::MemoryBlock (hugeBinary, sizeof (hugeBinary)) },
        { "a huge array", juce::MemoryBlock (hugeArray, sizeof (hugeArray)) },
        { "cut inside the parameters", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
        { "cut by one byte", juce::MemoryBlock (good.getData(), good.getSize() - 1) },
        { "a parameter that is no number", taggedBlob (nanState) },
    };

    VeltraneProcessor target;
    // Starts from a full state with two versions and a track name, so a damaged blob that reset
    // anything to defaults would be noticed.
    restore (target, good);
    const auto before = stateOf (target);
    // Created after the good restore, whose own message would otherwise be counted.
    HubMessages messages (target);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        restore (target, c.blob);
        // One target goes through all the cases without being restored in between, so the state
        // must equal the first one after each of them.
        EXPECT_EQ (stateOf (target), before);
        EXPECT_EQ (messages.count(), 0);
    }
}
