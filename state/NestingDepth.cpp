/*
 * Walks raw XML or JSON text once, keeping a count of open levels, and stops as soon as the count
 * passes the limit. Nothing recurses and no tree is built, so the depth of the input costs no
 * stack here. The XML walk jumps from one '<' to the next and skips what cannot hold elements; the
 * JSON walk goes byte by byte and ignores strings.
 */
#include "state/NestingDepth.h"

#include <string_view>

namespace
{
    /** The position just after the first occurrence of the text at or after `from`, or the end. */
    size_t skipPast (std::string_view text, size_t from, std::string_view end)
    {
        const auto found = text.find (end, from);
        return found == std::string_view::npos ? text.size() : found + end.size();
    }

    bool startsWithAt (std::string_view text, size_t at, std::string_view prefix)
    {
        // The caller's position lies inside the text; near the end compare() uses the shorter
        // remainder, which then simply differs from the prefix.
        return text.compare (at, prefix.size(), prefix) == 0;
    }
} // namespace

bool isXmlNestedDeeperThan (const char* data, size_t numBytes, int limit)
{
    const std::string_view text (data, numBytes);
    int depth = 0;

    // Unclosed markup leaves i at the text's size, which ends the loop.
    for (size_t i = text.find ('<'); i < text.size(); i = text.find ('<', i))
    {
        // The longer openings are tested before "<!". Taken as a plain declaration, a comment
        // would end at its first '>' and the tags after it would be counted.
        if (startsWithAt (text, i, "<!--"))
        {
            i = skipPast (text, i + 4, "-->");
        }
        else if (startsWithAt (text, i, "<![CDATA["))
        {
            i = skipPast (text, i + 9, "]]>");
        }
        else if (startsWithAt (text, i, "<?"))
        {
            i = skipPast (text, i + 2, "?>");
        }
        else if (startsWithAt (text, i, "<!"))
        {
            i = skipPast (text, i + 2, ">");
        }
        else if (startsWithAt (text, i, "</"))
        {
            // Whatever its name, a closing tag ends the element JUCE's parser is in.
            depth = depth > 0 ? depth - 1 : 0;
            i = skipPast (text, i + 2, ">");
        }
        else
        {
            // An element's start tag: to its '>', past any '>' inside a quoted value.
            char quote = 0;
            size_t end = i + 1;

            for (; end < text.size(); ++end)
            {
                const auto c = text[end];

                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                {
                    quote = c;
                }
                else if (c == '>')
                {
                    break;
                }
            }

            const bool isEmptyElement = end < text.size() && text[end - 1] == '/';

            // An empty element holds no children, so it adds no level. With a limit of 2,
            // "<a><b/><c><d>" counts 1, 1, 2, 3 and returns true at "<d>".
            if (! isEmptyElement && ++depth > limit)
                return true;

            i = end;
        }
    }

    return false;
}

bool isJsonNestedDeeperThan (const char* data, size_t numBytes, int limit)
{
    int depth = 0;
    bool inString = false;

    for (size_t i = 0; i < numBytes; ++i)
    {
        const auto c = data[i];

        if (inString)
        {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and expose its brackets.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
        {
            inString = true;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > limit)
                return true;
        }
        else if ((c == ']' || c == '}') && depth > 0)
        {
            --depth;
        }
    }

    return false;
}
