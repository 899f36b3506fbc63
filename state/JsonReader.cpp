/*
 * Parses JSON text into a juce::var in one forward pass, with a vector of open containers standing
 * in for the call stack. read() looks at the first character of each value: a bracket opens a
 * container, anything else goes to the scalar readers, and a finished value is handed to the
 * container around it. The reading methods share one cursor, pos, and on success leave it just
 * past what they took. A failure ends the whole parse, so none of them puts the cursor back.
 */
#include "state/JsonReader.h"

#include "state/Utf8.h"

#include <charconv>
#include <limits>
#include <vector>

namespace
{
    // Counts the names stored, so a repeated name adds nothing. The test comes before the store:
    // once 1,024 names stand, a further member fails, even one that repeats a name.
    constexpr int maxObjectMembers = 1024;

    class JsonReader
    {
    public:
        JsonReader (std::string_view t, int depth) : text (t), maxDepth (depth) {}

        // The outer loop starts one value per turn, the inner one files finished values. For
        // [1,{"a":2}] the array opens and takes 1, the comma leads back to the outer loop, the
        // object opens and reads its key, 2 is stored under a, the brace makes the object the
        // finished value, the array takes it, and the last bracket leaves the stack empty.
        std::optional<juce::var> read()
        {
            // Each container open on the way to the current value: the value being built and,
            // for an object, the key its next member takes.
            struct Open
            {
                juce::var container;
                juce::String key;
                bool isObject;
            };

            std::vector<Open> open;

            for (;;)
            {
                skipBlanks();

                if (atEnd())
                    return std::nullopt;

                juce::var value;
                const auto c = text[pos];

                if (c == '{' || c == '[')
                {
                    ++pos;

                    // Tested before the push, so with a limit of 256 the 257th open bracket fails,
                    // and with a limit of 0 only a bare scalar can pass.
                    if ((int) open.size() >= maxDepth)
                        return std::nullopt;

                    const bool isObject = c == '{';
                    open.push_back ({ isObject ? juce::var (new juce::DynamicObject()) : juce::var (juce::Array<juce::var>()),
                                      {}, isObject });
                    skipBlanks();

                    // An empty container is finished on the spot. After a comma a closing bracket
                    // reaches readScalar or readKey instead, which refuse it, so [1,] fails.
                    if (! atEnd() && text[pos] == (isObject ? '}' : ']'))
                    {
                        ++pos;
                        value = std::move (open.back().container);
                        open.pop_back();
                    }
                    else
                    {
                        if (isObject && ! readKey (open.back().key))
                            return std::nullopt;

                        continue;
                    }
                }
                else if (! readScalar (value))
                {
                    return std::nullopt;
                }

                // A complete value: it goes into the container it belongs to, and each
                // container that this completes goes into the one around it.
                for (;;)
                {
                    // No container is left, so this value is the whole document; 1 2 fails because
                    // the second number still stands after the blanks.
                    if (open.empty())
                    {
                        skipBlanks();
                        return atEnd() ? std::optional<juce::var> (std::move (value)) : std::nullopt;
                    }

                    // The reference holds until pop_back: nothing is pushed in this loop, so the
                    // vector cannot move its entries.
                    auto& top = open.back();

                    if (top.isObject)
                    {
                        auto& properties = top.container.getDynamicObject()->getProperties();

                        // JUCE looks each name up among those before it, so a huge object would
                        // cost the square of its size; ours hold a handful. An empty name
                        // cannot be a JUCE identifier, and no file of ours has one.
                        if (properties.size() >= maxObjectMembers)
                            return std::nullopt;

                        // A member without a name is parsed and then dropped, so its value must
                        // still be valid JSON. A repeated name overwrites the earlier value.
                        if (top.key.isNotEmpty())
                            properties.set (top.key, std::move (value));
                    }
                    else
                    {
                        top.container.getArray()->add (std::move (value));
                    }

                    skipBlanks();

                    if (atEnd())
                        return std::nullopt;

                    const auto next = text[pos++];

                    if (next == ',')
                    {
                        if (top.isObject && ! readKey (top.key))
                            return std::nullopt;

                        break;
                    }

                    if (next != (top.isObject ? '}' : ']'))
                        return std::nullopt;

                    // The finished container becomes the value for the next turn, so ]]} closes
                    // three levels without going back to the outer loop. It is moved out before
                    // pop_back destroys its entry.
                    value = std::move (top.container);
                    open.pop_back();
                }
            }
        }

    private:
        bool atEnd() const noexcept { return pos >= text.size(); }

        void skipBlanks() noexcept
        {
            while (! atEnd() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r'))
                ++pos;
        }

        /** `"name" :` and the blanks around it. */
        bool readKey (juce::String& key)
        {
            skipBlanks();

            // readString steps over the opening quote without looking at it, so the quote is
            // checked first.
            if (atEnd() || text[pos] != '"' || ! readString (key))
                return false;

            skipBlanks();

            if (atEnd() || text[pos] != ':')
                return false;

            ++pos;
            return true;
        }

        bool readScalar (juce::var& value)
        {
            const auto c = text[pos];

            if (c == '"')
            {
                juce::String s;

                if (! readString (s))
                    return false;

                value = s;
                return true;
            }

            if (c == '-' || (c >= '0' && c <= '9'))
                return readNumber (value);

            // Matching the leading letters is enough here: truex gives true, and read() then
            // refuses the x. substr shortens itself near the end of the text, so a cut-off tru
            // simply does not match.
            for (const auto& [word, meaning] : { std::pair<std::string_view, juce::var> { "true", true },
                                                 { "false", false },
                                                 { "null", juce::var() } })
            {
                if (text.substr (pos, word.size()) == word)
                {
                    pos += word.size();
                    value = meaning;
                    return true;
                }
            }

            return false;
        }

        static int hexValue (char c) noexcept
        {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        }

        bool readHex4 (uint32_t& unit)
        {
            // pos never passes the end, so the unsigned difference cannot wrap.
            if (text.size() - pos < 4)
                return false;

            unit = 0;

            for (int i = 0; i < 4; ++i)
            {
                const auto digit = hexValue (text[pos++]);

                if (digit < 0)
                    return false;

                unit = unit * 16 + (uint32_t) digit;
            }

            return true;
        }

        // Plain bytes are copied in stretches: runStart marks the first byte not yet copied. For
        // ab\ncd the escape copies ab, adds a line feed and moves runStart to c; the closing quote
        // copies cd. The result is written only on success.
        bool readString (juce::String& result)
        {
            ++pos; // the opening quote
            std::string bytes;
            auto runStart = pos;

            for (;;)
            {
                if (atEnd())
                    return false;

                // Unsigned, because where char is signed the bytes of non-ASCII characters are
                // negative and would fail the control-character test below.
                const auto c = (unsigned char) text[pos];

                if (c == '"')
                {
                    bytes.append (text.data() + runStart, pos - runStart);
                    ++pos;
                    break;
                }

                // Line breaks and tabs must be escaped within a string; a raw NUL also stops here.
                if (c < 0x20)
                    return false;

                if (c != '\\')
                {
                    ++pos;
                    continue;
                }

                bytes.append (text.data() + runStart, pos - runStart);

                if (++pos >= text.size())
                    return false;

                const auto escaped = text[pos++];

                switch (escaped)
                {
                    case '"':  bytes += '"'; break;
                    case '\\': bytes += '\\'; break;
                    case '/':  bytes += '/'; break;
                    case 'b':  bytes += '\b'; break;
                    case 'f':  bytes += '\f'; break;
                    case 'n':  bytes += '\n'; break;
                    case 'r':  bytes += '\r'; break;
                    case 't':  bytes += '\t'; break;
                    case 'u':
                    {
                        uint32_t unit = 0;

                        if (! readHex4 (unit))
                            return false;

                        // A character beyond the first plane comes as a pair of surrogates;
                        // one without its partner is no character.
                        if (unit >= 0xd800 && unit <= 0xdbff)
                        {
                            uint32_t low = 0;

                            if (text.substr (pos, 2) != "\\u")
                                return false;

                            pos += 2;

                            if (! readHex4 (low) || low < 0xdc00 || low > 0xdfff)
                                return false;

                            unit = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
                        }
                        else if (unit >= 0xdc00 && unit <= 0xdfff)
                        {
                            return false;
                        }

                        // A juce::String ends at its first NUL, so this character would cut the
                        // text short.
                        if (unit == 0)
                            return false;

                        appendUtf8 (bytes, unit);
                        break;
                    }
                    default:
                        return false;
                }

                runStart = pos;
            }

            // Raw bytes were copied unchecked, so the finished string is tested as a whole before
            // fromUTF8, which expects valid input.
            if (! isValidUtf8 (bytes.data(), bytes.size()))
                return false;

            result = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
            return true;
        }

        // The scan first finds where the number ends and enforces the JSON grammar, since
        // from_chars alone would take 01 as 1. The conversion comes after.
        bool readNumber (juce::var& value)
        {
            const auto start = pos;

            if (text[pos] == '-')
                ++pos;

            const auto digitsStart = pos;

            while (! atEnd() && text[pos] >= '0' && text[pos] <= '9')
                ++pos;

            const auto numDigits = pos - digitsStart;

            // No digit, or a leading zero before more digits: not a JSON number.
            if (numDigits == 0 || (numDigits > 1 && text[digitsStart] == '0'))
                return false;

            bool isWhole = true;

            if (! atEnd() && text[pos] == '.')
            {
                isWhole = false;
                const auto fractionStart = ++pos;

                while (! atEnd() && text[pos] >= '0' && text[pos] <= '9')
                    ++pos;

                if (pos == fractionStart)
                    return false;
            }

            if (! atEnd() && (text[pos] == 'e' || text[pos] == 'E'))
            {
                // An exponent makes a double even of a whole value: 1e3 comes back as 1000.0.
                isWhole = false;
                ++pos;

                if (! atEnd() && (text[pos] == '+' || text[pos] == '-'))
                    ++pos;

                const auto exponentStart = pos;

                while (! atEnd() && text[pos] >= '0' && text[pos] <= '9')
                    ++pos;

                if (pos == exponentStart)
                    return false;
            }

            const auto* first = text.data() + start;
            const auto* last = text.data() + pos;

            if (isWhole)
            {
                juce::int64 whole = 0;
                const auto [end, error] = std::from_chars (first, last, whole);

                // A whole number beyond int64, such as 9223372036854775808, falls through to the
                // double below and may lose its last digits.
                if (error == std::errc() && end == last)
                {
                    // 2147483647 becomes an int, 2147483648 an int64.
                    if (whole >= std::numeric_limits<int>::min() && whole <= std::numeric_limits<int>::max())
                        value = (int) whole;
                    else
                        value = whole;

                    return true;
                }
            }

            // from_chars reads the same grammar in any locale; a number past a double's range
            // is refused rather than turned into infinity.
            double real = 0.0;
            const auto [end, error] = std::from_chars (first, last, real);

            if (error != std::errc() || end != last)
                return false;

            value = real;
            return true;
        }

        // Not owned: the characters must outlive the reader.
        std::string_view text;
        // Only moves forward and never beyond text.size(), which the substr calls rely on: they
        // throw past the end.
        size_t pos = 0;
        int maxDepth;
    };
} // namespace

std::optional<juce::var> readJson (std::string_view text, int maxDepth)
{
    return JsonReader (text, maxDepth).read();
}
