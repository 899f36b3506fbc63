#include "scanning/ScanPlan.h"

#include "scanning/OutOfProcessScanner.h"
#include "state/ControlCharacters.h"
#include "state/LineBreaks.h"
#include "state/WithoutDuplicates.h"
#include "state/XmlCharacters.h"

ScanPlan::ScanPlan (const ScanLedger& ledgerToRead, LogFunction log)
    : ledger (ledgerToRead), logFunction (std::move (log))
{
}

void ScanPlan::begin (const juce::StringArray& searchPaths, const juce::StringArray& files)
{
    givenFiles = files;
    walkedPaths = juce::FileSearchPath();

    for (auto& path : searchPaths)
        if (juce::File::isAbsolutePath (path))
            walkedPaths.add (juce::File (path));

    // A folder inside another given one would only bring its files twice.
    walkedPaths.removeRedundantPaths();
    folderWalks.assign ((size_t) walkedPaths.getNumPaths(), {});
    candidateFiles.clear();
    filesToScanAlone.clear();
    filesToScanAloneSet.clear();
}

void ScanPlan::setFilesToScanAlone (const juce::StringArray& files)
{
    filesToScanAlone = files;
    filesToScanAloneSet = { files.begin(), files.end() };
}

bool ScanPlan::mustScanAlone (const juce::String& file) const
{
    return filesToScanAloneSet.count (file) > 0 || OutOfProcessScanner::isScannedInProcess (file);
}

juce::StringArray ScanPlan::findCandidates (const ScannerFormat& format)
{
    juce::StringArray found;

    if (! givenFiles.isEmpty())
    {
        // Given files are taken as they are, each by the format it belongs to; no folder is
        // walked, so no cached plug-in counts as gone.
        for (auto& file : givenFiles)
            if (format.fileMightContainThisPluginType (file) && ! found.contains (file))
                found.add (file);

        for (auto& file : found)
            candidateFiles.insert (file);

        return found;
    }

    std::vector<SearchFolderWalk> walks;
    found = withoutDuplicates (format.findPluginFiles (walkedPaths, true, &walks));

    for (size_t i = 0; i < walks.size() && i < folderWalks.size(); ++i)
    {
        folderWalks[i].numCandidates += walks[i].numCandidates;
        folderWalks[i].reachedBefore = folderWalks[i].reachedBefore || walks[i].reachedBefore;

        // The cache and the tracker are UTF-8 text that hosts read: a name that is not cannot
        // be recorded, and loading it would only fail under a name that does not exist. Each
        // format's walk finds it again; it is said once per scan.
        for (auto& name : walks[i].namesNotUtf8)
        {
            if (! folderWalks[i].namesNotUtf8.contains (name))
            {
                folderWalks[i].namesNotUtf8.add (name);
                log ("Left out of the scan (name is not UTF-8): " + name);
            }
        }
    }

    for (auto& file : found)
        candidateFiles.insert (file);

    return found;
}

bool ScanPlan::isUnchangedAndKnown (const juce::String& file, const std::unordered_set<juce::String>& knownFiles) const
{
    // Known: the cache holds its plug-ins, or it held nothing to describe at its stamp.
    const auto& records = ledger.getRecords().getRecords();
    const auto record = records.find (file);
    const bool holdsNoPlugin = record != records.end() && record->second.holdsNoPlugin;

    if ((knownFiles.count (file) == 0 && ! holdsNoPlugin) || ledger.getFileTracker().hasChanged (file))
        return false;

    // A plug-in it shares with another file is cached from that one: each scan looks again,
    // so that it takes over once that file is gone.
    return record == records.end() || (! record->second.attemptDue && record->second.sameUriPlugins.empty());
}

juce::StringArray ScanPlan::chooseFilesToScan (const ScannerFormat& format, const juce::StringArray& found,
                                               const juce::KnownPluginList& cache, bool rescanUnchanged) const
{
    std::unordered_set<juce::String> knownFiles;

    for (auto& type : cache.getTypes())
        knownFiles.insert (ledger.getRecords().getPluginFile (type.fileOrIdentifier));

    juce::StringArray selected;
    int excluded = 0, unchanged = 0;

    for (const auto& file : found)
    {
        // The crash marker holds one path per line; such a path would come back as two wrong
        // ones after a crash.
        if (containsLineBreak (file))
            log ("Left out of the scan (line break in its path): " + escapeLineBreaks (file));
        // The cache and the tracker hold the path, and XML 1.0 has no way to write it.
        else if (! canXmlHold (file))
            log ("Left out of the scan (character XML cannot hold in its path): " + escapeControlCharacters (file));
        else if (ledger.isExcluded (file))
            ++excluded;
        else if (! rescanUnchanged && ledger.isUnchangedIncompatibleFile (file))
            continue;
        else if (! rescanUnchanged && isUnchangedAndKnown (file, knownFiles))
            ++unchanged;
        else
            selected.add (file);
    }

    if (excluded > 0)
        log ("Excluded " + juce::String (excluded) + " plugins from " + format.getName() + " scan");

    if (unchanged > 0)
        log ("Skipped " + juce::String (unchanged) + " unchanged " + format.getName() + " " + format.getPluginFilesNoun());

    // The last file goes first, as JUCE's directory scanner takes them; files to scan alone
    // go before all others, in the order the marker named them.
    return putFilesToScanAloneFirst (selected);
}

juce::StringArray ScanPlan::putFilesToScanAloneFirst (const juce::StringArray& files) const
{
    if (filesToScanAloneSet.empty())
        return files;

    // A marker can name a whole library: a search of the files for each of its names would
    // take the square of its length.
    juce::StringArray ordered;
    std::unordered_set<juce::String> aloneHere;

    for (auto& file : files)
    {
        if (filesToScanAloneSet.count (file) > 0)
            aloneHere.insert (file);
        else
            ordered.add (file);
    }

    for (int i = filesToScanAlone.size(); --i >= 0;)
        if (aloneHere.erase (filesToScanAlone[i]) > 0)
            ordered.add (filesToScanAlone[i]);

    return ordered;
}
