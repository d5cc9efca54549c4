#include "engine/TextFiles.h"

#include <filesystem>
#include <system_error>

namespace
{
constexpr int readAttempts = 4;
constexpr int readPauseMs = 15;
constexpr int writeAttempts = 6;
constexpr int writePauseMs = 25;
constexpr size_t writeBufferSize = 16384;

juce::Random& threadRandom()
{
    // Only names temporary files; one generator per thread needs no lock.
    thread_local juce::Random random;
    return random;
}

std::filesystem::path toPath (const juce::File& file)
{
    return std::filesystem::u8path (file.getFullPathName().toRawUTF8());
}

bool targetHolds (const juce::File& target, const juce::String& text)
{
    juce::String readBack;

    if (readTextFileWithRetry (target, readBack))
        return readBack == text;

    // The reader refuses blank text, so an empty text can only be checked by the file's presence.
    return text.isEmpty() && target.getFullPathName().isNotEmpty() && target.existsAsFile();
}
} // namespace

bool readTextFileWithRetry (const juce::File& file, juce::String& out)
{
    for (int attempt = 0; attempt < readAttempts; ++attempt)
    {
        if (! file.existsAsFile())
            return false;

        {
            juce::FileInputStream stream (file);

            if (stream.openedOk())
            {
                out = stream.readEntireStreamAsString();

                if (out.trim().isNotEmpty())
                    return true;
            }
        }

        // A writer elsewhere may have the file truncated or locked for a moment.
        juce::Thread::sleep (readPauseMs);
    }

    return false;
}

bool writeTextToFile (const juce::File& file, const juce::String& text)
{
    juce::FileOutputStream stream (file, writeBufferSize);

    if (stream.failedToOpen())
        return false;

    stream.setPosition (0);
    stream.truncate();
    stream.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    stream.flush();

    return stream.getStatus().wasOk();
}

bool writeTextFileAtomically (const juce::File& target, const juce::String& text)
{
    // An empty path would put the temporary file at the root of the file system.
    if (target.getFullPathName().isEmpty())
        return false;

    const auto temp = target.getSiblingFile (target.getFileName() + "."
                                             + juce::String::toHexString (threadRandom().nextInt64())
                                             + ".tmp");

    for (int attempt = 0; attempt < writeAttempts; ++attempt)
    {
        if (writeTextToFile (temp, text))
        {
            std::error_code error;
            std::filesystem::rename (toPath (temp), toPath (target), error);

            if (! error && targetHolds (target, text))
                return true;
        }

        if (temp.exists())
            temp.deleteFile();

        if (writeTextToFile (target, text) && targetHolds (target, text))
            return true;

        juce::Thread::sleep (writePauseMs);
    }

    return false;
}
