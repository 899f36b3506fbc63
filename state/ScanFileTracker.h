#pragma once

#include "state/DamagedStateFile.h"

#include <juce_core/juce_core.h>

#include <map>
#include <string>

/** What a plug-in file looked like when it was scanned. */
struct FileStamp
{
    juce::int64 modTime = 0;  ///< last modification, in nanoseconds since 1970 UTC; 0 when unknown
    juce::int64 fileSize = 0; ///< size in bytes (for a bundle, of the files that make it up); 0 when unknown

    bool operator== (const FileStamp& other) const noexcept
    {
        return modTime == other.modTime && fileSize == other.fileSize;
    }

    bool operator!= (const FileStamp& other) const noexcept { return ! operator== (other); }
};

/** Remembers the stamp of every plug-in file a scan found plug-ins in, so that a later scan can
    leave unchanged files alone.

    Paths are kept exactly as given (case-sensitive), sorted by code point. The file is a JSON
    array of objects with "path", "modTime" and "fileSize".

    Each entry's JSON text is made once and kept until its stamp changes, so saving a tracker
    that changed in one entry costs little more than writing the file.
*/
class ScanFileTracker final
{
public:
    using Entries = std::map<juce::String, FileStamp>;

    ScanFileTracker() = default;

    /** Replaces all entries with those of the file. Elements that are not objects or have no
        "path" are skipped; numbers may be decimals (cut to their integer part) or numeric
        strings; a path given twice keeps its later stamp.

        The tracker is left empty when the file is missing (no file, a folder of that name, an
        empty or blank file), and when it is damaged: it cannot be read (see readStateFileBytes),
        is not JSON (a file cut short; see readJson) or is not an array. The caller
        decides what becomes of a damaged file.
    */
    StateFileRead load (const juce::File& file);

    /** Writes all entries to the file in path order, creating its folder first and replacing
        the file whole ("\r\n" line ends, UTF-8, "[]" when empty). Returns false if the file
        could not be written; the previous file is then unchanged.
    */
    bool save (const juce::File& file) const;

    /** The bytes save() writes, for a writer of its own. */
    const std::string& createDocument() const;

    /** True when the path must be scanned again: nothing exists at it, it is not tracked
        (exact key), or its current modification time or size differs from the tracked stamp.
        A text that is not an absolute path (a plug-in identifier) always counts as changed.
    */
    bool hasChanged (const juce::String& path) const;

    /** Records the path's current stamp (0 and 0 when nothing exists at it), replacing any
        earlier one.
    */
    void updateFile (const juce::String& path);

    /** Records a stamp as given, replacing any earlier one. */
    void setStamp (const juce::String& path, FileStamp stamp);

    /** Forgets the path, so that it counts as changed until it is recorded again. */
    void removeFile (const juce::String& path);

    /** All entries, in path order. */
    const Entries& getEntries() const noexcept { return entries; }

    /** The stamp of whatever is at the path now, links followed; 0 and 0 when nothing exists
        there or the text is not an absolute path.

        A file is stamped by its modification time and size. A folder (a plug-in bundle) is
        stamped by the newest modification time of itself and the files in it, and by their
        total size; a bundle's "Contents/Resources" folder does not count, as it holds no code.
        Times are as fine as the system keeps them.
    */
    static FileStamp getCurrentStamp (const juce::String& path);

private:
    Entries entries;

    /** The JSON object of each entry, for a subset of the entries' keys: an entry without one
        gets it at the next save.
    */
    mutable std::map<juce::String, std::string> jsonTexts;
    mutable std::string document;

    JUCE_LEAK_DETECTOR (ScanFileTracker)
};
