// Host states and presets of the older generation, mapped onto today's parameters.

#include <gtest/gtest.h>

#include "StateTestKit.h"
#include "support/TestEnvironment.h"

using namespace veltrane::test;

namespace
{
// One stored entry of an old state. An entry written with just a key and a value leaves
// asParamChild false and becomes a property of the tree.
struct OldValue
{
    const char* key;
    juce::var value;
    bool asParamChild = false;
};

// Builds an old state in either of its two storage forms: a property on the root, or a PARAM child
// holding an id and a value. The same key can be given once in each form and both stay in the
// tree, which is how the precedence cases are made. Two plain properties with one key would not:
// the later would overwrite the earlier.
juce::ValueTree oldTree (std::initializer_list<OldValue> values)
{
    juce::ValueTree tree ("Veltrane");

    for (const auto& v : values)
    {
        if (v.asParamChild)
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", v.key, nullptr);

            // A void value leaves the property out altogether, so the child has an id and nothing
            // to read.
            if (! v.value.isVoid())
                child.setProperty ("value", v.value, nullptr);

            tree.appendChild (child, nullptr);
        }
        else
        {
            tree.setProperty (v.key, v.value, nullptr);
        }
    }

    return tree;
}

class LegacyImport : public ::testing::Test
{
protected:
    // Members are built in order and destroyed in reverse, so the temporary home exists before the
    // processor starts and outlives it. Each test gets a fresh pair.
    ScopedTempHome home;
    VeltraneProcessor processor;
};
} // namespace

// All the cases run on the one processor, so a key missing from a tree has to write its old
// default over whatever the case before it left. Width becomes spread at two thirds of its value,
// then is held to 0 to 200: 150 gives 100, 75 gives 50, and 400 would give about 267 but stops at
// 200.
TEST_F (LegacyImport, OldKeysMapOntoTodaysParameters)
{
    const struct
    {
        const char* what;
        juce::ValueTree tree;
        float pan, spread, freq, q;
        // With the gain compensation on, the import sets gainMatch and a level of -3 dB; bypassed,
        // it clears both to 0. A stored 0.5 already counts as bypassed, 0.49 does not.
        bool match;
        float gain;
    } cases[] = {
        { "nothing stored: the old defaults", oldTree ({}), 0.5f, 66.5f, 20.0f, 0.71f, true, -3.0f },
        { "pan and width only", oldTree ({ { "x_pos", 0.25 }, { "width", 150.0 } }), 0.25f, 100.0f, 20.0f, 0.71f, true, -3.0f },
        { "width above the range", oldTree ({ { "width", 400.0 } }), 0.5f, 200.0f, 20.0f, 0.71f, true, -3.0f },
        { "width below the range", oldTree ({ { "width", -30.0 } }), 0.5f, 0.0f, 20.0f, 0.71f, true, -3.0f },
        { "filter at 21 Hz is off, its Q unread", oldTree ({ { "Ftfreq", 21.0 }, { "FtQ", 0.9 } }), 0.5f, 66.5f, 20.0f, 0.71f, true, -3.0f },
        { "filter at 22 Hz is on", oldTree ({ { "Ftfreq", 22.0 }, { "FtQ", 0.3 } }), 0.5f, 66.5f, 22.0f, 0.67f, true, -3.0f },
        { "filter capped, Q clamped", oldTree ({ { "Ftfreq", 5000.0 }, { "FtQ", 2.0 } }), 0.5f, 66.5f, 1000.0f, 2.0f, true, -3.0f },
        { "filter on with the old default Q", oldTree ({ { "Ftfreq", 300.0 } }), 0.5f, 66.5f, 300.0f, 0.12f, true, -3.0f },
        { "gain compensation bypassed", oldTree ({ { "BypassGainCompensation", 0.5 } }), 0.5f, 66.5f, 20.0f, 0.71f, false, 0.0f },
        { "gain compensation just on", oldTree ({ { "BypassGainCompensation", 0.49 } }), 0.5f, 66.5f, 20.0f, 0.71f, true, -3.0f },
        { "a PARAM child wins over a property", oldTree ({ { "x_pos", 0.2 }, { "x_pos", 0.8, true } }), 0.8f, 66.5f, 20.0f, 0.71f, true, -3.0f },
        { "ids match in exact case only", oldTree ({ { "x_pos", 0.2 }, { "X_POS", 0.8, true } }), 0.2f, 66.5f, 20.0f, 0.71f, true, -3.0f },
        { "a PARAM child without a value reads 0", oldTree ({ { "x_pos", 0.2 }, { "x_pos", juce::var(), true } }), 0.0f, 66.5f, 20.0f, 0.71f, true, -3.0f },
        { "text reads as a number", oldTree ({ { "width", "75" }, { "Ftfreq", "120" } }), 0.5f, 50.0f, 120.0f, 0.12f, true, -3.0f },
        { "text that is no number reads 0", oldTree ({ { "x_pos", "centre" }, { "width", "nan" } }), 0.0f, 0.0f, 20.0f, 0.71f, true, -3.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Moves the slope away from 1 before each import. Otherwise the check below would pass
        // even if the import never wrote the slope.
        setPlain (processor, "sidesHpfSlope", 4.0f);
        processor.applyLegacyState (c.tree, false);

        EXPECT_NEAR (plain (processor, "x_pos"), c.pan, 1.0e-5f);
        EXPECT_NEAR (plain (processor, "spread"), c.spread, 1.0e-4f);
        EXPECT_NEAR (plain (processor, "sidesHpfFreq"), c.freq, 1.0e-3f);
        EXPECT_EQ (plain (processor, "sidesHpfSlope"), 1.0f);
        EXPECT_NEAR (plain (processor, "sidesHpfQ"), c.q, 1.0e-5f);
        EXPECT_EQ (plain (processor, "gainMatch"), c.match ? 1.0f : 0.0f);
        EXPECT_NEAR (plain (processor, "trackGain"), c.gain, 1.0e-4f);
    }
}

// The second argument of applyLegacyState chooses between the sound parameters alone (false) and a
// full import (true). The false call comes first, while the processor still has its starting name,
// colour and preset to compare with.
TEST_F (LegacyImport, OnlyAFullImportTakesBypassTrackAndPresetName)
{
    const auto tree = oldTree ({ { "Bypass", 1.0 }, { "ID", "Old bass" }, { "colour", "FF11aa22" }, { "presetName", "Old mix" } });
    const auto name = processor.getTrackName();
    const auto colour = processor.getTrackColour();

    processor.applyLegacyState (tree, false);
    EXPECT_EQ (plain (processor, "Bypass"), 0.0f);
    EXPECT_EQ (processor.getTrackName(), name);
    EXPECT_EQ (processor.getTrackColour(), colour);
    EXPECT_EQ (processor.getPresetName(), "Default");

    processor.applyLegacyState (tree, true);
    EXPECT_EQ (plain (processor, "Bypass"), 1.0f);
    EXPECT_EQ (processor.getTrackName(), "Old bass");
    EXPECT_EQ (processor.getTrackColour(), juce::Colour (0xff11aa22));
    EXPECT_EQ (processor.getPresetName(), "Old mix");

    // The old name and colour come in as host values: the user's own choice stays.
    VeltraneProcessor named;
    // The true marks the name as the user's own, so it outranks the imported one. No colour was
    // chosen here, so the old colour is still taken: the two are decided separately.
    named.setTrackName ("Mine", true);
    named.applyLegacyState (tree, true);
    EXPECT_EQ (named.getTrackName(), "Mine");
    EXPECT_EQ (named.getTrackColour(), juce::Colour (0xff11aa22));
}

TEST_F (LegacyImport, AnOldBlobShowsTreeAUnderItsFlagAndKeepsTreeBAsTheOtherVersion)
{
    const auto treeA = oldTree ({ { "x_pos", 0.3 }, { "width", 30.0 }, { "ID", "Keys" } });
    const auto treeB = oldTree ({ { "x_pos", 0.7 }, { "Ftfreq", 400.0 }, { "BypassGainCompensation", 1.0 } });
    // Tree A, the flag and tree B go into the blob in that order. The flag says which slot tree A
    // is shown in, so with 1 it lands in slot 1 and tree B becomes the version behind slot 0.
    const auto blob = legacyBlob (treeA, 1, treeB);

    restore (processor, blob);

    processor.apvts.copyState(); // writes pending values into the tree, where undo records them
    // Restoring must not leave a step the user could undo. Without the flush above, a recorded
    // change could still be pending and this check would pass too early.
    EXPECT_FALSE (processor.undoManager.canUndo());
    EXPECT_EQ (processor.currentSlot, 1);
    EXPECT_NEAR (plain (processor, "x_pos"), 0.3f, 1.0e-5f);
    EXPECT_NEAR (plain (processor, "spread"), 20.0f, 1.0e-4f);
    EXPECT_EQ (processor.getTrackName(), "Keys");
    ASSERT_TRUE (processor.otherSlotParams.isValid());
    // The other version is already stored under today's parameter ids and values, not as the raw
    // old tree.
    EXPECT_NEAR ((float) processor.otherSlotParams.getProperty ("x_pos"), 0.7f, 1.0e-5f);

    // Leaves slot 1 for the other version. Tree B has its compensation bypassed, so both gainMatch
    // and trackGain end at 0, unlike the -3 dB that tree A brings.
    processor.selectSlot (false);
    EXPECT_NEAR (plain (processor, "x_pos"), 0.7f, 1.0e-5f);
    EXPECT_NEAR (plain (processor, "sidesHpfFreq"), 400.0f, 1.0e-3f);
    EXPECT_EQ (plain (processor, "gainMatch"), 0.0f);
    EXPECT_EQ (plain (processor, "trackGain"), 0.0f);
}

TEST_F (LegacyImport, MissingFlagsAndTreesFallBackWithoutLosingAnything)
{
    const auto treeA = oldTree ({ { "x_pos", 0.1 } });

    {
        SCOPED_TRACE ("tree A only: version A, the other version kept");
        VeltraneProcessor p;
        // Starts in slot 1 with a filled other slot, so that ending in slot 0 with the same other
        // version shows what the import did and not just the starting state.
        p.selectSlot (true);
        p.copyCurrentToOtherSlot();
        const auto kept = p.otherSlotParams;

        juce::MemoryOutputStream out;
        out.writeByte (0);
        treeA.writeToStream (out);
        out.writeByte (1); // three bytes short of a flag
        restore (p, out.getMemoryBlock());

        EXPECT_EQ (p.currentSlot, 0);
        EXPECT_NEAR (plain (p, "x_pos"), 0.1f, 1.0e-5f);
        EXPECT_TRUE (p.otherSlotParams.isEquivalentTo (kept));
    }

    {
        SCOPED_TRACE ("an unreadable tree B");
        VeltraneProcessor p;
        // Any flag other than 0 is meant to select slot 1, hence the 7. The bytes appended next
        // stand where tree B belongs but do not form a readable tree.
        auto blob = legacyBlob (treeA, 7, {});
        blob.append ("\x05\xff\xff", 3);
        restore (p, blob);

        EXPECT_EQ (p.currentSlot, 1);
        EXPECT_FALSE (p.otherSlotParams.isValid());
    }

    {
        SCOPED_TRACE ("no readable tree A: nothing changes");
        VeltraneProcessor p;
        // Away from its default of 0.5, so a failed import that reset the parameters would show up
        // in the comparison.
        setPlain (p, "x_pos", 0.9f);
        const auto before = stateOf (p);

        // Lengths are given explicitly because one blob contains a zero byte, where a plain C
        // string would end. The last blob is one byte plus the 13 letters of the name, 14 in all,
        // so the name arrives without its terminating zero.
        for (const auto& blob : { juce::MemoryBlock ("\x01", 1), juce::MemoryBlock ("\x01\x00", 2),
                                  juce::MemoryBlock ("VLT", 3), juce::MemoryBlock ("\x01VeltraneState", 14) })
        {
            restore (p, blob);
            EXPECT_EQ (stateOf (p), before);
        }
    }
}

TEST (ScrambledPresetText, UnscramblesTheOldFormToItsText)
{
    // The two escaped bytes are one UTF-8 character, so the literal goes through CharPointer_UTF8;
    // a plain char pointer is for ASCII text in juce::String.
    const juce::String xml (juce::CharPointer_UTF8 ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Veltrane x_pos=\"0.25\" ID=\"B\xc3\xa4ss\"/>"));
    // White space is dropped at both levels: around the scrambled text, and at the end of the XML
    // once it is unscrambled.
    EXPECT_EQ (decodeScrambledPresetText ("  " + scramblePresetText (xml + " \r\n\t") + "\r\n"), xml);

    // The framework's older writers added one base-64 symbol.
    EXPECT_EQ (decodeScrambledPresetText (scramblePresetText (xml) + "."), xml);
}

// The form is a byte count, a full stop, then six bits per symbol. Refused text comes back as an
// empty string.
TEST (ScrambledPresetText, RefusesTextThatIsNotTheFrameworksBase64)
{
    const auto good = scramblePresetText ("<Veltrane width=\"100\"/>");
    // Cuts at the first full stop only, since that character is also one of the base-64 symbols
    // and may occur again in the payload.
    const auto payload = good.fromFirstOccurrenceOf (".", false, false);

    // Three bytes are 24 bits, so a count of 3 needs four symbols. "+3.AAAA" and "3.AA!A" have the
    // right length and fail on the sign and the foreign symbol alone. 4294967297 is 2^32 + 1,
    // which would wrap to 1 if cut to 32 bits.
    const char* const cases[] = {
        "",
        "no full stop here",
        "-1.AAAA",                    // the framework throws on a negative count
        "0.",
        "999999999.AAAA",             // a count its data cannot hold
        "4294967297.AAAAAAA",
        "+3.AAAA",
        "3.AA",                       // too short for its count
        "3.AAAAAAAAAAAA",             // far too long
        "3.AA!A",
    };

    for (const auto* text : cases)
        EXPECT_EQ (decodeScrambledPresetText (text), juce::String()) << text;

    // The payload is intact but is announced as one byte instead of 23.
    EXPECT_EQ (decodeScrambledPresetText ("1" + good.fromFirstOccurrenceOf (".", true, false)), juce::String()) << "wrong count";
    // The XML above is 23 characters long, so the count is right here and only the replaced symbol
    // can cause the refusal.
    EXPECT_EQ (decodeScrambledPresetText ("23." + payload.replaceSection (0, 1, "-")), juce::String()) << "foreign symbols";
}
