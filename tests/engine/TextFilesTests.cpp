/*
 * Tests the text file reader, which retries with pauses, and the writer, which replaces a file by
 * renaming a temporary one over it. Results are checked from outside: the bytes on disk, the
 * elapsed time, and the file events seen in the test's folder. Time is checked only against lower
 * bounds, since a busy machine can stretch a pause. Where the event watch is not active, the event
 * checks are skipped and the rest still holds.
 */
#include "engine/TextFiles.h"
#include "support/FileEventWatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
using veltrane::test::FileEventWatch;

// GoogleTest builds a new fixture for each test, so each works in its own folder, removed with its
// contents afterwards.
struct TextFilesTest : ::testing::Test
{
    TextFilesTest() { folder.createDirectory(); }
    ~TextFilesTest() override { folder.deleteRecursively(); }

    // createTempFile only picks an unused name; the constructor body then creates the folder. It
    // must stay declared before target, which is initialised from it.
    juce::File folder = juce::File::createTempFile ("textfiles");
    juce::File target = folder.getChildFile ("Default.cstlp");

    juce::StringArray leftoverTemporaryFiles() const
    {
        juce::StringArray names;

        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*.tmp"))
            names.add (f.getFileName());

        return names;
    }
};

double millisecondsSince (double start)
{
    return juce::Time::getMillisecondCounterHiRes() - start;
}

// A failed ASSERT returns from this helper only; the calling test is marked as failed but goes on.
void writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

// Raw byte values first, then the text as UTF-8 without a terminator. An empty list gives the text
// alone, with no byte-order mark.
juce::MemoryBlock bytesOf (std::initializer_list<int> values, const juce::String& utf8Tail = {})
{
    juce::MemoryBlock block;

    for (auto v : values)
    {
        const auto b = (uint8_t) v;
        block.append (&b, 1);
    }

    block.append (utf8Tail.toRawUTF8(), utf8Tail.getNumBytesAsUTF8());
    return block;
}

// Builds the string with an explicit length so that zero bytes survive. A missing file and an
// empty one both give an empty string, so existence has to be checked separately.
std::string bytesIn (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block.isEmpty() ? std::string() : std::string (static_cast<const char*> (block.getData()), block.getSize());
}

juce::MemoryBlock utf16Bytes (const juce::String& text, bool bigEndian)
{
    juce::MemoryBlock block = bigEndian ? bytesOf ({ 0xfe, 0xff }) : bytesOf ({ 0xff, 0xfe });

    for (auto c : text) // characters of the basic plane only
    {
        // U+00FC splits into low 0xfc and high 0x00, written as 00 fc in big-endian order and fc
        // 00 in little-endian.
        const int low = (int) (c & 0xff), high = (int) ((c >> 8) & 0xff);
        // The temporary block lives until the end of the full expression, so its data pointer is
        // valid for the append.
        block.append (bigEndian ? bytesOf ({ high, low }).getData() : bytesOf ({ low, high }).getData(), 2);
    }

    return block;
}

//==============================================================================
TEST_F (TextFilesTest, readingSomethingThatIsNotAFileFailsAndLeavesTheOutputAlone)
{
    folder.getChildFile ("a folder").createDirectory();

    for (const auto& file : { folder.getChildFile ("missing.txt"), juce::File(), folder.getChildFile ("a folder") })
    {
        juce::String out ("untouched");
        EXPECT_FALSE (readTextFileWithRetry (file, out)) << file.getFullPathName();
        EXPECT_EQ (out, "untouched");
    }
}

TEST_F (TextFilesTest, blankTextIsAFailureAfterFourAttemptsFifteenMillisecondsApart)
{
    const juce::String blank (" \r\n\t  \n");
    writeBytes (target, bytesOf ({}, blank));
    // Started after the file is written, so the opens counted below are the reader's own.
    FileEventWatch watch (folder);

    juce::String out;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE (readTextFileWithRetry (target, out));

    // At least 60 ms for four attempts means that the last one is followed by a pause too.
    EXPECT_GE (millisecondsSince (start), 4 * 15.0);
    // Unlike a path that is not a file, blank content does reach the output even though the call
    // reports failure.
    EXPECT_EQ (out, blank);

    if (watch.isActive())
    {
        EXPECT_EQ (watch.count (target.getFileName(), FileEventWatch::opened), 4);
    }
}

TEST_F (TextFilesTest, readingDecodesByteOrderMarks)
{
    // The literal is split before the e because a hex escape takes in each hex digit that follows,
    // and e is one.
    const juce::String text (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f" "e <x/>"));

    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
    } cases[] = {
        { "UTF-8", bytesOf ({}, text) },
        { "UTF-8 with byte-order mark", bytesOf ({ 0xef, 0xbb, 0xbf }, text) },
        { "UTF-16 little-endian", utf16Bytes (text, false) },
        { "UTF-16 big-endian", utf16Bytes (text, true) },
    };

    for (const auto& c : cases)
    {
        writeBytes (target, c.bytes);
        juce::String out;
        EXPECT_TRUE (readTextFileWithRetry (target, out)) << c.name;
        EXPECT_EQ (out, text) << c.name;
    }
}

//==============================================================================
TEST_F (TextFilesTest, writingReplacesTheTargetByRenamingATemporaryFileOverIt)
{
    // The old text is longer so that overwriting in place without truncating would leave a tail
    // and fail the byte comparison.
    writeBytes (target, bytesOf ({}, "the old text, longer than the new one"));
    const juce::String text (juce::CharPointer_UTF8 ("new \xc3\xa4"));
    FileEventWatch watch (folder);

    EXPECT_TRUE (writeTextFileAtomically (target, text));

    EXPECT_EQ (bytesIn (target), text.toStdString()) << "UTF-8 without a byte-order mark";
    EXPECT_TRUE (leftoverTemporaryFiles().isEmpty());

    // The checks below need the recorded events; without them the test ends here, with content and
    // leftovers already checked.
    if (! watch.isActive())
        return;

    juce::StringArray created;
    int renamesOntoTarget = 0;

    for (const auto& event : watch.takeEvents())
    {
        // kinds is a set of bits, so one event may count both as a creation and as a move.
        if ((event.kinds & FileEventWatch::created) != 0)
            created.add (event.name);

        if (event.name == target.getFileName() && (event.kinds & FileEventWatch::movedIn) != 0)
            ++renamesOntoTarget;
    }

    EXPECT_EQ (renamesOntoTarget, 1);
    // An ASSERT, because the first entry is read next.
    ASSERT_EQ (created.size(), 1);

    const auto& tempName = created[0];
    // For "Default.cstlp.1a2b.tmp" this leaves "1a2b".
    const auto digits = tempName.fromFirstOccurrenceOf ("Default.cstlp.", false, false).upToLastOccurrenceOf (".tmp", false, false);
    EXPECT_TRUE (tempName.startsWith ("Default.cstlp.") && tempName.endsWith (".tmp")) << tempName;
    EXPECT_TRUE (digits.length() >= 1 && digits.length() <= 16 && digits.containsOnly ("0123456789abcdef")) << tempName;
}

TEST_F (TextFilesTest, writeOutcomes)
{
    const struct
    {
        const char* name;
        // Run inside the loop, after the folder has been emptied, so that what it sets up is still
        // there for the call.
        std::function<juce::File (TextFilesTest&)> prepare; // returns the target
        juce::String text;
        bool written;
        // For white space only this is 6 * (120 + 25) = 870 ms; the missing folder and the folder
        // target need only the six pauses, 150 ms.
        double minimumMilliseconds;
        int renamesOntoTarget; // -1: not checked
    } cases[] = {
        // The empty text cannot be read back, so its check is the reader's four pauses.
        { "empty text", [] (TextFilesTest& t) { return t.target; }, {}, true, 4 * 15.0, 1 },
        // Written every time, never verified: six attempts, each a rename and a direct write
        // read back four times, then its pause.
        { "white space only", [] (TextFilesTest& t) { return t.target; }, "  \r\n ", false, 6 * (2 * 4 * 15.0 + 25.0), 6 },
        { "missing folder", [] (TextFilesTest& t) { return t.folder.getChildFile ("missing").getChildFile ("x.cstlp"); }, "text", false, 6 * 25.0, -1 },
        { "target is a folder",
          [] (TextFilesTest& t)
          {
              // create() also makes the parent folder, so the target itself becomes a folder that
              // is not empty and a file cannot be renamed over it.
              t.target.getChildFile ("inside").create();
              return t.target;
          },
          "text", false, 6 * 25.0, 0 },
        { "empty path", [] (TextFilesTest&) { return juce::File(); }, "text", false, 0.0, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Clears what the previous case left behind, such as the Default.cstlp written by the
        // first one.
        folder.deleteRecursively();
        folder.createDirectory();
        const auto file = c.prepare (*this);
        // Taken before the call, to show that a folder in the target's place is neither removed
        // nor replaced.
        const bool wasFolder = file.isDirectory();
        FileEventWatch watch (folder);

        const auto start = juce::Time::getMillisecondCounterHiRes();
        EXPECT_EQ (writeTextFileAtomically (file, c.text), c.written);
        EXPECT_GE (millisecondsSince (start), c.minimumMilliseconds);

        EXPECT_TRUE (leftoverTemporaryFiles().isEmpty()) << leftoverTemporaryFiles().joinIntoString (", ");
        EXPECT_FALSE (folder.getChildFile ("missing").exists()) << "a missing folder is not created";
        EXPECT_EQ (file.isDirectory(), wasFolder);

        // White space counts as not written because it cannot be verified by reading, yet the
        // bytes are in the file; the second condition covers that case.
        if (c.written || c.text.trim().isEmpty())
        {
            EXPECT_TRUE (file.existsAsFile());
            EXPECT_EQ (bytesIn (file), c.text.toStdString()) << "the target holds the text";
        }

        if (watch.isActive() && c.renamesOntoTarget >= 0)
        {
            EXPECT_EQ (watch.count (file.getFileName(), FileEventWatch::movedIn), c.renamesOntoTarget);
        }
    }
}

} // namespace
