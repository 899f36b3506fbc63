#pragma once

#include "state/LogFunction.h"

#include <juce_core/juce_core.h>

#include <unordered_set>

/** True for a path that may go on the exclude list: one of at least 3 characters that is a
    drive path (second character ':', third '\') or a network path (beginning with two
    backslashes), or, on POSIX systems, an absolute path (beginning with '/', at least 2
    characters). Relative paths and plug-in identifiers are not valid.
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
    (one path per line, UTF-8, each line ended by "\n").
*/
class ExcludeList final
{
public:
    ExcludeList() = default;

    /** Replaces the entries with those of the file.

        Blank lines and lines beginning with "#" are skipped, and lines that fail
        isValidExcludePath are dropped; every line is trimmed. If a line was dropped, the file
        is rewritten with the entries only and "Cleaned invalid entries from exclude list" is
        logged. Then, if there are entries, "Loaded <n> excluded plugins" is logged. A missing
        or unreadable file gives an empty list and no message.
    */
    void load (const juce::File& file, const LogFunction& log);

    /** True when the path or identifier equals an entry in any letter case, or is protected. */
    bool isExcluded (const juce::String& fileOrIdentifier) const;

    /** Puts a path on the list and into the file.

        Does nothing, silently, when the path is already excluded (see isExcluded) or is not
        valid. Otherwise the path is appended unchanged to the entries, the file's folder is
        created, and the file is rewritten from its own valid lines (not from memory) plus the
        path. Logs "Added to exclude list: <path>", or "ERROR: Failed to write to exclude list
        file" when the write fails (the path then stays listed in memory only).
    */
    void add (const juce::String& path, const juce::File& file, const LogFunction& log);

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
