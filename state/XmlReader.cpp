/*
 * Parses the document in one forward pass, with a single position, pos, that the reading methods
 * share and move on. read() checks the encoding, passes over what precedes the root, lets
 * readElements build the tree and then makes sure that nothing else follows. Open elements sit on
 * a vector used as a stack, so nesting uses heap and not call stack. When any reading step returns
 * false the whole document is given up, and no partial tree comes back.
 */
#include "state/XmlReader.h"

#include "state/Utf8.h"

#include <string>
#include <vector>

namespace
{
    // JUCE sets each attribute by looking through those before it; the elements we write
    // have about twenty.
    constexpr int maxAttributes = 64;

    // Bytes above 127 fall outside these ranges, so a name with a letter such as "é" fails to
    // read.
    bool isNameStart (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    }

    bool isNameCharacter (char c) noexcept
    {
        return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }

    bool isBlank (char c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    }

    class XmlReader
    {
    public:
        XmlReader (std::string_view t, int depth) : text (t), maxDepth (depth) {}

        std::unique_ptr<juce::XmlElement> read()
        {
            if (text.substr (0, 3) == "\xef\xbb\xbf")
                pos = 3;

            // Checked before any parsing, because the rest compares single bytes: in valid UTF-8
            // no byte of a longer sequence can be mistaken for '<', '&' or a quote. A NUL is valid
            // UTF-8 but would end a JUCE string early, so it has its own test.
            if (! isValidUtf8 (text.data() + pos, text.size() - pos) || text.find ('\0') != std::string_view::npos)
                return {};

            if (! skipMisc())
                return {};

            if (atEnd() || text[pos] != '<' || ! readElements())
                return {};

            // A second root element or stray text after the first leaves pos short of the end.
            if (! skipMisc() || ! atEnd())
                return {};

            return std::move (root);
        }

    private:
        /** An element being read, with the children it has so far: they are put into it in
            one go when it ends, since XmlElement adds a child by walking to its last one.
        */
        struct Open
        {
            std::unique_ptr<juce::XmlElement> element;
            // In document order, with text elements in their places among the others.
            std::vector<std::unique_ptr<juce::XmlElement>> children;
            // The name as the start tag spells it, which the end tag must match byte for byte.
            std::string name;
        };

        bool atEnd() const noexcept { return pos >= text.size(); }
        // substr accepts a start equal to the size, giving an empty view, but throws beyond it, so
        // pos may reach text.size() and must never pass it.
        bool startsWith (std::string_view s) const noexcept { return text.substr (pos, s.size()) == s; }

        void skipBlanks() noexcept
        {
            while (! atEnd() && isBlank (text[pos]))
                ++pos;
        }

        /** Passes over what may stand before and after the root element. */
        bool skipMisc()
        {
            // Each round either moves pos past one instruction or comment, or returns.
            for (;;)
            {
                skipBlanks();

                if (startsWith ("<?"))
                {
                    if (! skipPast ("?>"))
                        return false;
                }
                else if (startsWith ("<!--"))
                {
                    if (! skipPast ("-->"))
                        return false;
                }
                else if (startsWith ("<!"))
                {
                    return false; // a document type declaration, or markup that has no place here
                }
                else
                {
                    return true;
                }
            }
        }

        bool skipPast (std::string_view end)
        {
            // The search starts behind the two opening characters, so the question mark of "<?"
            // cannot also serve as the one in "?>".
            const auto found = text.find (end, pos + 2);

            if (found == std::string_view::npos)
                return false;

            pos = found + end.size();
            return true;
        }

        bool readName (std::string& name)
        {
            if (atEnd() || ! isNameStart (text[pos]))
                return false;

            const auto start = pos;

            while (! atEnd() && isNameCharacter (text[pos]))
                ++pos;

            name.assign (text.data() + start, pos - start);
            return true;
        }

        /** Appends the text up to `stop` (not included) with its references resolved. */
        bool readCharacterData (char stop, std::string& out)
        {
            for (;;)
            {
                // In text a '<' or '&' ends the run; in an attribute value the opening quote does
                // too. The other kind of quote is ordinary text there.
                const auto next = text.find_first_of (stop == '<' ? std::string_view ("<&") : std::string_view (stop == '"' ? "\"<&" : "'<&"), pos);

                if (next == std::string_view::npos)
                    return false;

                // For a&lt;b this appends "a", readReference adds "<", and the next round appends
                // "b". What a reference gave is not scanned again, so &amp;lt; yields the four
                // characters &lt; and not a '<'.
                out.append (text.data() + pos, next - pos);
                pos = next;

                // Leaves pos on the stop character for the caller to pass. A '<' inside an
                // attribute value also lands here, differs from the quote and fails the read.
                if (text[pos] != '&')
                    return text[pos] == stop;

                if (! readReference (out))
                    return false;
            }
        }

        bool readReference (std::string& out)
        {
            const auto end = text.find (';', pos);

            // The longest useful form, &#x10ffff; has its semicolon 9 past the '&', so 12 leaves
            // room for a few leading zeros, while a bare '&' in text is refused.
            if (end == std::string_view::npos || end - pos > 12)
                return false;

            const auto name = text.substr (pos + 1, end - pos - 1);
            pos = end + 1;

            if (name == "lt")   { out += '<';  return true; }
            if (name == "gt")   { out += '>';  return true; }
            if (name == "amp")  { out += '&';  return true; }
            if (name == "quot") { out += '"';  return true; }
            if (name == "apos") { out += '\''; return true; }

            // Any other named entity is unknown here, since no document type can declare one. The
            // size test also refuses "&#;".
            if (name.size() < 2 || name[0] != '#')
                return false;

            // Only a small x marks hexadecimal; a capital X is then taken as a digit and refused.
            const bool hex = name[1] == 'x';
            const auto digits = name.substr (hex ? 2 : 1);

            if (digits.empty())
                return false;

            uint32_t code = 0;

            for (const auto c : digits)
            {
                int digit = -1;

                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    digit = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    digit = c - 'A' + 10;

                if (digit < 0)
                    return false;

                // "x1F" gives 1, then 1 * 16 + 15 = 31.
                code = code * (hex ? 16u : 10u) + (uint32_t) digit;

                // Tested after every digit, so code is at most 0x10ffff before it is multiplied by
                // 16 and cannot overflow 32 bits.
                if (code > 0x10ffff)
                    return false;
            }

            // JUCE writes control characters of plug-in names as references, so those are
            // read back; a NUL or a surrogate is no character of any name.
            if (code == 0 || (code >= 0xd800 && code <= 0xdfff))
                return false;

            // The tests above leave only Unicode scalar values, which appendUtf8 requires.
            appendUtf8 (out, code);
            return true;
        }

        /** `<name attributes>` or `<name attributes/>`, with pos on the '<'. */
        bool readStartTag (Open& open, bool& isEmpty)
        {
            // On success pos ends up just behind the tag's '>', and isEmpty tells whether an end
            // tag is still to come.
            ++pos;

            if (! readName (open.name))
                return false;

            open.element = std::make_unique<juce::XmlElement> (juce::String (open.name));
            int numAttributes = 0;

            for (;;)
            {
                // Compared below to see whether a blank was passed: in x="1"y="2" the y follows
                // the quote directly, and the tag is refused.
                const auto before = pos;
                skipBlanks();

                if (atEnd())
                    return false;

                if (startsWith ("/>"))
                {
                    pos += 2;
                    isEmpty = true;
                    return true;
                }

                if (text[pos] == '>')
                {
                    ++pos;
                    isEmpty = false;
                    return true;
                }

                std::string attributeName, value;

                // Attributes are set apart from the name and from each other by blanks.
                if (pos == before || ! readName (attributeName))
                    return false;

                skipBlanks();

                if (atEnd() || text[pos++] != '=')
                    return false;

                skipBlanks();

                if (atEnd() || (text[pos] != '"' && text[pos] != '\''))
                    return false;

                const auto quote = text[pos++];

                if (! readCharacterData (quote, value))
                    return false;

                // Passes the closing quote, on which readCharacterData stopped.
                ++pos;

                // Counted before the lookup below, so that the limit also bounds the number of
                // lookups. The 64th attribute is taken and the 65th refused.
                if (++numAttributes > maxAttributes)
                    return false;

                const auto name = juce::String (attributeName);

                // XML forbids giving an attribute twice, and setAttribute would quietly replace
                // the first value.
                if (open.element->hasAttribute (name))
                    return false;

                open.element->setAttribute (juce::Identifier (name), juce::String::fromUTF8 (value.data(), (int) value.size()));
            }
        }

        // Turns the text gathered so far into a child of the parent. It must run before a child
        // element or the end tag is dealt with, or the text would land in the wrong place.
        // Comments do not trigger it, so text on both sides of one becomes a single text element.
        void addText (Open& parent, std::string& pending)
        {
            bool onlyBlanks = true;

            for (const auto c : pending)
                onlyBlanks = onlyBlanks && isBlank (c);

            if (! onlyBlanks)
                parent.children.push_back (std::unique_ptr<juce::XmlElement> (
                    juce::XmlElement::createTextElement (juce::String::fromUTF8 (pending.data(), (int) pending.size()))));

            pending.clear();
        }

        static std::unique_ptr<juce::XmlElement> close (Open& open)
        {
            // Going from last to first while prepending restores the order: c, b, a put in front
            // one by one give a, b, c. release() hands each child over to the element, which owns
            // it from then on.
            for (auto child = open.children.rbegin(); child != open.children.rend(); ++child)
                open.element->prependChildElement (child->release());

            return std::move (open.element);
        }

        /** The root element and everything in it, with pos on its '<'. */
        bool readElements()
        {
            // The innermost open element is at the back.
            std::vector<Open> open;
            // Text, CDATA and resolved references read since the last tag, not yet given to an
            // element.
            std::string pending;

            // Gives a finished element to its parent, or makes it the root. The element must
            // already be off the stack, or it would be added to itself.
            const auto finish = [&] (std::unique_ptr<juce::XmlElement> element)
            {
                if (open.empty())
                    root = std::move (element);
                else
                    open.back().children.push_back (std::move (element));
            };

            for (;;)
            {
                if (! atEnd() && text[pos] == '<' && ! startsWith ("</") && ! startsWith ("<!") && ! startsWith ("<?"))
                {
                    // Counts the elements already open: with a maxDepth of 1 the root is read, but
                    // any child of it is refused, even an empty one.
                    if ((int) open.size() >= maxDepth)
                        return false;

                    if (! open.empty())
                        addText (open.back(), pending);

                    Open element;
                    bool isEmpty = false;

                    if (! readStartTag (element, isEmpty))
                        return false;

                    // An element without content is complete at once and never goes on the stack.
                    if (isEmpty)
                        finish (close (element));
                    else
                        open.push_back (std::move (element));
                }
                else if (open.empty())
                {
                    // Reached when the document starts with an end tag. From here on an element is
                    // open, so open.back() is valid in the branches below.
                    return false;
                }
                else if (startsWith ("</"))
                {
                    addText (open.back(), pending);
                    pos += 2;
                    std::string name;

                    if (! readName (name) || name != open.back().name)
                        return false;

                    skipBlanks();

                    if (atEnd() || text[pos++] != '>')
                        return false;

                    // Taken out before pop_back destroys its entry, and passed on only after that,
                    // when the back of the stack is the parent.
                    auto element = close (open.back());
                    open.pop_back();
                    finish (std::move (element));
                }
                else if (startsWith ("<!--"))
                {
                    if (! skipPast ("-->"))
                        return false;
                }
                else if (startsWith ("<![CDATA["))
                {
                    // 9 is the length of the opening mark. With a<b as content and pos at 0, end
                    // is 12, three bytes are appended and pos becomes 15.
                    const auto end = text.find ("]]>", pos + 9);

                    if (end == std::string_view::npos)
                        return false;

                    pending.append (text.data() + pos + 9, end - pos - 9);
                    pos = end + 3;
                }
                else if (startsWith ("<?"))
                {
                    if (! skipPast ("?>"))
                        return false;
                }
                else if (startsWith ("<!"))
                {
                    // Comments and CDATA also begin with "<!" and must be tested before this.
                    return false;
                }
                else if (! readCharacterData ('<', pending))
                {
                    // Also where an element that is never closed ends up: no further '<' is found
                    // before the end of the text.
                    return false;
                }

                // The root has just ended. Stopping here leaves pos right behind it, where read()
                // goes on.
                if (open.empty())
                    return root != nullptr;
            }
        }

        // Not a copy: the caller's bytes must stay in place until read() returns.
        std::string_view text;
        size_t pos = 0;
        int maxDepth;
        std::unique_ptr<juce::XmlElement> root;
    };
} // namespace

std::unique_ptr<juce::XmlElement> readXml (std::string_view text, int maxDepth)
{
    return XmlReader (text, maxDepth).read();
}
