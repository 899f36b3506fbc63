#include "state/PluginLibraryState.h"

#include "state/DataFolder.h"
#include "state/ExcludeList.h"
#include "state/ExclusionClaims.h"
#include "state/FileInfo.h"
#include "state/KnownPluginListLoader.h"
#include "state/PluginCache.h"
#include "state/PluginPath.h"
#include "state/SameIdPlugins.h"
#include "state/ScanFileTracker.h"
#include "state/ScanRecords.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace
{
    // An empty reason leaves the bare word, without empty brackets.
    juce::String withReason (const juce::String& word, const juce::String& reason)
    {
        return reason.isEmpty() ? word : word + " (" + reason + ")";
    }

    // The last attempt's own outcome wins over the general "timed out". An outcome of "crashed"
    // for a plug-in still in the cache gives "Failed (crashed, kept)"; with neither reason it is
    // just "Failed".
    juce::String failedStatus (const ScanRecord& record, bool kept)
    {
        juce::StringArray reasons;

        if (record.lastAttempt.outcome.isNotEmpty())
            reasons.add (record.lastAttempt.outcome);
        else if (record.alwaysHangs())
            reasons.add ("timed out");

        if (kept)
            reasons.add ("kept");

        return withReason ("Failed", reasons.joinIntoString (", "));
    }

    /** The status with one more reason, in the one pair of parentheses a status has, so that
        its word and its reason still read apart: "Failed (timed out, kept; same ID as B.so)".
    */
    juce::String withFurtherReason (const juce::String& status, const juce::String& reason)
    {
        return status.contains (" (") && status.endsWithChar (')') ? status.dropLastCharacters (1) + "; " + reason + ")"
                                                                   : withReason (status, reason);
    }

    /** "same ID as B.so": the other files by name, and by folder too where one has the name of
        the row's own file (the same plug-in installed in two folders).
    */
    juce::String sameIdReason (const juce::String& ownFile, const juce::StringArray& otherFiles)
    {
        const auto ownName = juce::File (ownFile).getFileName();
        juce::StringArray names;

        for (auto& other : otherFiles)
        {
            const juce::File file (other);
            names.add (file.getFileName() == ownName ? file.getFileName() + " in " + file.getParentDirectory().getFullPathName()
                                                     : file.getFileName());
        }

        return "same ID as " + names.joinIntoString (", ");
    }

    juce::String excludedStatus (const ScanRecord& record)
    {
        // The scanner gives a reason to every exclusion it makes; a line without one was
        // written or chosen by the user.
        return withReason ("Excluded", record.isExcludedByScanner() ? record.exclusionReason : juce::String ("by you"));
    }

    bool isUnavailable (const juce::String& path)
    {
        // An identifier that is not an absolute path names no file to look for, so it never counts
        // as unavailable. The path test comes first because juce::File expects an absolute path.
        return juce::File::isAbsolutePath (path) && ! juce::File (path).exists();
    }

    /** Why a cached file is not there: a scan keeps the plug-ins of a folder it found empty
        (a disk that is not mounted), and takes out those of a file that went from a folder
        that still holds others.
    */
    juce::String unavailableStatus (const juce::String& path)
    {
        const auto folder = juce::File (path).getParentDirectory();
        // A folder that is gone counts as empty. Otherwise the iterator is compared with the end
        // iterator, so one entry of any kind is enough to answer and the folder is not listed in
        // full.
        const bool folderEmpty = ! folder.isDirectory()
                                 || juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories)
                                        == juce::RangedDirectoryIterator();

        return folderEmpty ? "Unavailable (folder empty or not mounted)" : "Unavailable (file missing)";
    }

    /** A plug-in's row, without a status. */
    PluginLibraryRow pluginRow (const LastScanSummary::RemovedPlugin& plugin)
    {
        PluginLibraryRow row;
        row.name = plugin.name;
        row.format = plugin.format;
        row.vendor = plugin.vendor;
        row.category = plugin.category;
        row.file = plugin.file;
        row.identifier = plugin.identifier;
        return row;
    }

    /** An uncached file's row: named by its file, its format told by its extension. */
    PluginLibraryRow fileRow (const juce::String& path, const juce::String& status, bool excluded)
    {
        const juce::File file (path);
        PluginLibraryRow row;
        row.name = file.getFileNameWithoutExtension();
        row.format = file.hasFileExtension ("vst3") ? "VST3" : file.hasFileExtension ("lv2") ? "LV2" : "VST";
        row.status = status;
        row.file = path;
        row.isExcluded = excluded;
        return row;
    }
} // namespace

std::vector<PluginLibraryRow> PluginLibraryState::read (const juce::File& dataFolder, LastScanSummary* lastScanOut)
{
    // Without a data folder there is nothing to read, and lastScanOut is left as the caller passed
    // it.
    if (dataFolder == juce::File())
        return {};

    juce::KnownPluginList cache;
    // The result is not needed: a missing or damaged cache leaves this list empty, and the rows
    // then come from the other files.
    loadPluginCache (cache, dataFolder.getChildFile (DataFileNames::pluginCache), {});

    ExcludeList excludeList;
    excludeList.load (dataFolder.getChildFile (DataFileNames::excludeList), {});

    ScanRecords records;
    records.load (dataFolder.getChildFile (DataFileNames::scanRecords));

    auto lastScan = readLastScan (dataFolder);
    auto rows = describe (cache, excludeList, records, lastScan);

    // Moved out only after describe() has read it.
    if (lastScanOut != nullptr)
        *lastScanOut = std::move (lastScan);

    return rows;
}

std::vector<PluginLibraryRow> PluginLibraryState::describe (const juce::KnownPluginList& cache,
                                                            const ExcludeList& excludeList, const ScanRecords& records,
                                                            const LastScanSummary& lastScan)
{
    std::vector<PluginLibraryRow> rows;
    std::unordered_set<juce::String> newIdentifiers, updatedIdentifiers, cachedIdentifiers;

    for (auto& plugin : lastScan.newPlugins)
        newIdentifiers.insert (plugin.identifier);

    for (auto& plugin : lastScan.updatedPlugins)
        updatedIdentifiers.insert (plugin.identifier);

    std::unordered_set<juce::String> named;
    const auto types = cache.getTypes();

    // A host that creates plug-ins by their ID gets either of two that claim one: both rows say so.
    std::unordered_map<int, juce::StringArray> sameIdAs;

    const PluginFileOf fileOf = [&] (const juce::String& fileOrIdentifier) { return records.getPluginFile (fileOrIdentifier); };

    for (auto& twin : findPluginsWithSameId (types, fileOf))
        sameIdAs[twin.index] = twin.otherFiles;

    for (int i = 0; i < types.size(); ++i)
    {
        const auto& type = types.getReference (i);
        const auto file = fileOf (type.fileOrIdentifier);
        const auto record = records.get (file);
        const bool excluded = excludeList.isExcluded (file);

        auto row = pluginRow ({ file, type.createIdentifierString(), type.name,
                                type.pluginFormatName, type.manufacturerName, type.category });
        row.isExcluded = excluded;
        row.isCachedPlugin = true;
        row.version = type.version;
        row.numInputs = type.numInputChannels;
        row.numOutputs = type.numOutputChannels;
        row.isInstrument = type.isInstrument;
        row.lastAttempt = record.lastAttempt;
        row.earlierAttempts = record.earlierAttempts;
        cachedIdentifiers.insert (row.identifier);

        if (excluded)
            row.status = excludedStatus (record);
        else if (isUnavailable (file))
            row.status = unavailableStatus (file);
        else if (record.attemptDue)
            row.status = failedStatus (record, true);
        else if (newIdentifiers.count (row.identifier) > 0)
            row.status = "New";
        else if (updatedIdentifiers.count (row.identifier) > 0)
            row.status = "Updated";
        else
            row.status = "OK";

        if (const auto twin = sameIdAs.find (i); twin != sameIdAs.end())
            row.status = withFurtherReason (row.status, sameIdReason (file, twin->second));

        named.insert (getPluginPathKey (file));
        rows.push_back (row);
    }

    const auto addFileRow = [&] (const juce::String& path, const juce::String& status, bool excluded)
    {
        if (! named.insert (getPluginPathKey (path)).second)
            return;

        auto row = fileRow (path, status, excluded);
        const auto record = records.get (path);
        row.lastAttempt = record.lastAttempt;
        row.earlierAttempts = record.earlierAttempts;
        rows.push_back (row);
    };

    for (auto& path : excludeList.getEntries())
    {
        const auto record = records.get (path);

        // What the cache said of the file's plug-ins when the user excluded it.
        if (! record.excludedPlugins.empty() && named.count (getPluginPathKey (path)) == 0)
        {
            named.insert (getPluginPathKey (path));

            for (auto& plugin : record.excludedPlugins)
            {
                auto row = pluginRow ({ path, plugin.identifier, plugin.name, plugin.format, plugin.vendor,
                                        plugin.category });
                row.status = excludedStatus (record);
                row.isExcluded = true;
                row.lastAttempt = record.lastAttempt;
                rows.push_back (row);
            }
        }

        addFileRow (path, excludedStatus (record), true);
    }

    // A plug-in whose URI a bundle earlier in the search declares too: that one is cached.
    for (auto& [path, record] : records.getRecords())
    {
        if (record.sameUriPlugins.empty() || excludeList.isExcluded (path))
            continue;

        for (auto& plugin : record.sameUriPlugins)
        {
            auto row = pluginRow ({ path, {}, plugin.name, plugin.format, plugin.vendor, plugin.category });
            row.status = "Duplicate (same plug-in URI as " + record.sameUriAs + ")";
            row.lastAttempt = record.lastAttempt;
            rows.push_back (row);
        }

        named.insert (getPluginPathKey (path));
    }

    for (auto& [path, record] : records.getRecords())
    {
        if (record.isIncompatible())
            addFileRow (path, withReason ("Incompatible", record.incompatibleReason), false);
        else if (record.failed)
            addFileRow (path, failedStatus (record, false), false);
    }

    // A plug-in the last scan took out, unless it is back by now: one row each, as it was.
    for (auto& removed : lastScan.removedPlugins)
    {
        if (cachedIdentifiers.count (removed.identifier) > 0)
            continue;

        auto row = pluginRow (removed);
        row.status = "Removed";
        rows.push_back (row);
    }

    return rows;
}

bool PluginLibraryState::excludeFiles (const juce::File& dataFolder, const juce::StringArray& files,
                                       const LogFunction& log)
{
    LibraryUndo unused;
    return excludeFilesRecordingUndo (dataFolder, files, log, unused);
}

bool PluginLibraryState::excludeFilesRecordingUndo (const juce::File& dataFolder, const juce::StringArray& files,
                                                    const LogFunction& log, LibraryUndo& undo)
{
    const auto cacheFile = dataFolder.getChildFile (DataFileNames::pluginCache);
    juce::KnownPluginList cache;

    // A cache that cannot be read is never written over; the next scan moves it aside.
    if (loadPluginCache (cache, cacheFile, {}) == StateFileRead::damaged)
    {
        logTo (log, "ERROR: The plug-in cache cannot be read: " + cacheFile.getFullPathName());
        return false;
    }

    const auto excludeFile = dataFolder.getChildFile (DataFileNames::excludeList);
    const auto recordsFile = dataFolder.getChildFile (DataFileNames::scanRecords);
    ExcludeList excludeList;
    excludeList.load (excludeFile, {});

    LibraryUndo taken;
    ScanRecords before;
    before.load (recordsFile);
    const PluginFileOf fileOf = [&] (const juce::String& fileOrIdentifier) { return before.getPluginFile (fileOrIdentifier); };
    taken.cacheEntriesRemoved = findCacheEntries (cache, files, fileOf);

    {

        for (auto& file : files)
        {
            taken.recordsBefore.emplace_back (file, before.get (file));

            if (isValidExcludePath (file) && ! excludeList.isExcluded (file))
                taken.linesAdded.add (file);
        }
    }

    // The lines are the user's from now on: a scanner's record that still claimed one would let
    // a later scan take it off once the file changes. Cleared before the lines go in, so that a
    // kill in between leaves no claim; the files are excluded even when it fails.
    const bool claimsReleased = releaseLapsedExclusionClaims (dataFolder, files, log);

    bool cacheChanged = false;
    std::map<juce::String, std::vector<RecordedPlugin>> plugins;

    for (auto& file : files)
    {
        excludeList.add (file, excludeFile, log);

        const auto removed = takeKnownTypesOfFile (cache, file, fileOf);

        if (removed.size() > 1)
        {
            juce::StringArray names;

            for (auto& type : removed)
                names.add (type.name);

            logTo (log, "Excluded " + juce::String (removed.size()) +
                            " plugins of one file: " + names.joinIntoString (", ") + " (" + file + ")");
        }

        // Bounded, so that a shell plug-in's record stays a line that a load reads.
        constexpr int maxPluginsRecorded = 500;

        for (int i = 0; i < juce::jmin (removed.size(), maxPluginsRecorded); ++i)
        {
            const auto& type = removed.getReference (i);
            plugins[file].push_back ({ type.name, type.pluginFormatName, type.manufacturerName, type.category,
                                       type.createIdentifierString() });
        }

        cacheChanged = cacheChanged || ! removed.isEmpty();
    }

    // What the cache knew goes into the records before it leaves the cache: a kill in between
    // leaves both, never neither.
    bool recordsSaved = true;
    ScanRecords records;

    if (! plugins.empty() && records.load (recordsFile) != ScanRecords::LoadResult::damaged)
    {
        std::vector<std::pair<juce::String, ScanRecord>> changes;

        for (auto& [file, known] : plugins)
        {
            // The plug-ins it named leave the cache with it, and may come from another file later.
            auto record = records.get (file);
            record.excludedPlugins = known;
            record.pluginIdentifiers.clear();
            changes.emplace_back (file, record);
        }

        recordsSaved = records.updateAll (changes);

        if (! recordsSaved)
            logTo (log, "ERROR: Failed to save scan records: " + recordsFile.getFullPathName());
    }

    if (cacheChanged && ! savePluginCache (cache, cacheFile))
    {
        logTo (log, "ERROR: Failed to save plugin cache: " + cacheFile.getFullPathName());
        return false;
    }

    undo = std::move (taken);

    return claimsReleased && recordsSaved && ! excludeList.hasWriteFailed();
}

bool PluginLibraryState::forgetFiles (const juce::File& dataFolder, const juce::StringArray& files,
                                      const LogFunction& log)
{
    const auto excludeFile = dataFolder.getChildFile (DataFileNames::excludeList);
    const auto trackerFile = dataFolder.getChildFile (DataFileNames::fileTracker);

    ScanFileTracker tracker;
    const bool trackerReadable = tracker.load (trackerFile) != StateFileRead::damaged;
    bool trackerChanged = false;

    for (auto& file : files)
    {
        const auto removal = ExcludeList::removeFromFile (excludeFile, file);

        if (removal == ExcludeList::Removal::failed)
        {
            logTo (log, "ERROR: Failed to write to exclude list file " + excludeFile.getFullPathName());
            return false;
        }

        if (removal == ExcludeList::Removal::removed)
            logTo (log, "Taken off the exclude list: " + file);

        // However the tracker wrote the path, the file must count as changed.
        juce::StringArray tracked;

        for (auto& entry : tracker.getEntries())
            if (isSamePluginPath (entry.first, file))
                tracked.add (entry.first);

        for (auto& path : tracked)
            tracker.removeFile (path);

        trackerChanged = trackerChanged || ! tracked.isEmpty();
    }

    // After the lines are gone, as at a scan's start: a kill in between leaves records that no
    // line backs, which the next scan drops. Left behind, a record would claim the line the
    // user may write again, and take it off once the file changes.
    const bool claimsReleased = releaseLapsedExclusionClaims (dataFolder, files, log);

    // The next scan describes the plug-ins afresh; what was kept of them spoke for the line.
    const auto recordsFile = dataFolder.getChildFile (DataFileNames::scanRecords);
    ScanRecords records;
    std::vector<std::pair<juce::String, ScanRecord>> forgotten;

    if (records.load (recordsFile) != ScanRecords::LoadResult::damaged)
    {
        for (auto& file : files)
        {
            if (auto record = records.get (file); ! record.excludedPlugins.empty())
            {
                record.excludedPlugins.clear();
                forgotten.emplace_back (file, record);
            }
        }
    }

    if (! forgotten.empty() && ! records.updateAll (forgotten))
    {
        logTo (log, "ERROR: Failed to save scan records: " + recordsFile.getFullPathName());
        return false;
    }

    // A damaged tracker is left for the scan, which moves it aside and loads every file.
    if (trackerReadable && trackerChanged && ! tracker.save (trackerFile))
    {
        logTo (log, "ERROR: Failed to save scan file tracker: " + trackerFile.getFullPathName());
        return false;
    }

    return claimsReleased;
}

LastScanSummary PluginLibraryState::readLastScan (const juce::File& dataFolder)
{
    return dataFolder == juce::File() ? LastScanSummary() : LastScanSummary::load (dataFolder.getChildFile (DataFileNames::lastScan));
}

// Gives one stamp per file in a fixed order, so two results can be compared as a whole. The file
// tracker is not among them because no row is built from it.
std::vector<FileStamp> PluginLibraryState::readStamps (const juce::File& dataFolder)
{
    std::vector<FileStamp> stamps;

    if (dataFolder == juce::File())
        return stamps;

    // JUCE's own file times keep whole seconds only; a change within the second must show too.
    for (auto* name : { DataFileNames::pluginCache, DataFileNames::excludeList, DataFileNames::scanRecords,
                        DataFileNames::lastScan })
    {
        const auto info = getFileInfo (dataFolder.getChildFile (name));
        // A file without info gets a default stamp and keeps its place, so its coming or going
        // shows as a change.
        stamps.push_back (info.has_value() ? FileStamp{ info->modTimeNs, info->size } : FileStamp());
    }

    return stamps;
}

void PluginLibraryState::markFilesOutsideFolders (std::vector<PluginLibraryRow>& rows, const juce::StringArray& folders)
{
    std::vector<juce::File> searched;

    for (auto& folder : folders)
        if (juce::File::isAbsolutePath (folder))
            searched.emplace_back (folder);

    // Asked once per file: a file with many plug-ins has as many rows.
    std::unordered_map<juce::String, bool> outside;

    for (auto& row : rows)
    {
        auto found = outside.find (row.file);

        if (found == outside.end())
        {
            const juce::File file (row.file);
            const bool inFolder = ! juce::File::isAbsolutePath (row.file)
                                  || std::any_of (searched.begin(), searched.end(), [&] (const juce::File& folder)
                                                  { return file == folder || file.isAChildOf (folder); });
            found = outside.emplace (row.file, ! inFolder).first;
        }

        if (found->second)
            row.status = withFurtherReason (row.status, "folder not searched");
    }
}

//==============================================================================
juce::String PluginLibraryRows::cellText (const PluginLibraryRow& row, int column)
{
    // Also the source of the sort keys; an unknown column gives empty text, so all its keys are
    // equal.
    switch (column)
    {
    case name:
        return row.name;
    case format:
        return row.format;
    case vendor:
        return row.vendor;
    case category:
        return row.category;
    case status:
        return row.status;
    case file:
        return row.file;
    default:
        return {};
    }
}

void PluginLibraryRows::setRows (std::vector<PluginLibraryRow> newRows)
{
    rows = std::move (newRows);
    sortKeys.clear();
    filterTexts.clear();
    filterTexts.reserve (rows.size());

    for (auto& row : rows)
        filterTexts.push_back ((row.name + "\n" + row.format + "\n" + row.vendor + "\n" + row.category + "\n" + row.status
                                + "\n" + row.file)
                                   .toLowerCase()
                                   .toStdString());

    update();
}

void PluginLibraryRows::setFilter (const juce::String& text)
{
    filter = text.trim();
    update();
}

void PluginLibraryRows::setSort (int column, bool forwards)
{
    sortColumn = column;
    sortForwards = forwards;
    update();
}

// Builds a column's lower-case keys when first asked for and keeps them until the rows are
// replaced, so a change of filter or direction does not make them again. Key n belongs to row n.
const std::vector<std::string>& PluginLibraryRows::sortKeysOf (int column)
{
    auto& keys = sortKeys[column];

    if (keys.size() != rows.size())
    {
        keys.clear();
        keys.reserve (rows.size());

        for (auto& row : rows)
            keys.push_back (cellText (row, column).toLowerCase().toStdString());
    }

    return keys;
}

// Compares text byte by byte but runs of digits as numbers, so "synth 2" comes before "synth 10".
// Negative, zero or positive as in std::string::compare. Case counts here; the callers pass
// lower-case keys.
int PluginLibraryRows::compareNaturally (const std::string& a, const std::string& b)
{
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
    size_t i = 0, j = 0;

    while (i < a.size() && j < b.size())
    {
        if (isDigit (a[i]) && isDigit (b[j]))
        {
            // Numbers by value: without their leading zeros, the longer is the larger.
            while (i < a.size() && a[i] == '0')
                ++i;

            while (j < b.size() && b[j] == '0')
                ++j;

            // The digits are never converted to an integer, so a run of any length cannot
            // overflow. A run of zeros alone is now empty, and so smaller than any other number.
            auto endA = i, endB = j;

            while (endA < a.size() && isDigit (a[endA]))
                ++endA;

            while (endB < b.size() && isDigit (b[endB]))
                ++endB;

            if (endA - i != endB - j)
                return endA - i < endB - j ? -1 : 1;

            // With equal lengths, the order of the digits is the order of the values. "007" and
            // "7" both leave "7", and the comparison goes on behind them.
            if (const auto order = a.compare (i, endA - i, b, j, endB - j); order != 0)
                return order;

            i = endA;
            j = endB;
            continue;
        }

        // As unsigned values, the bytes of non-ASCII UTF-8 characters come after all ASCII ones; a
        // signed char would put them first.
        if (a[i] != b[j])
            return (unsigned char) a[i] < (unsigned char) b[j] ? -1 : 1;

        ++i;
        ++j;
    }

    // At least one text has ended. The one with something left is the larger: "synth" against
    // "synth 2" gives 0 - 1 = -1.
    return (i < a.size()) - (j < b.size());
}

// Filters, then sorts pointers, so the rows themselves never move and stay in step with their
// filter texts and sort keys.
void PluginLibraryRows::update()
{
    shown.clear();
    shown.reserve (rows.size());
    const auto needle = filter.toLowerCase().toStdString();

    // An empty filter shows every row. The needle is lower-cased as the texts were, so case does
    // not matter.
    for (size_t i = 0; i < rows.size(); ++i)
        if (needle.empty() || filterTexts[i].find (needle) != std::string::npos)
            shown.push_back (&rows[i]);

    // Both references are in use at once, so adding the second column's keys must not move the
    // first. Sorting by name makes them the same keys.
    const auto& columnKeys = sortKeysOf (sortColumn);
    const auto& nameKeys = sortKeysOf (name);
    // Rows lie in one block, so a pointer's distance from its start is the index of its keys.
    const auto indexOf = [this] (const PluginLibraryRow* row) { return (size_t) (row - rows.data()); };

    // Ties go by name, then file, whichever way the column goes, so a sort never shuffles
    // equal rows.
    std::sort (shown.begin(), shown.end(), [&] (const PluginLibraryRow* a, const PluginLibraryRow* b)
    {
        const auto ia = indexOf (a), ib = indexOf (b);

        // Only this comparison turns with the direction. Equal keys must fall through: returning
        // true for both orders of a pair would break what std::sort requires.
        if (const auto order = compareNaturally (columnKeys[ia], columnKeys[ib]); order != 0)
            return sortForwards ? order < 0 : order > 0;

        if (const auto order = compareNaturally (nameKeys[ia], nameKeys[ib]); order != 0)
            return order < 0;

        return a->file < b->file;
    });
}
