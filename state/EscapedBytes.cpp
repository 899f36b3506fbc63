/*
 * Walks the bytes left to right, copying each well-formed character whole and escaping anything
 * else one byte at a time, so a stray byte never swallows the valid text after it.
 */
#include "state/EscapedBytes.h"

#include "state/Utf8.h"

namespace
{
    /** The length of the well-formed character at the start of the bytes, or 0 when none starts there. */
    size_t lengthOfCharacterAt (const char* bytes, size_t available)
    {
        const auto lead = static_cast<unsigned char> (bytes[0]);
        // The lead byte's high bits give the length: 0xc3 gives 2, while a continuation byte such
        // as 0xa9 gives 0.
        const size_t length = lead < 0x80             ? 1
                              : (lead & 0xe0) == 0xc0 ? 2
                              : (lead & 0xf0) == 0xe0 ? 3
                              : (lead & 0xf8) == 0xf0 ? 4
                                                      : 0;

        // The length is compared first, so a character cut off at the end is not read past.
        return length > 0 && length <= available && isValidUtf8 (bytes, length) ? length : 0;
    }
} // namespace

juce::String escapeBytesThatAreNotUtf8 (const char* data, size_t numBytes)
{
    juce::String escaped;

    for (size_t i = 0; i < numBytes;)
    {
        if (const auto length = lengthOfCharacterAt (data + i, numBytes - i))
        {
            escaped += juce::String::fromUTF8 (data + i, (int)length);
            i += length;
        }
        else
        {
            // Without the unsigned cast, 0xe9 could turn negative and print as ffffffe9.
            escaped +=
                "\\x" + juce::String::toHexString ((int)static_cast<unsigned char> (data[i])).paddedLeft ('0', 2);
            ++i;
        }
    }

    return escaped;
}
