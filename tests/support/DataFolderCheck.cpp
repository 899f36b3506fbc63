/*
 * Reads a scanner's data folder into one structure that can be compared, and notes what in it does
 * not hold together. findCandidateFiles gives the paths a scan could look at, and readDataFolder
 * hands them to one reader per state file, each of which fills its own part of the contents and
 * adds to a shared list of problems. describeDifferences then sets two such results side by side,
 * findFalseRecords holds an interrupted run against complete ones, and describe prints one for a
 * person. Values that change from run to run are taken out and lists are sorted, so that equal
 * outcomes compare equal.
 */
#include "DataFolderCheck.h"

#include "scanning/PluginFormats.h"
#include "state/CrashMarker.h"
#include "state/DataFolder.h"
#include "state/PluginCache.h"

#include <set>

namespace qvtest
{
    namespace
    {
        // Names that may stay in the data folder without counting as leftovers. A new state file
        // or lock has to be added here, or readDataFolder reports it as left over. The last scan's
        // file is known by name only, as none of the readers below opens it.
        bool isStateFileName (const juce::String& name)
        {
            for (auto* stateFile :
                 { DataFileNames::pluginCache, DataFileNames::excludeList, DataFileNames::loadingMarker,
                   DataFileNames::fileTracker, DataFileNames::scanRecords, DataFileNames::lastScan })
                if (name == stateFile)
                    return true;

            return name == "PluginScanner.lock" || name == "PluginScanner-Window.lock";
        }

        void readCache (const juce::File& file, const std::set<juce::String>& candidates, DataFolderContents& contents)
        {
            // A missing cache is no problem in itself: the contents just have no cached entries.
            if (! file.exists())
                return;

            juce::KnownPluginList list;

            // The program's own loader is used for its verdict alone, and the list it fills is
            // thrown away. The entries are taken from the XML below, where unexpected elements and
            // attributes can still be seen.
            if (loadPluginCache (list, file, {}) == StateFileRead::damaged)
            {
                contents.problems.add ("cache: damaged");
                return;
            }

            const auto xml = juce::parseXML (file);

            if (xml == nullptr)
                return;

            for (auto* child : xml->getChildIterator())
            {
                const auto path = child->getStringAttribute ("file");

                // A bad entry is reported but still stored below, under an empty path if it has no
                // file attribute, so it also shows when two folders are compared.
                if (! child->hasTagName ("PLUGIN") || candidates.count (path) == 0)
                    contents.problems.add ("cache: an entry of no candidate file: " +
                                           child->toString (juce::XmlElement::TextFormat().singleLine()));

                // This time differs between two scans that found the same plug-in, so it has to go
                // before the element becomes text for comparison.
                child->removeAttribute ("infoUpdateTime");
                contents.cache[path].add (
                    child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
            }

            // One file can have several entries. Sorting them keeps the order in which they were
            // cached from counting as a difference.
            for (auto& [path, entries] : contents.cache)
                entries.sort (false);
        }

        void readTracker (const juce::File& file, const std::set<juce::String>& candidates,
                          DataFolderContents& contents)
        {
            ScanFileTracker tracker;

            if (tracker.load (file) == StateFileRead::damaged)
            {
                contents.problems.add ("tracker: damaged");
                return;
            }

            contents.tracker = tracker.getEntries();

            // A stamp that belongs to no candidate is reported but stays in the contents, as in
            // the cache.
            for (auto& [path, stamp] : contents.tracker)
                if (candidates.count (path) == 0)
                    contents.problems.add ("tracker: a stamp of no candidate file: " + path);
        }

        void readRecords (const juce::File& file, const std::set<juce::String>& candidates,
                          DataFolderContents& contents)
        {
            ScanRecords records;

            // After damage nothing is copied, so the records stay empty and the one problem stands
            // for the whole file.
            if (records.load (file) == ScanRecords::LoadResult::damaged)
            {
                contents.problems.add ("records: damaged");
                return;
            }

            contents.records = records.getRecords();

            // Each whole line is one JSON object of its own; only the last may be cut short.
            if (file.existsAsFile())
            {
                const auto text = file.loadFileAsString();

                // Reads on from one line feed to the next and stops when there is none, so text
                // after the last line feed is not examined. In "A\nB\ncut" the passes cover 0 to 1
                // and 2 to 3, and the search from 4 finds nothing. The lines are checked one by
                // one because the loaded records keep just the latest for each path, which would
                // hide a bad path in an older line.
                for (int start = 0, end = text.indexOfChar ('\n'); end >= 0;
                     start = end + 1, end = text.indexOfChar (start, '\n'))
                {
                    // trimEnd also takes off the carriage return of a CR LF line end.
                    const auto line = text.substring (start, end).trimEnd();

                    if (line.isEmpty())
                        continue;

                    const auto parsed = juce::JSON::parse (line);

                    if (! parsed.isObject() || ! parsed["path"].isString())
                        contents.problems.add ("records: a line that is no record: " + line);
                    else if (candidates.count (parsed["path"].toString()) == 0)
                        contents.problems.add ("records: a record of no candidate file: " + line);
                }
            }
        }

        void readExcludeList (const juce::File& file, const std::set<juce::String>& candidates,
                              DataFolderContents& contents)
        {
            if (! file.existsAsFile())
                return;

            const auto text = file.loadFileAsString();

            // An entry without its line end may be a path cut short, or would have the next one
            // appended to it.
            if (text.isNotEmpty() && ! text.endsWithChar ('\n'))
                contents.problems.add ("exclude list: its last line has no line end");

            // Text that ends in a line feed gives an empty last element here, which is skipped
            // below together with blank lines and comments.
            for (auto& line : juce::StringArray::fromLines (text))
            {
                const auto entry = line.trim();

                if (entry.isEmpty() || entry.startsWithChar ('#'))
                    continue;

                // A path that is no candidate is reported as such each time it occurs, and not as
                // listed twice.
                if (candidates.count (entry) == 0)
                    contents.problems.add ("exclude list: a line of no candidate file: " + entry);
                else if (contents.excluded.contains (entry))
                    contents.problems.add ("exclude list: a file listed twice: " + entry);

                // Repeated and unknown entries are added too, so that describeDifferences sees the
                // list as it stands in the file.
                contents.excluded.add (entry);
            }

            contents.excluded.sort (false);
        }

        void readMarker (const juce::File& file, const std::set<juce::String>& candidates, DataFolderContents& contents)
        {
            contents.marker = readLoadingMarkerLines (file);

            for (auto& line : contents.marker)
                if (candidates.count (line) == 0)
                    contents.problems.add ("crash marker: a line of no candidate file: " + line);
        }

        juce::String joinedOrNone (const juce::StringArray& lines)
        {
            return lines.isEmpty() ? juce::String ("(none)") : lines.joinIntoString (" | ");
        }

        /** The records as their lines, sorted. */
        juce::StringArray recordLines (const ScanRecords::Records& records)
        {
            juce::StringArray lines;

            // When a load started and how long it took differ from run to run; the outcome and
            // what the plug-in printed do not.
            for (auto [path, record] : records)
            {
                // The loop takes each record by value, so clearing the times here leaves the
                // caller's contents as they were.
                record.lastAttempt.startedAt = 0;
                record.lastAttempt.durationMs = 0;
                lines.add (ScanRecords::toLine (path, record));
            }

            return lines;
        }
    } // namespace

    juce::StringArray findCandidateFiles (const juce::StringArray& folders)
    {
        juce::AudioPluginFormatManager formats;
        addScannerFormats (formats);

        juce::FileSearchPath searchPath;

        for (auto& folder : folders)
            searchPath.add (juce::File (folder));

        juce::StringArray candidates;

        // Each format searches the same folders, so a file that two formats accept is in the
        // result twice. readDataFolder puts the paths into a set, where that makes no difference.
        for (auto* format : formats.getFormats())
            candidates.addArray (findPluginFilesWithoutCycles (*format, searchPath, true, nullptr));

        return candidates;
    }

    // A damaged file ends its own reader only, so the others still run and one call reports the
    // problems of all of them. The paths in candidateFiles must be spelled as the scanner writes
    // them, because they are compared as text.
    DataFolderContents readDataFolder (const juce::File& dataFolder, const juce::StringArray& candidateFiles)
    {
        const std::set<juce::String> candidates (candidateFiles.begin(), candidateFiles.end());
        DataFolderContents contents;
        const auto file = [&] (const char* name) { return dataFolder.getChildFile (name); };

        readCache (file (DataFileNames::pluginCache), candidates, contents);
        readTracker (file (DataFileNames::fileTracker), candidates, contents);
        readRecords (file (DataFileNames::scanRecords), candidates, contents);
        readExcludeList (file (DataFileNames::excludeList), candidates, contents);
        readMarker (file (DataFileNames::loadingMarker), candidates, contents);

        // Looks at direct children only, folders included, so a stray folder is one leftover and
        // its contents are not listed.
        for (auto& child : dataFolder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                      juce::File::FollowSymlinks::no))
        {
            const auto name = child.getFileName();

            // Comes before the test for leftovers, so that a file moved aside counts as a problem
            // and not merely as an unknown name.
            if (name.contains (".damaged-"))
                contents.problems.add ("a state file was found damaged and moved aside: " + name);
            else if (! isStateFileName (name))
                contents.leftovers.add (name);
        }

        contents.leftovers.sort (false);
        return contents;
    }

    // Compares the cache, the exclude list and the records. Stamps, marker, leftovers and problems
    // are not compared, so a caller has to look at those itself. The order of the arguments
    // matters for the wording: the second is the one called uninterrupted.
    juce::StringArray describeDifferences (const DataFolderContents& actual, const DataFolderContents& uninterrupted)
    {
        juce::StringArray differences;
        std::set<juce::String> files;

        // Paths from both sides are collected, so a file cached on one side alone is compared with
        // an empty list and reported.
        for (auto* contents : { &actual, &uninterrupted })
            for (auto& [path, entries] : contents->cache)
                files.insert (path);

        for (auto& path : files)
        {
            const auto found = actual.cache.find (path);
            const auto expected = uninterrupted.cache.find (path);
            const auto has = found != actual.cache.end() ? found->second : juce::StringArray();
            const auto wanted = expected != uninterrupted.cache.end() ? expected->second : juce::StringArray();

            if (has != wanted)
                differences.add ("cache of " + path + ": " + joinedOrNone (has) +
                                 ", uninterrupted: " + joinedOrNone (wanted));
        }

        if (actual.excluded != uninterrupted.excluded)
            differences.add ("exclude list: " + joinedOrNone (actual.excluded) +
                             ", uninterrupted: " + joinedOrNone (uninterrupted.excluded));

        const auto records = recordLines (actual.records), wantedRecords = recordLines (uninterrupted.records);

        if (records != wantedRecords)
            differences.add ("records: " + joinedOrNone (records) + ", uninterrupted: " + joinedOrNone (wantedRecords));

        return differences;
    }

    // Looks for claims in a killed run that are untrue, not for ones that are missing: a file the
    // killed run had not cached yet is no fault. It reads stamps from disk, so it must run while
    // the files are still as the current scan saw them.
    juce::StringArray findFalseRecords (const DataFolderContents& killed, const DataFolderContents& current,
                                        const std::vector<const DataFolderContents*>& earlier)
    {
        juce::StringArray falseRecords;

        const auto entriesIn = [] (const DataFolderContents& contents, const juce::String& path)
        {
            const auto found = contents.cache.find (path);
            return found != contents.cache.end() ? found->second : juce::StringArray();
        };

        for (auto& [path, entries] : killed.cache)
        {
            // The whole list for a path must equal that of one complete scan. If an earlier scan
            // found A and the current one finds A and B, a killed run may hold A, or A and B, but
            // B alone was never a result and is reported.
            bool foundByAScan = entries == entriesIn (current, path);

            for (auto* scan : earlier)
                foundByAScan = foundByAScan || entries == entriesIn (*scan, path);

            if (! foundByAScan)
                falseRecords.add ("cached for " + path +
                                  " what no complete scan found there: " + joinedOrNone (entries) +
                                  " (a complete scan: " + joinedOrNone (entriesIn (current, path)) + ")");
        }

        for (auto& [path, stamp] : killed.tracker)
        {
            const auto cached = killed.cache.find (path);

            // Old entries pass the check above, but not together with a stamp of the file as it is
            // now: hasChanged would then see no change, and the old entries would stay. A stamp
            // without cached entries is not reported here.
            if (stamp == ScanFileTracker::getCurrentStamp (path) && cached != killed.cache.end() &&
                cached->second != entriesIn (current, path))
                falseRecords.add ("stamped as scanned as it is now, but cached with what it held before: " + path +
                                  ": " + joinedOrNone (cached->second));
        }

        return falseRecords;
    }

    juce::String describe (const DataFolderContents& contents)
    {
        juce::StringArray lines;

        for (auto& [path, entries] : contents.cache)
            lines.add ("  cached " + path + ": " + juce::String (entries.size()) + " entries");

        for (auto& [path, stamp] : contents.tracker)
            lines.add ("  stamped " + path);

        for (auto& path : contents.excluded)
            lines.add ("  excluded " + path);

        // Goes through recordLines as well, so the start time and duration of a load are shown as
        // cleared, not as they are in the file.
        for (auto& line : recordLines (contents.records))
            lines.add ("  record " + line);

        for (auto& path : contents.marker)
            lines.add ("  marker names " + path);

        for (auto& name : contents.leftovers)
            lines.add ("  left over " + name);

        for (auto& problem : contents.problems)
            lines.add ("  PROBLEM " + problem);

        return lines.joinIntoString ("\n");
    }
} // namespace qvtest
