#include "scanning/ScanLedger.h"

#include "scanning/OutOfProcessScanner.h"
#include "scanning/SearchOrder.h"
#include "scanning/UnfoundPlugins.h"
#include "state/CrashMarker.h"
#include "state/DataFolder.h"
#include "state/FileInfo.h"
#include "state/KnownPluginListLoader.h"
#include "state/PluginCache.h"
#include "state/SameIdPlugins.h"
#include "state/SameText.h"

#include <algorithm>
#include <set>

namespace
{
    /** The paths of the records that pass the test. The updates that follow change the
        records, so they cannot walk the map itself; a copy of every record would cost a scan's
        start a copy of the whole library.
    */
    template <typename Test>
    juce::StringArray pathsOfRecords (const ScanRecords& records, Test&& test)
    {
        juce::StringArray paths;

        for (const auto& [path, record] : records.getRecords())
            if (test (path, record))
                paths.add (path);

        return paths;
    }
}

ScanLedger::ScanLedger (juce::KnownPluginList& cache, LogFunction log)
    : saves (cache, cacheWriter, fileTracker, log), knownPlugins (cache), logFunction (std::move (log))
{
}

void ScanLedger::begin()
{
    saves.begin();
    damagedFiles.clear();
    failedFiles.clear();
    earlierAttempts.clear();
}

juce::StringArray ScanLedger::load()
{
    loadPluginCache();
    loadRecords();
    loadLastScanSummary();
    reopenChangedExclusions();
    forgetOutcomesOfMissingFiles();

    excludeList.load (getDataFile (DataFileNames::excludeList), logFunction);
    auto filesToScanAlone = handleCrashMarker();
    removeExcludedPluginsFromCache();

    changes.begin (knownPlugins);

    loadFileTracker();
    collectKnownPaths();
    return filesToScanAlone;
}

void ScanLedger::addStateFacts (AttemptFacts& facts) const
{
    facts.record = records.get (facts.path);

    if (const auto earlier = earlierAttempts.find (facts.path); earlier != earlierAttempts.end())
        facts.earlierAttempts = earlier->second;

    // Only a failed attempt asks what the cache held, and the answer walks the whole cache:
    // a good one, nearly every file of a scan, is spared that.
    if (! facts.scannedToTheEnd || facts.found.isEmpty())
        readKnownTypes (knownPlugins, [&] (const juce::Array<juce::PluginDescription>& types)
        {
            facts.cached = std::any_of (types.begin(), types.end(), [&] (const juce::PluginDescription& d)
                                        { return isSameText (fileOf (d), facts.path); });
        });

    const auto& stamps = fileTracker.getEntries();

    if (const auto recorded = stamps.find (facts.path); recorded != stamps.end())
        facts.recordedStamp = recorded->second;
}

void ScanLedger::finish (const juce::StringArray& givenFiles)
{
    // Only the files this scan loaded were stamped, as it loaded them: a file in a folder it
    // did not walk keeps the stamp it had, so a change there is still seen later. The last
    // files' results are usually still unsaved here.
    saves.saveAll();
    records.compact();

    // The summary tells a window what hosts now see: with the cache not written, they see
    // what the last summary described.
    if (! saves.hasCacheSaveFailed())
        saveLastScanSummary (givenFiles);
}

void ScanLedger::removeExcludedPluginsFromCache()
{
    int removed = 0;
    juce::StringArray files;

    for (auto& type : knownPlugins.getTypes())
    {
        if (const auto file = fileOf (type); isExcluded (file))
        {
            knownPlugins.removeType (type);
            cacheWriter.forgetFile (type.fileOrIdentifier);
            files.addIfNotAlreadyThere (file);
            ++removed;
        }
    }

    if (removed > 0)
    {
        saves.saveCache();
        log ("Removed " + juce::String (removed) + " excluded plugins from cache");
    }

    // After the cache: a scanner killed in between leaves a record that names plug-ins the
    // cache no longer holds, which names nothing.
    forgetPluginIdentifiers (files);
}

void ScanLedger::forgetPluginIdentifiers (const juce::StringArray& paths)
{
    juce::StringArray withIdentifiers;

    for (auto& path : paths)
        if (! records.get (path).pluginIdentifiers.isEmpty())
            withIdentifiers.add (path);

    updateRecords (withIdentifiers, [] (ScanRecord& r) { r.pluginIdentifiers.clear(); });
}

void ScanLedger::collectKnownPaths()
{
    sameFiles.clear();

    readKnownTypes (knownPlugins, [this] (const juce::Array<juce::PluginDescription>& types)
    {
        for (auto& type : types)
            if (const auto file = fileOf (type); juce::File::isAbsolutePath (file))
                sameFiles.addKnownPath (file);
    });

    for (auto& [path, stamp] : fileTracker.getEntries())
        sameFiles.addKnownPath (path);

    for (auto& [path, record] : records.getRecords())
        sameFiles.addKnownPath (path);

    for (auto& entry : excludeList.getEntries())
        sameFiles.addKnownPath (entry);
}

void ScanLedger::takeOverOtherSpellings (const juce::StringArray& found)
{
    // A file reached through a linked folder is the file that the state files know under
    // another spelling: it keeps one set of entries, stamp, record and exclusion, under the
    // path this scan found it by, and the move is no removal and no new plug-in.
    for (auto& [path, knownPath] : sameFiles.findOtherSpellings (found))
        moveFileState (knownPath, path);
}

void ScanLedger::moveFileState (const juce::String& from, const juce::String& to)
{
    // Two spellings side by side (recorded so by earlier versions): what the found one has
    // already stays, and the other's goes.
    if (const auto moved = takeKnownTypesOfFile (knownPlugins, from, pluginFileOf()); ! moved.isEmpty())
    {
        bool hasOwn = false;

        readKnownTypes (knownPlugins, [&] (const juce::Array<juce::PluginDescription>& types)
        {
            hasOwn = std::any_of (types.begin(), types.end(),
                                  [&] (const juce::PluginDescription& d) { return fileOf (d) == to; });
        });

        for (auto& description : moved)
        {
            // An entry named by an identifier stays so named: its file's record moves below.
            auto there = description;

            if (juce::File::isAbsolutePath (description.fileOrIdentifier))
                there.fileOrIdentifier = to;

            // The identifier holds the path: the plug-in that was there is still there.
            changes.noteMoved (description, there);

            if (! hasOwn)
                addKnownType (knownPlugins, there);
        }

        for (auto& description : moved)
            cacheWriter.forgetFile (description.fileOrIdentifier);

        cacheWriter.forgetFile (from);
        cacheWriter.forgetFile (to);
        saves.noteCacheChanged();
    }

    const auto& stamps = fileTracker.getEntries();

    if (const auto stamp = stamps.find (from); stamp != stamps.end())
    {
        if (stamps.count (to) == 0)
            fileTracker.setStamp (to, stamp->second);

        fileTracker.removeFile (from);
        saves.noteTrackerChanged();
    }

    // The record before the line, as everywhere: a line without its record would pass for
    // the user's own.
    if (const auto record = records.get (from); ! record.isEmpty())
    {
        if (records.get (to).isEmpty())
            records.update (to, record);

        records.update (from, {});
    }

    if (excludeList.getEntries().contains (from))
    {
        const auto listFile = getDataFile (DataFileNames::excludeList);

        if (! isExcluded (to))
            excludeList.add (to, listFile, {});

        if (isExcluded (to))
            ExcludeList::removeFromFile (listFile, from);
    }
}

bool ScanLedger::keepsCachedPlugins (const juce::String& path, FileStamp stamp) const
{
    bool cached = false;

    readKnownTypes (knownPlugins, [&] (const juce::Array<juce::PluginDescription>& types)
    {
        cached = std::any_of (types.begin(), types.end(),
                              [&] (const juce::PluginDescription& d) { return isSameText (fileOf (d), path); });
    });

    if (! cached)
        return false;

    // A file whose descriptions were recorded without a stamp counts as unchanged.
    const auto& stamps = fileTracker.getEntries();
    const auto recorded = stamps.find (path);
    return recorded == stamps.end() || recorded->second == stamp;
}

void ScanLedger::keepEarlierAttempt (const juce::String& path, const ScanAttempt& attempt)
{
    earlierAttempts[path].push_back (attempt);
}

void ScanLedger::applyVerdict (const FileInFlight& file, const FileVerdict& verdict)
{
    const auto& name = file.path;
    earlierAttempts.erase (name);

    for (auto& line : verdict.logLines)
        log (line);

    auto descriptions = verdict.descriptions;
    auto record = verdict.record;

    if (verdict.action == FileVerdict::Action::replaceCached)
    {
        record.sameUriAs = {};
        record.sameUriPlugins.clear();
        settleSameIdentifiers (name, descriptions, record);

        const auto previousDescriptions = takeKnownTypesOfFile (knownPlugins, name, pluginFileOf());

        for (auto& description : descriptions)
            addKnownType (knownPlugins, description);

        noteChangedPlugins (name, previousDescriptions, descriptions, file.stamp);

        // A rescan may have replaced a description where it stood with other details.
        cacheWriter.forgetFile (name);

        for (auto& description : previousDescriptions)
            cacheWriter.forgetFile (description.fileOrIdentifier);

        for (auto& description : descriptions)
            cacheWriter.forgetFile (description.fileOrIdentifier);

        // A file that holds what it held before leaves the cache as it was (details that
        // changed in place reach the disk with the next save).
        bool changedCache = descriptions.size() != previousDescriptions.size();

        for (auto& description : descriptions)
            changedCache = changedCache || ! std::any_of (previousDescriptions.begin(), previousDescriptions.end(),
                                                          [&] (const juce::PluginDescription& d) { return d.isDuplicateOf (description); });

        if (changedCache)
            saves.noteCacheChanged();
    }

    if (verdict.stamp == FileVerdict::Stamp::set)
    {
        fileTracker.setStamp (name, file.stamp);
        saves.noteTrackerChanged();
    }
    else if (verdict.stamp == FileVerdict::Stamp::forget)
    {
        forgetStamp (name);
    }

    // A record that cannot be written only costs a later scan a decision it could have
    // softened; the scan goes on. It is written before the cache that it explains.
    if (verdict.action == FileVerdict::Action::replaceCached)
    {
        record.pluginIdentifiers.clear();

        for (auto& description : descriptions)
            if (! juce::File::isAbsolutePath (description.fileOrIdentifier))
                record.pluginIdentifiers.addIfNotAlreadyThere (description.fileOrIdentifier);
    }

    records.update (name, record);

    if (verdict.exclusionReason.isNotEmpty())
        addToExcludeList (name, verdict.exclusionReason, file.stamp);

    if (verdict.failure != FileVerdict::Failure::none)
    {
        // "no plug-in found", or what kept the file's data from being read.
        const auto& attempt = record.lastAttempt;
        const auto reason = attempt.outcome == "broken data" ? attempt.outcome + ": " + attempt.detail
                                                             : juce::String ("no plug-in found");
        failedFiles.add ({ name, file.scanOrder, verdict.failure == FileVerdict::Failure::ranWithoutPlugins, file.stamp,
                           reason });
    }
}

void ScanLedger::settleSameIdentifiers (const juce::String& path, juce::Array<juce::PluginDescription>& found,
                                        ScanRecord& record)
{
    // Two bundles that declare one LV2 URI are two copies of one plug-in to a host, which
    // creates it by that URI: the cache holds the one a host's own search finds first, and
    // the other's record keeps what it declared, for the table. Each pair of bundles is told
    // once, however many plug-ins they share.
    std::set<juce::String> toldOf;

    for (int i = found.size(); --i >= 0;)
    {
        const auto uri = found.getReference (i).fileOrIdentifier;
        const auto owner = records.getPluginFile (uri);

        if (juce::File::isAbsolutePath (uri) || owner == uri || owner == path)
            continue;

        const RecordedPlugin plugin { found.getReference (i).name, found.getReference (i).pluginFormatName,
                                      found.getReference (i).manufacturerName, found.getReference (i).category,
                                      found.getReference (i).createIdentifierString() };

        // An owner that is gone or excluded lets go of it without a word.
        const bool ownerStands = ! isMissing (juce::File (owner)) && ! isExcluded (owner);

        // In a scan of named files neither comes first: the one the cache holds keeps it.
        if (ownerStands && ! comesFirstInSearchOrder (path, owner, searchOrder))
        {
            if (toldOf.insert (owner).second)
                log ("Same plug-in URI as " + owner + ": " + path);

            record.sameUriAs = owner;
            record.sameUriPlugins.push_back (plugin);
            found.remove (i);
            continue;
        }

        if (ownerStands && toldOf.insert (owner).second)
            log ("Same plug-in URI as " + path + ": " + owner);

        // The record before the cache's entry changes hands, as everywhere.
        updateRecord (owner, [&] (ScanRecord& r)
        {
            r.pluginIdentifiers.removeString (uri);

            if (ownerStands)
            {
                r.sameUriAs = path;
                r.sameUriPlugins.push_back (plugin);
            }
        });
    }
}

bool ScanLedger::isUnchangedIncompatibleFile (const juce::String& path) const
{
    const auto record = records.get (path);
    return record.isIncompatible() && record.incompatibleStamp != FileStamp()
           && record.incompatibleStamp == ScanFileTracker::getCurrentStamp (path);
}

void ScanLedger::forgetOutcomesOfMissingFiles()
{
    const auto missing = pathsOfRecords (records, [] (const juce::String& path, const ScanRecord& record)
    {
        return (record.failed || record.isIncompatible()) && isMissing (juce::File (path));
    });

    updateRecords (missing, [] (ScanRecord& r)
    {
        r.failed = false;
        r.incompatibleReason = {};
        r.incompatibleStamp = {};
        r.lastAttempt = {};
        r.earlierAttempts.clear();
    });
}

int ScanLedger::reportFailedFiles()
{
    int count = 0;

    // In the order the files were started, whatever order they ended in.
    std::sort (failedFiles.begin(), failedFiles.end(),
               [] (const FailedFile& a, const FailedFile& b) { return a.scanOrder < b.scanOrder; });

    // Only a file that ran to a normal end without a plug-in is excluded: a crash or a hang
    // may be the machine's passing trouble, or a build that the next update mends. Even that
    // exclusion lapses once the file changes.
    for (const auto& failed : failedFiles)
    {
        log ("FAILED: " + failed.path);
        changes.noteFailedFile (failed.path);

        if (failed.ranWithoutPlugins)
            addToExcludeList (failed.path, failed.exclusionReason, failed.stamp);

        ++count;
    }

    failedFiles.clear();
    return count;
}

void ScanLedger::forgetStamp (const juce::String& path)
{
    // Without a stamp the next scan tries the file again.
    if (fileTracker.getEntries().count (path) == 0)
        return;

    fileTracker.removeFile (path);
    saves.noteTrackerChanged();
}

juce::StringArray ScanLedger::handleCrashMarker()
{
    const auto marker = getDataFile (DataFileNames::loadingMarker);
    const auto listFile = getDataFile (DataFileNames::excludeList);
    const auto named = marker.existsAsFile() ? readLoadingMarkerLines (marker) : juce::StringArray();
    const auto namedAlone = named.size() == 1 ? named[0] : juce::String();
    const bool listedBefore = namedAlone.isNotEmpty() && isExcluded (namedAlone);

    // Files named beside others, or one loaded in a child, are scanned first and alone, never
    // blamed: only a file loaded in this process can have ended the scanner.
    const auto strike = namedAlone.isEmpty() ? CrashMarkerStrike::notBlamed
                                             : decideCrashMarkerStrike (records.get (namedAlone),
                                                                        OutOfProcessScanner::isScannedInProcess (namedAlone));

    // A run that died naming anything but a suspect alone (other files, or none between two
    // files) ends that suspect's row: the death it was suspected of is no longer the last.
    if (marker.existsAsFile())
    {
        const auto suspects = pathsOfRecords (records, [&] (const juce::String& path, const ScanRecord& record)
        {
            return record.crashSuspect && ! (path == namedAlone && strike != CrashMarkerStrike::notBlamed);
        });

        updateRecords (suspects, [] (ScanRecord& r) { r.crashSuspect = false; });
    }

    const auto filesToScanAlone = checkForCrashedPlugin (marker, excludeList, listFile, logFunction, [&] (const juce::String& path)
    {
        if (strike != CrashMarkerStrike::secondStrike)
            return false;

        // The record before the line, as in addToExcludeList(). It still says suspect until
        // the line is in place, so a scanner killed in between excludes the file next time.
        if (! isExcluded (path) && isValidExcludePath (path))
            updateRecord (path, [&] (ScanRecord& r)
            {
                r.exclusionReason = "crashed a scan";
                r.excludedStamp = ScanFileTracker::getCurrentStamp (path);
            });

        return true;
    });

    if (listedBefore || strike == CrashMarkerStrike::notBlamed)
        return filesToScanAlone;

    if (isExcluded (namedAlone))
    {
        updateRecord (namedAlone, [&] (ScanRecord& r)
        {
            r.crashSuspect = false;
            r.exclusionReason = "crashed a scan";
            r.excludedStamp = ScanFileTracker::getCurrentStamp (namedAlone);
        });
    }
    else
    {
        updateRecord (namedAlone, [] (ScanRecord& r) { r.crashSuspect = true; });
    }

    return filesToScanAlone;
}

void ScanLedger::reopenChangedExclusions()
{
    const auto listFile = getDataFile (DataFileNames::excludeList);
    ExcludeList listed;
    listed.load (listFile, {});

    const auto exclusions = pathsOfRecords (records, [] (const juce::String&, const ScanRecord& record)
    {
        return record.isExcludedByScanner();
    });

    // The records change after every line is off the list, as each did after its own: a
    // scanner killed in between leaves records that no line backs, which the next scan drops.
    juce::StringArray reopened;

    for (auto& path : exclusions)
    {
        // A file whose line is gone needs no look at the disk.
        const bool stillListed = listed.isExcluded (path);
        const auto now = stillListed ? ScanFileTracker::getCurrentStamp (path) : FileStamp();
        const auto decision = decideScannerExclusion (records.get (path), stillListed, now);

        if (decision == ScannerExclusion::lineGone)
        {
            reopened.add (path);
            continue;
        }

        if (decision == ScannerExclusion::stands
            || ExcludeList::removeFromFile (listFile, path) == ExcludeList::Removal::failed)
            continue;

        log ("Changed since it was excluded, scanning again: " + path);
        reopened.add (path);
    }

    updateRecords (reopened, [] (ScanRecord& r) { r.exclusionReason = {}; r.excludedStamp = {}; });
}

void ScanLedger::removeUnfoundPluginsFromCache (const juce::FileSearchPath& walkedPaths,
                                                 const std::vector<SearchFolderWalk>& folderWalks,
                                                 const std::unordered_set<juce::String>& candidateFiles,
                                                 const juce::StringArray& walkedFormats)
{
    const auto unfound = findUnfoundPlugins (knownPlugins.getTypes(), pluginFileOf(), walkedPaths, folderWalks,
                                             candidateFiles, walkedFormats);

    for (auto& [type, path] : unfound.ofFilesGone)
    {
        noteChangedPlugins (path, { type }, {}, {});
        knownPlugins.removeType (type);
        cacheWriter.forgetFile (type.fileOrIdentifier);
    }

    for (auto& type : unfound.unclaimed)
    {
        noteChangedPlugins (type.fileOrIdentifier, { type }, {}, {});
        knownPlugins.removeType (type);
        cacheWriter.forgetFile (type.fileOrIdentifier);
    }

    for (size_t i = 0; i < unfound.keptOfEmptyFolder.size(); ++i)
        if (unfound.keptOfEmptyFolder[i] > 0)
            log ("Kept " + juce::String (unfound.keptOfEmptyFolder[i]) + " cached plugins of an empty folder: "
                 + walkedPaths[(int) i].getFullPathName());

    for (auto& path : unfound.filesGone)
    {
        cacheWriter.forgetFile (path);
        fileTracker.removeFile (path);

        if (isMissing (juce::File (path)))
            log ("Removed from cache (file no longer exists): " + path);
        else
            log ("Removed from cache (not found under its search folder): " + path);
    }

    for (auto& type : unfound.unclaimed)
        log ("Removed from cache (no file found holds it): " + type.fileOrIdentifier);

    // The files are out of the library; how they last loaded no longer tells anything. Their
    // records are written before the cache is, with the scan's end: one killed in between
    // leaves cached entries of no file's, which the next complete scan removes.
    updateRecords (unfound.filesGone, [] (ScanRecord& r)
    {
        r.lastAttempt = {};
        r.earlierAttempts.clear();
        r.pluginIdentifiers.clear();
    });
}

void ScanLedger::reportPluginsWithSameId (const std::unordered_set<juce::String>& candidateFiles) const
{
    // Both stay cached: which one is the plug-in a host means is the user's call, and a host
    // that creates plug-ins by identifier gets either. The scan names each pair it found or
    // kept a file of, once per pair; a file that shares its ID with more files than a reader
    // takes in gets one line that counts the rest, so that copies of one plug-in by the hundred
    // cost lines by the hundred, not their square.
    constexpr int maxFilesNamed = 8;
    std::set<std::pair<juce::String, juce::String>> named;
    std::set<juce::String> namedWithOthers;

    readKnownTypes (knownPlugins, [&] (const juce::Array<juce::PluginDescription>& types)
    {
        for (auto& twin : findPluginsWithSameId (types, pluginFileOf()))
        {
            const auto path = fileOf (types.getReference (twin.index));

            if (candidateFiles.count (path) == 0)
                continue;

            if (twin.otherFiles.size() > maxFilesNamed)
            {
                if (namedWithOthers.insert (path).second)
                {
                    juce::StringArray firstFiles;

                    for (int i = 0; i < maxFilesNamed; ++i)
                        firstFiles.add (twin.otherFiles[i]);

                    log ("Same plug-in ID as " + firstFiles.joinIntoString (", ") + " and "
                         + juce::String (twin.otherFiles.size() - maxFilesNamed) + " other files: " + path);
                }

                continue;
            }

            for (auto& other : twin.otherFiles)
                if (named.insert ({ path, other }).second)
                    log ("Same plug-in ID as " + other + ": " + path);
        }
    });
}

void ScanLedger::noteChangedPlugins (const juce::String& path, const juce::Array<juce::PluginDescription>& previous,
                                        const juce::Array<juce::PluginDescription>& found, FileStamp stamp)
{
    // Updated: the same plug-in, from a file that changed since it was recorded.
    const auto& stamps = fileTracker.getEntries();
    const auto recorded = stamps.find (path);
    const bool fileChanged = recorded != stamps.end() && stamp != FileStamp() && recorded->second != stamp;
    changes.noteReplaced (path, previous, found, fileChanged);
}

void ScanLedger::saveLastScanSummary (const juce::StringArray& givenFiles)
{
    auto summary = changes.createSummary (knownPlugins, pluginFileOf());
    const auto file = getDataFile (DataFileNames::lastScan);

    // A scan of given files leaves the rest of the library's last scan as it was.
    if (! givenFiles.isEmpty())
        summary = LastScanSummary::afterScanOfFiles (LastScanSummary::load (file), givenFiles, summary);

    // It only colours a view; the cache and the records hold what matters.
    summary.save (file);
}

int ScanLedger::getNumNewPlugins() const
{
    return changes.countNewPlugins (knownPlugins);
}

void ScanLedger::loadPluginCache()
{
    cacheWriter.forgetAll();
    const auto file = getDataFile (DataFileNames::pluginCache);

    // The scan goes on from an empty cache, which it will save: what the damaged one held
    // is kept aside for its owner instead of being written over.
    if (::loadPluginCache (knownPlugins, file, logFunction) == StateFileRead::damaged)
        damagedFiles.push_back (moveDamagedFileAside (file, "plugin cache", logFunction));
}

void ScanLedger::loadRecords()
{
    const auto file = getDataFile (DataFileNames::scanRecords);

    // Appending to a damaged file would bury the new records behind a line no load gets past.
    if (records.load (file) == ScanRecords::LoadResult::damaged)
        damagedFiles.push_back (moveDamagedFileAside (file, "scan records", logFunction));
    else if (const auto dropped = records.getNumDamagedLines(); dropped > 0)
        log ("Dropped " + juce::String (dropped) + " damaged lines of the scan records");
}

void ScanLedger::loadLastScanSummary()
{
    const auto file = getDataFile (DataFileNames::lastScan);
    LastScanSummary summary;

    // A scan of given files merges its summary into this file's: a damaged one would be read
    // as empty and written over.
    if (LastScanSummary::read (file, summary) == StateFileRead::damaged)
        damagedFiles.push_back (moveDamagedFileAside (file, "last scan summary", logFunction));
}

void ScanLedger::loadFileTracker()
{
    const auto file = getDataFile (DataFileNames::fileTracker);

    if (fileTracker.load (file) == StateFileRead::damaged)
        damagedFiles.push_back (moveDamagedFileAside (file, "scan file tracker", logFunction));
}

void ScanLedger::addToExcludeList (const juce::String& path, const juce::String& reason, FileStamp stamp)
{
    // The record goes to disk before the line it explains: a scanner killed between the two
    // leaves a record that no line backs, which the next scan drops (and loads the file
    // again), where a line without its record would pass for the user's own and never lapse.
    // The stamp lets a later scan take the file back once it changed (a fixed version).
    const auto previous = records.get (path);
    updateRecord (path, [&] (ScanRecord& r) { r.exclusionReason = reason; r.excludedStamp = stamp; });
    excludeList.add (path, getDataFile (DataFileNames::excludeList), logFunction);

    if (! excludeList.isExcluded (path))
        records.update (path, previous);
}

void ScanLedger::updateRecord (const juce::String& path, const std::function<void (ScanRecord&)>& change)
{
    auto record = records.get (path);
    change (record);

    // A record that cannot be written only costs a later scan a decision it could have
    // softened; the scan goes on.
    records.update (path, record);
}

void ScanLedger::updateRecords (const juce::StringArray& paths, const std::function<void (ScanRecord&)>& change)
{
    std::vector<std::pair<juce::String, ScanRecord>> changed;
    changed.reserve ((size_t) paths.size());

    for (auto& path : paths)
    {
        auto record = records.get (path);
        change (record);
        changed.emplace_back (path, std::move (record));
    }

    // A sync per record would make a start with a million records of vanished files take
    // minutes; the batch waits for the disk once.
    records.updateAll (changed);
}
