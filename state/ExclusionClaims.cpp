/*
 * Finds scanner exclusions in the scan records that the exclude list or the user's choice has
 * overtaken, then clears them in a single update of the records file.
 */
#include "state/ExclusionClaims.h"

#include "state/DataFolder.h"
#include "state/PluginPath.h"

#include <unordered_set>
#include <utility>
#include <vector>

juce::StringArray findLapsedExclusionClaims (const ScanRecords::Records& records, const ExcludeList* listed,
                                             const juce::StringArray& chosenByUser)
{
    std::unordered_set<juce::String> chosen;

    for (auto& path : chosenByUser)
        chosen.insert (getPluginPathKey (path));

    juce::StringArray lapsed;

    for (const auto& [path, record] : records)
    {
        if (! record.isExcludedByScanner())
            continue;

        // With no list to ask, only the user's choice counts. isExcluded() is also true for
        // protected plug-ins, so their claims stay even without a line in the file.
        if (chosen.count (getPluginPathKey (path)) > 0 || (listed != nullptr && ! listed->isExcluded (path)))
            lapsed.add (path);
    }

    return lapsed;
}

bool releaseLapsedExclusionClaims (const juce::File& dataFolder, const juce::StringArray& chosenByUser,
                                   const LogFunction& log)
{
    const auto recordsFile = dataFolder.getChildFile (DataFileNames::scanRecords);
    ScanRecords records;

    if (records.load (recordsFile) == ScanRecords::LoadResult::damaged)
        return true;

    ExcludeList listed;
    const auto listRead = listed.load (dataFolder.getChildFile (DataFileNames::excludeList), {});
    // A missing file counts as a known, empty list, so claims on unprotected paths lapse; an
    // unreadable one proves nothing about its lines.
    const bool listKnown = listRead == StateFileBytesRead::read || listRead == StateFileBytesRead::missing;

    std::vector<std::pair<juce::String, ScanRecord>> changes;

    for (auto& path : findLapsedExclusionClaims (records.getRecords(), listKnown ? &listed : nullptr, chosenByUser))
    {
        // Changes a copy of the whole record, so its other fields are written back as they were.
        auto record = records.get (path);
        record.exclusionReason = {};
        record.excludedStamp = {};
        changes.emplace_back (path, record);
    }

    // With nothing lapsed, the records file is not written at all.
    if (changes.empty() || records.updateAll (changes))
        return true;

    logTo (log, "ERROR: Failed to save scan records: " + recordsFile.getFullPathName());
    return false;
}
