/*
 * Checks, writes and repairs UTF-8. The decoder picks UTF-16 or UTF-8 by the byte order mark,
 * copies well-formed text and puts U+FFFD in place of what it cannot use, so its result is valid
 * UTF-8 without NUL characters. It relies on the strict check for each UTF-8 sequence and on the
 * encoder for whatever it converts or replaces.
 */
#include "state/Utf8.h"

bool isValidUtf8 (const char* data, size_t numBytes) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (data);
    size_t i = 0;

    while (i < numBytes)
    {
        const auto lead = bytes[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t length = 0;
        uint32_t codePoint = 0, smallest = 0;

        // The lead byte gives the length and the top bits of the code point; smallest is the
        // lowest value that needs that length. A stray continuation byte such as 0x80 matches no
        // pattern and fails.
        if ((lead & 0xe0) == 0xc0)      { length = 2; codePoint = lead & 0x1fu; smallest = 0x80; }
        else if ((lead & 0xf0) == 0xe0) { length = 3; codePoint = lead & 0x0fu; smallest = 0x800; }
        else if ((lead & 0xf8) == 0xf0) { length = 4; codePoint = lead & 0x07u; smallest = 0x10000; }
        else return false;

        // Subtracting cannot wrap, as i is below numBytes, and it keeps the loop below inside the
        // data.
        if (numBytes - i < length)
            return false;

        for (size_t k = 1; k < length; ++k)
        {
            const auto next = bytes[i + k];

            if ((next & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        // Refuses overlong forms, values past Unicode's end and surrogates: C0 80 decodes to 0,
        // below 0x80, so it fails although its bits fit the pattern.
        if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += length;
    }

    return true;
}

// Encodes one code point without checking it, so callers must pass no surrogate and nothing above
// 0x10ffff. U+20AC takes the three-byte branch and becomes E2 82 AC.
void appendUtf8 (std::string& out, uint32_t c)
{
    if (c < 0x80)
    {
        out += (char) c;
    }
    else if (c < 0x800)
    {
        out += (char) (0xc0 | (c >> 6));
        out += (char) (0x80 | (c & 0x3f));
    }
    else if (c < 0x10000)
    {
        out += (char) (0xe0 | (c >> 12));
        out += (char) (0x80 | ((c >> 6) & 0x3f));
        out += (char) (0x80 | (c & 0x3f));
    }
    else
    {
        out += (char) (0xf0 | (c >> 18));
        out += (char) (0x80 | ((c >> 12) & 0x3f));
        out += (char) (0x80 | ((c >> 6) & 0x3f));
        out += (char) (0x80 | (c & 0x3f));
    }
}

namespace
{
    constexpr uint32_t replacementCharacter = 0xfffd;

    /** The length of the well-formed UTF-8 sequence at the start of the bytes, or 0. */
    size_t wellFormedSequenceLength (const unsigned char* bytes, size_t available) noexcept
    {
        const auto lead = bytes[0];

        // NUL counts as malformed here, though isValidUtf8() accepts it.
        if (lead < 0x80)
            return lead != 0 ? 1 : 0;

        size_t length = 0;

        if ((lead & 0xe0) == 0xc0)      length = 2;
        else if ((lead & 0xf0) == 0xe0) length = 3;
        else if ((lead & 0xf8) == 0xf0) length = 4;
        else return 0;

        // The length is compared first, so the check never reads past the available bytes.
        return length <= available && isValidUtf8 (reinterpret_cast<const char*> (bytes), length) ? length : 0;
    }

    // Expects the bytes after the byte order mark. It only ever clears wellFormed, so the caller
    // must set it to true beforehand.
    std::string decodeUtf16 (const unsigned char* bytes, size_t numBytes, bool bigEndian, bool& wellFormed)
    {
        std::string out;
        out.reserve (numBytes);
        const auto unitAt = [&] (size_t i)
        {
            return bigEndian ? (uint32_t) ((bytes[i] << 8) | bytes[i + 1]) : (uint32_t) ((bytes[i + 1] << 8) | bytes[i]);
        };

        size_t i = 0;

        for (; i + 1 < numBytes; i += 2)
        {
            auto unit = unitAt (i);

            if (unit >= 0xd800 && unit <= 0xdbff && i + 3 < numBytes)
            {
                const auto low = unitAt (i + 2);

                if (low >= 0xdc00 && low <= 0xdfff)
                {
                    // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xf400 + 0x200 =
                    // 0x1f600. The extra step of 2 skips the low half, and the loop's own step the
                    // high one.
                    appendUtf8 (out, 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00));
                    i += 2;
                    continue;
                }
            }

            // A surrogate that gets here has no partner; the unit after it is still decoded by
            // itself.
            if (unit == 0 || (unit >= 0xd800 && unit <= 0xdfff))
            {
                wellFormed = false;
                unit = replacementCharacter;
            }

            appendUtf8 (out, unit);
        }

        // An odd byte at the end is half a character.
        if (i < numBytes)
        {
            wellFormed = false;
            appendUtf8 (out, replacementCharacter);
        }

        return out;
    }
} // namespace

std::string decodeText (const void* data, size_t numBytes, bool* wasWellFormed)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    bool wellFormed = true;
    std::string out;

    if (numBytes >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
    {
        out = decodeUtf16 (bytes + 2, numBytes - 2, bytes[0] == 0xfe, wellFormed);
    }
    else
    {
        size_t i = numBytes >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf ? 3 : 0;
        out.reserve (numBytes - i);

        while (i < numBytes)
        {
            if (const auto length = wellFormedSequenceLength (bytes + i, numBytes - i); length > 0)
            {
                out.append (reinterpret_cast<const char*> (bytes + i), length);
                i += length;
            }
            else
            {
                wellFormed = false;
                appendUtf8 (out, replacementCharacter);
                // Moving on by one byte finds the next good character soonest: E2 82 41 gives two
                // replacements and then "A".
                ++i;
            }
        }
    }

    if (wasWellFormed != nullptr)
        *wasWellFormed = wellFormed;

    return out;
}
