// Random and damaged host states and preset files fed to the loaders: nothing may crash or
// allocate without bound, and whatever is refused leaves the instance as it was. Bounded in
// count and in time; built with AddressSanitizer, any allocation above the limit below
// ends the run with a report.

#include <gtest/gtest.h>

#include "StateTestKit.h"
#include "engine/PresetFiles.h"
#include "engine/StateValidation.h"
#include "support/TestEnvironment.h"

#if defined(__SANITIZE_ADDRESS__)
// The AddressSanitizer runtime calls this hook while starting up. Nothing in the program refers to
// it, so it must be marked used and stay visible to be found.
extern "C" __attribute__ ((visibility ("default"), used)) const char* __asan_default_options()
{
    // With allocator_may_return_null=0 an oversized request ends the run instead of handing back
    // null, which the code under test might quietly survive.
    return "max_allocation_size_mb=256:allocator_may_return_null=0";
}
#endif

using namespace veltrane::test;

namespace
{
constexpr int maxRounds = 2500;
constexpr juce::int64 maxMillisPerCorpus = 8000;

/** Damages bytes the ways real corruption and crafted data do. */
class Mutator
{
public:
    // A fixed seed repeats the same sequence of damage, so a failing round number can be
    // reproduced.
    explicit Mutator (juce::int64 seed) : random (seed) {}

    // Works on a copy and applies one to three kinds of damage on top of each other, leaving the
    // seed intact for the next round.
    juce::MemoryBlock mutate (const juce::MemoryBlock& original)
    {
        juce::MemoryBlock data (original);

        for (int steps = 1 + random.nextInt (3); --steps >= 0;)
        {
            // Read again for each step, since the step before may have resized the block and moved
            // its storage.
            const auto size = (int) data.getSize();
            auto* bytes = static_cast<juce::uint8*> (data.getData());

            switch (random.nextInt (6))
            {
                case 0: // truncate
                    // The new length runs from 0 to the full size, so an empty block is a possible
                    // result.
                    data.setSize ((size_t) random.nextInt (size + 1));
                    break;

                case 1: // flip bits
                    // The limit is drawn again at each check, which gives one to four flips with
                    // fewer being likelier. The size test keeps nextInt from being asked for a
                    // range of zero.
                    for (int i = 0; i < 1 + random.nextInt (4) && size > 0; ++i)
                        bytes[random.nextInt (size)] ^= (juce::uint8) (1 << random.nextInt (8));
                    break;

                case 2: // a huge or negative count where a count may be
                    // The offset is at most size - 6, so the five bytes fit inside the block; a
                    // block of five bytes or fewer is left as it is. The bytes are overwritten,
                    // not inserted, and the size does not change.
                    if (size > 5)
                    {
                        const juce::uint8 counts[][5] = { { 0x04, 0xff, 0xff, 0xff, 0x7f },
                                                          { 0x84, 0x01, 0x00, 0x00, 0x00 },
                                                          { 0x84, 0x00, 0x00, 0x00, 0x80 },
                                                          { 0x05, 0xff, 0xff, 0xff, 0xff },
                                                          { 0x03, 0xff, 0xff, 0xff, 0x00 } };
                        const auto& count = counts[random.nextInt (5)];
                        std::memcpy (bytes + random.nextInt (size - 5), count, 5);
                    }
                    break;

                case 3: // random bytes inserted
                {
                    juce::uint8 junk[8];

                    for (auto& b : junk)
                        b = (juce::uint8) random.nextInt (256);

                    // Inserts one to eight of the junk bytes; position size is allowed and appends
                    // them.
                    data.insert (junk, (size_t) (1 + random.nextInt (8)), (size_t) random.nextInt (size + 1));
                    break;
                }

                case 4: // a stretch removed
                    // The stretch may reach past the end, in which case removeSection cuts the
                    // block off at the start position.
                    if (size > 2)
                        data.removeSection ((size_t) random.nextInt (size), (size_t) (1 + random.nextInt (juce::jmin (16, size))));
                    break;

                default: // wholly random
                {
                    // Drops the seed's content for 0 to 63 random bytes. The data pointer is
                    // fetched again below because resizing can make the earlier one stale.
                    data.setSize ((size_t) random.nextInt (64));

                    for (size_t i = 0; i < data.getSize(); ++i)
                        static_cast<juce::uint8*> (data.getData())[i] = (juce::uint8) random.nextInt (256);
                    break;
                }
            }
        }

        return data;
    }

    juce::Random random;
};

/** True while the corpus has rounds and time left. */
struct Budget
{
    // Counts before testing, so the first round is number 1 and round 2500 is the last. The clock
    // starts when the object is built, so each loop that declares one gets its own time.
    bool next() { return ++round <= maxRounds && juce::Time::currentTimeMillis() - start < maxMillisPerCorpus; }

    int round = 0;
    juce::int64 start = juce::Time::currentTimeMillis();
};

// Produces a current-format blob and changes the given processor on the way.
juce::MemoryBlock richState (VeltraneProcessor& p)
{
    setPlain (p, "spread", 150.0f);
    p.selectSlot (true);
    setPlain (p, "x_pos", 0.1f);
    p.setTrackName ("Fuzzed", true);

    auto tree = stateTreeOf (stateOf (p));
    // A nested array with numbers, text and binary data puts values of varying type and length
    // into the stream for the mutator to hit.
    juce::Array<juce::var> list { 1, 2.5, "three", juce::var (juce::MemoryBlock ("bin", 3)), juce::Array<juce::var> { true } };
    tree.setProperty ("extra", list, nullptr);
    return taggedBlob (tree);
}

// Carries one value as a property of the root and one as a PARAM child, so damage reaches both
// forms.
juce::MemoryBlock oldState()
{
    juce::ValueTree a ("Veltrane");
    a.setProperty ("x_pos", 0.3, nullptr);
    a.setProperty ("ID", "Old", nullptr);
    juce::ValueTree param ("PARAM");
    param.setProperty ("id", "width", nullptr);
    param.setProperty ("value", 120.0, nullptr);
    a.appendChild (param, nullptr);
    return legacyBlob (a, 1, a.createCopy());
}

// Bytes that are not valid UTF-8 become an empty string, because fromUTF8 requires valid input.
juce::String textOf (const juce::MemoryBlock& bytes)
{
    const auto* utf8 = static_cast<const char*> (bytes.getData());
    return juce::CharPointer_UTF8::isValidString (utf8, (int) bytes.getSize()) ? juce::String::fromUTF8 (utf8, (int) bytes.getSize())
                                                                                : juce::String();
}

juce::MemoryBlock bytesOf (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace

TEST (StateFuzz, DamagedHostStatesAreReadOrRefusedWithoutATrace)
{
    // Declared first so that it is destroyed last, after the processors that live inside it.
    ScopedTempHome home;
    VeltraneProcessor source;
    const juce::MemoryBlock seeds[] = { richState (source), oldState() };
    Mutator mutator (0x5eed);
    int refused = 0;

    for (const auto& seed : seeds)
    {
        // One processor serves all rounds of a seed. A blob that is accepted changes it, which is
        // why the state to compare with is taken anew in each round.
        VeltraneProcessor p;

        for (Budget budget; budget.next();)
        {
            const auto blob = mutator.mutate (seed);
            const auto before = stateOf (p);
            p.setStateInformation (blob.getData(), (int) blob.getSize());

            // Where the tree the blob leads with cannot be read, nothing may have changed.
            const auto tagged = blob.getSize() >= 4 && std::memcmp (blob.getData(), "VLT2", 4) == 0;
            // The tree follows the four-byte tag, or the single leading byte of the older form.
            const auto offset = tagged ? 4u : 1u;
            const auto readable = blob.getSize() > offset
                               && StateValidation::measureTreeStream (static_cast<const char*> (blob.getData()) + offset,
                                                                      blob.getSize() - offset) > 0;
            // Only this direction is checked: a blob whose tree can be measured may be accepted or
            // refused.
            if (! readable)
            {
                ++refused;
                ASSERT_EQ (stateOf (p), before) << "round " << budget.round;
            }
        }
    }

    // Guards against an empty pass: had the damage hardly ever made a tree unreadable, the
    // comparison above would have had little to check.
    EXPECT_GT (refused, 100);
}

TEST (StateFuzz, DamagedPresetFilesAreReadOrRefusedWithoutATrace)
{
    ScopedTempHome home;
    VeltraneProcessor source;
    juce::ValueTree settings ("Settings");
    settings.setProperty ("uiScale", 1.5, nullptr);
    // Saving through the processor makes the first seed whatever the current writer produces, so a
    // change of format carries over into the corpus.
    ASSERT_TRUE (source.savePresetFile (getPresetsFolder().getChildFile ("Seed"), settings));

    const auto current = getPresetsFolder().getChildFile ("Seed.cstlp").loadFileAsString();
    const auto old = "<Veltrane x_pos=\"0.4\" width=\"90\"><PARAM id=\"Ftfreq\" value=\"200\"/></Veltrane>";
    const juce::MemoryBlock seeds[] = { bytesOf (current), bytesOf (scramblePresetText (old)), bytesOf ("123.ABCDEFGH") };

    const auto file = getPresetsFolder().getChildFile ("Fuzz.cstlp");
    Mutator mutator (0xf11e);
    VeltraneProcessor p;
    int refused = 0;

    for (const auto& seed : seeds)
    {
        // The round is counted before it is compared, so at most 399 rounds run per seed; each one
        // writes and loads a real file.
        for (Budget budget; budget.next() && budget.round < 400;)
        {
            const auto bytes = mutator.mutate (seed);
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

            const auto before = stateOf (p);
            // The odd type name is a marker: after a refusal it must still be there, which shows
            // the output argument was not touched.
            juce::ValueTree settingsOut ("Untouched");
            // The answer does not matter here; the call only has to survive the damaged file.
            isNeutralLegacyDefault (file);

            if (! p.loadPresetFile (file, &settingsOut))
            {
                ++refused;
                ASSERT_EQ (stateOf (p), before) << "round " << budget.round;
                ASSERT_TRUE (settingsOut.hasType ("Untouched"));
            }

            // The decoder alone, on many more variants of the text.
            for (int i = 0; i < 8; ++i)
                decodeScrambledPresetText (textOf (mutator.mutate (bytes)));
        }
    }

    EXPECT_GT (refused, 50);
}
