/*
 * Brings absolute paths into one spelling by working on the text alone, and compares paths by a
 * key made from it. findRoot() splits off the root and hasRedundantParts() decides whether
 * anything needs rewriting; only then is the rest cut at its separators, resolved part by part and
 * joined again. The key adds upper-casing where the rules ignore case, and two paths are the same
 * when their keys are equal.
 */
#include "state/PluginPath.h"

#include <optional>

namespace
{
    using Syntax = PluginPathRules::Syntax;

    bool isSeparator (juce::juce_wchar c, Syntax syntax)
    {
        return c == '/' || (syntax == Syntax::windows && c == '\\');
    }

    /** The part of an absolute path that ".." never climbs out of. */
    struct Root
    {
        juce::String text; ///< as it is written in a normalised path
        int length;        ///< the characters of the path it takes up
        int fixedParts;    ///< the parts after it that belong to it (a network path's server and share)
    };

    // Gives nothing for a text without a root, which normalisePluginPath() then returns as it is.
    // With Windows rules "C:/x" gives the text "C:\" and length 3, while "C:x" and "\x" have no
    // root here.
    std::optional<Root> findRoot (const juce::String& path, Syntax syntax)
    {
        if (syntax == Syntax::posix)
        {
            if (path.startsWithChar ('/'))
                return Root{ "/", 1, 0 };

            return std::nullopt;
        }

        const auto length = path.length();

        if (length >= 3 && path[1] == ':' && isSeparator (path[2], syntax))
            return Root{ path.substring (0, 2) + "\\", 3, 0 };

        if (length >= 2 && isSeparator (path[0], syntax) && isSeparator (path[1], syntax))
            return Root{ "\\\\", 2, 2 };

        return std::nullopt;
    }

    /** False for a path that normalising would give back unchanged, so that the usual case
        (a path as the system wrote it) costs no copy.
    */
    bool hasRedundantParts (const juce::String& path, const Root& root, Syntax syntax)
    {
        // A root in another spelling, such as "C:/" for "C:\", needs rewriting even if the rest is
        // in order.
        if (! path.startsWith (root.text))
            return true;

        const juce::juce_wchar separator = syntax == Syntax::windows ? '\\' : '/';
        auto next = path.getCharPointer() + root.length;

        if (next.isEmpty())
            return false;

        int partLength = 0;
        bool onlyDots = true;

        for (;;)
        {
            const auto c = next.getAndAdvance();

            if (c == 0 || isSeparator (c, syntax))
            {
                // An empty part comes from a doubled or trailing separator, and one or two dots
                // alone are "." or "..". A name such as "..." is longer and counts as ordinary.
                if (partLength == 0 || (onlyDots && partLength <= 2))
                    return true;

                if (c == 0)
                    return false;

                if (c != separator)
                    return true;

                partLength = 0;
                onlyDots = true;
            }
            else
            {
                ++partLength;
                onlyDots = onlyDots && c == '.';
            }
        }
    }
} // namespace

juce::String normalisePluginPath (const juce::String& path, PluginPathRules rules)
{
    const auto root = findRoot (path, rules.syntax);

    if (! root.has_value() || ! hasRedundantParts (path, *root, rules.syntax))
        return path;

    juce::StringArray parts;

    const auto takePart = [&] (juce::CharPointer_UTF8 start, juce::CharPointer_UTF8 end)
    {
        const juce::String part (start, end);

        if (part.isEmpty() || part == ".")
            return;

        if (part == "..")
        {
            // The server and share of a network path stay, so "\\s\h\..\x" becomes "\\s\h\x".
            // Under "/" a ".." with nothing before it is dropped: "/../x" gives "/x".
            if (parts.size() > root->fixedParts)
                parts.remove (parts.size() - 1);

            return;
        }

        parts.add (part);
    };

    auto start = path.getCharPointer() + root->length;

    for (auto end = start;; ++end)
    {
        if (end.isEmpty() || isSeparator (*end, rules.syntax))
        {
            takePart (start, end);

            // Leaving before the loop's step keeps the pointer from running past the terminator.
            if (end.isEmpty())
                break;

            start = end + 1;
        }
    }

    return root->text + parts.joinIntoString (rules.syntax == Syntax::windows ? "\\" : "/");
}

juce::String getPluginPathKey (const juce::String& path, PluginPathRules rules)
{
    const auto normalised = normalisePluginPath (path, rules);
    return rules.caseSensitive ? normalised : normalised.toUpperCase();
}

bool isSamePluginPath (const juce::String& a, const juce::String& b, PluginPathRules rules)
{
    return getPluginPathKey (a, rules) == getPluginPathKey (b, rules);
}
