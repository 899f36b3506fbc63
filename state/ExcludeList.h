#pragma once

#include "state/LogFunction.h"
#include "state/StateFileBytes.h"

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
    (one path per line, UTF-8, each line ended by "\n").

    The file is its owner's to edit: every line we do not remove (comments, blank lines, lines
    that are no valid path, bytes that are no UTF-8) stays byte for byte as it is. Each line is
    decoded on its own, as UTF-8 where it is valid UTF-8 and in the Windows code page otherwise,
    so one line in another encoding changes no other line's meaning. Paths are compared as
    isSamePluginPath does: lexically normalised, with letter case on Linux and without it on
    Windows.
*/
class ExcludeList final
{
public:
    ExcludeList() = default;

    /** Replaces the entries with those of the file.

        Every line is trimmed. Blank lines and lines beginning with "#" are skipped; a line that
        fails isValidExcludePath is skipped with "Ignored invalid line in exclude list: <line>".
        The file is never changed here. Then, if there are entries, "Loaded <n> excluded
        plugins" is logged. A missing or unreadable file gives an empty list and no message;
        the result tells the two apart (see readStateFileBytes: a FIFO, a folder or a file too
        large to be a list is not read). An empty list from a file that cannot be read must
        never let a scan load what the file excludes.
    */
    StateFileBytesRead load (const juce::File& file, const LogFunction& log);

    /** True when the path or identifier is the same plug-in path as an entry (see
        isSamePluginPath), or is protected.
    */
    bool isExcluded (const juce::String& fileOrIdentifier) const;

    /** Puts a path on the list and into the file.

        Does nothing, silently, when the path is already excluded (see isExcluded) or is not
        valid. Otherwise the path is appended unchanged to the entries, the file's folder is
        created, and the file is rewritten as its own text (not the list in memory), every line
        as it was, plus the path on a line of its own. Logs "Added to exclude list: <path>", or
        "ERROR: Failed to write to exclude list file" when the write fails or the file is there
        but cannot be read (the path then stays listed in memory only, and hasWriteFailed()
        says so).
    */
    void add (const juce::String& path, const juce::File& file, const LogFunction& log);

    /** True when an addition since the last load() could not be written to the file, so the
        file lacks a path this list holds.
    */
    bool hasWriteFailed() const noexcept { return writeFailed; }

    /** What removeFromFile() did. */
    enum class Removal
    {
        removed,      ///< every line naming the path is gone from the file
        notListed,    ///< no line of the file names the path; the file is unchanged
        failed        ///< the file could not be read or written; it is unchanged
    };

    /** Takes the path off the list's file: every entry line that names the same plug-in path
        (as isExcluded matches) goes, and every other line, comments and blank ones included,
        stays byte for byte as it was.
    */
    static Removal removeFromFile (const juce::File& file, const juce::String& path);

    /** The entries in file order, then in the order they were added; duplicates are kept. */
    const juce::StringArray& getEntries() const noexcept { return entries; }

private:
    void append (const juce::String& entry);

    juce::StringArray entries;
    std::unordered_set<juce::String> entryKeys; ///< getPluginPathKey() of every entry
    bool writeFailed = false;

    JUCE_LEAK_DETECTOR (ExcludeList)
};
