#pragma once

#include "state/LogFunction.h"

#include <juce_core/juce_core.h>

#include <unordered_set>

/** True for a path that may go on the exclude list: one of at least 3 characters that is a
    drive path (second character ':', third '\') or a network path (beginning with two
    backslashes), or, on POSIX systems, an absolute path (beginning with '/', at least 2
    characters). Relative paths, plug-in identifiers and paths holding a line break (which
    one line of the file cannot hold) are not valid.
*/
bool isValidExcludePath (const juce::String& path);

/** True for one of the maker's own plug-ins, which are never scanned, cached or listed.

    Takes a file path or a plug-in identifier. Its file name (the text after the last '/' or
    '\', a trailing separator dropped) is protected when it is one of the maker's ".vst3" or
    ".component" file names in any letter case, or when it begins with "Q-" (exactly) and ends
    with ".component" (in any letter case). An identifier beginning with "AudioUnit:" is protected when
    the text after its last comma is one of the maker's Audio Unit codes, exactly.
*/
bool isProtectedPlugin (const juce::String& fileOrIdentifier);

/** The exclude list: plug-in files that are never scanned again, in memory and in its file
    (one path per line, UTF-8, each line ended by "\n"). The file is its owner's to edit: lines
    beginning with "#", blank lines and lines that are no valid path are kept in it as they are.
*/
class ExcludeList final
{
public:
    ExcludeList() = default;

    /** Replaces the entries with those of the file.

        Every line is trimmed. Blank lines and lines beginning with "#" are skipped; a line that
        fails isValidExcludePath is skipped with "Ignored invalid line in exclude list: <line>".
        The file is never changed here. Then, if there are entries, "Loaded <n> excluded
        plugins" is logged. A missing or unreadable file gives an empty list and no message.
    */
    void load (const juce::File& file, const LogFunction& log);

    /** True when the path or identifier equals an entry in any letter case, or is protected. */
    bool isExcluded (const juce::String& fileOrIdentifier) const;

    /** Puts a path on the list and into the file.

        Does nothing, silently, when the path is already excluded (see isExcluded) or is not
        valid. Otherwise the path is appended unchanged to the entries, the file's folder is
        created, and the file is rewritten as its own text (not the list in memory), every line
        as it was, plus the path on a line of its own. Logs "Added to exclude list: <path>", or
        "ERROR: Failed to write to exclude list file" when the write fails or the file is there
        but cannot be read (the path then stays listed in memory only).
    */
    void add (const juce::String& path, const juce::File& file, const LogFunction& log);

    /** What removeFromFile() did. */
    enum class Removal
    {
        removed,      ///< every line naming the path is gone from the file
        notListed,    ///< no line of the file names the path; the file is unchanged
        failed        ///< the file could not be read or written; it is unchanged
    };

    /** Takes the path off the list's file: every line that names it (in any letter case, as
        isExcluded matches) goes, and every other line, comments and blank ones included, stays
        exactly as it was.
    */
    static Removal removeFromFile (const juce::File& file, const juce::String& path);

    /** The entries in file order, then in the order they were added; duplicates are kept. */
    const juce::StringArray& getEntries() const noexcept { return entries; }

private:
    void append (const juce::String& entry);

    juce::StringArray entries;

    // Upper-cased entries: two strings are equal ignoring case in JUCE exactly when their
    // upper-cased forms are equal, so a lookup here answers what equalsIgnoreCase would.
    std::unordered_set<juce::String> foldedEntries;

    JUCE_LEAK_DETECTOR (ExcludeList)
};
