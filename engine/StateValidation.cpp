#include "engine/StateValidation.h"

#include <limits>

namespace
{
// The framework reads nested trees and arrays recursively; real states nest three levels.
constexpr int maxNesting = 32;

// The markers juce::var writes in front of each value.
enum ValueMarker : juce::uint8
{
    intMarker = 1,
    boolTrueMarker = 2,
    boolFalseMarker = 3,
    doubleMarker = 4,
    stringMarker = 5,
    int64Marker = 6,
    arrayMarker = 7,
    binaryMarker = 8
};

/** Walks a tree stream the way juce::ValueTree::readFromStream reads it, refusing at the
    first count or length that the remaining bytes cannot hold. */
class TreeStreamChecker
{
public:
    TreeStreamChecker (const juce::uint8* bytes, size_t numBytes) noexcept
        : data (bytes), size (numBytes)
    {
    }

    bool tree (int depth) noexcept
    {
        if (depth > maxNesting || ! name())
            return false;

        int numProperties = 0;

        if (! compressedInt (numProperties) || numProperties < 0)
            return false;

        for (int i = 0; i < numProperties; ++i)
            if (! name() || ! value (depth))
                return false;

        int numChildren = 0;

        if (! compressedInt (numChildren) || numChildren < 0)
            return false;

        for (int i = 0; i < numChildren; ++i)
            if (! tree (depth + 1))
                return false;

        return true;
    }

    size_t position = 0;

private:
    size_t remaining() const noexcept { return size - position; }

    bool compressedInt (int& result) noexcept
    {
        if (remaining() < 1)
            return false;

        const auto sizeByte = data[position++];
        const auto numBytes = (size_t) (sizeByte & 0x7f);

        if (numBytes > 4 || remaining() < numBytes)
            return false;

        juce::uint32 magnitude = 0;

        for (size_t i = 0; i < numBytes; ++i)
            magnitude |= (juce::uint32) data[position + i] << (8 * i);

        position += numBytes;

        // The framework negates the magnitude as an int, which overflows above this.
        if (magnitude > (juce::uint32) std::numeric_limits<int>::max())
            return false;

        result = (sizeByte & 0x80) != 0 ? -(int) magnitude : (int) magnitude;
        return true;
    }

    /** A non-empty, zero-terminated UTF-8 name. The framework would take the end of the data
        for a terminator, and reads an empty name as a missing tree or a damaged property. */
    bool name() noexcept
    {
        const auto* start = data + position;
        const auto* end = static_cast<const juce::uint8*> (std::memchr (start, 0, remaining()));

        if (end == nullptr || end == start)
            return false;

        const auto length = (size_t) (end - start);

        if (! isUtf8 (start, length))
            return false;

        position += length + 1;
        return true;
    }

    bool value (int depth) noexcept
    {
        int numBytes = 0;

        if (! compressedInt (numBytes) || numBytes < 0 || (size_t) numBytes > remaining())
            return false;

        if (numBytes == 0)
            return true; // a void value

        const auto end = position + (size_t) numBytes;
        const auto marker = data[position++];
        const auto contentSize = (size_t) numBytes - 1;

        switch (marker)
        {
            case intMarker:         return skipExactly (contentSize, 4);
            case boolTrueMarker:    return skipExactly (contentSize, 0);
            case boolFalseMarker:   return skipExactly (contentSize, 0);
            case doubleMarker:      return skipExactly (contentSize, 8);
            case int64Marker:       return skipExactly (contentSize, 8);

            case stringMarker:
                if (! isUtf8 (data + position, contentSize))
                    return false;

                position = end;
                return true;

            case arrayMarker:
            {
                if (depth + 1 > maxNesting)
                    return false;

                // The framework reads the elements and ignores the stored length, so both must agree.
                int numElements = 0;

                if (! compressedInt (numElements) || numElements < 0)
                    return false;

                for (int i = 0; i < numElements; ++i)
                    if (position >= end || ! value (depth + 1))
                        return false;

                return position == end;
            }

            case binaryMarker:
            default:
                // Binary data, and markers the framework skips by their length.
                position = end;
                return true;
        }
    }

    bool skipExactly (size_t contentSize, size_t expected) noexcept
    {
        if (contentSize != expected)
            return false;

        position += contentSize;
        return true;
    }

    /** Valid UTF-8 up to the first zero byte or the length; text that would trip the
        framework's string assertions is refused. */
    static bool isUtf8 (const juce::uint8* text, size_t length) noexcept
    {
        if (length > (size_t) std::numeric_limits<int>::max())
            return false;

        return juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (text), (int) length);
    }

    const juce::uint8* data;
    size_t size;
};

bool isBase64Symbol (juce::juce_wchar c) noexcept
{
    return c == '.' || c == '+'
        || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
} // namespace

namespace StateValidation
{
size_t measureTreeStream (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return 0;

    TreeStreamChecker checker (static_cast<const juce::uint8*> (data), size);
    return checker.tree (0) ? checker.position : 0;
}

juce::ValueTree readTreeStream (const void* data, size_t size, size_t* bytesUsed)
{
    const auto length = measureTreeStream (data, size);

    if (bytesUsed != nullptr)
        *bytesUsed = length;

    if (length == 0)
        return {};

    return juce::ValueTree::readFromData (data, length);
}

bool decodeBase64Block (const juce::String& text, juce::MemoryBlock& out)
{
    // The framework reads the count with getIntValue, so a sign or a huge number goes
    // straight into the block's size.
    const auto dot = text.indexOfChar ('.');

    if (dot <= 0 || dot > 9 || ! text.substring (0, dot).containsOnly ("0123456789"))
        return false;

    const auto count = (juce::uint64) text.substring (0, dot).getLargeIntValue();

    if (count == 0)
        return false;

    juce::uint64 symbols = 0;

    for (auto p = text.getCharPointer() + (dot + 1); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (isBase64Symbol (c))
            ++symbols;
        else if (! juce::CharacterFunctions::isWhitespace (c))
            return false;
    }

    // Six bits per symbol; older framework versions wrote one symbol more than needed.
    const auto needed = (count * 8 + 5) / 6;

    if (symbols < needed || symbols > needed + 1)
        return false;

    juce::MemoryBlock decoded;

    if (! decoded.fromBase64Encoding (text) || decoded.getSize() != count)
        return false;

    out = std::move (decoded);
    return true;
}
} // namespace StateValidation
