#pragma once

#include "scanning/ScanLedger.h"
#include "scanning/ScannerFormat.h"
#include "scanning/SearchFolderWalk.h"
#include "state/LogFunction.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <unordered_set>
#include <vector>

/** Which files a scan loads, format by format, from the state as it was loaded: the walk of
    the search folders (or the given files), and the choice among what it found (left out for
    their names, excluded, unchanged, incompatible as they are), with the files a crash marker
    named first and alone. No process, no timer.
*/
class ScanPlan final
{
public:
    ScanPlan (const ScanLedger& ledger, LogFunction log);

    /** A scan of the search folders, or, when files are given, of just those. */
    void begin (const juce::StringArray& searchPaths, const juce::StringArray& givenFiles);

    /** The files the crash marker named, in its order: each is scanned alone, before the
        others of its format.
    */
    void setFilesToScanAlone (const juce::StringArray& files);

    /** The format's candidates: what the walk of the search folders finds (once per real
        folder), or the given files of the format.
    */
    juce::StringArray findCandidates (const ScannerFormat& format);

    /** The candidates to load, in the order they start (the last first), logging those left
        out. Unchanged files stay out unless rescanUnchanged is set; excluded ones always do.
    */
    juce::StringArray chooseFilesToScan (const ScannerFormat& format, const juce::StringArray& candidates,
                                         const juce::KnownPluginList& cache, bool rescanUnchanged) const;

    /** A file the crash marker named, or one loaded in the scanner's own process. */
    bool mustScanAlone (const juce::String& path) const;

    /** The search folders as walked (nested ones left out), with what each walk found, and
        every candidate of the scan so far.
    */
    const juce::FileSearchPath& getWalkedPaths() const noexcept { return walkedPaths; }
    const std::vector<SearchFolderWalk>& getFolderWalks() const noexcept { return folderWalks; }
    const std::unordered_set<juce::String>& getCandidateFiles() const noexcept { return candidateFiles; }

private:
    void log (const juce::String& message) const { logTo (logFunction, message); }

    /** The files in their order, but those to scan alone at the end, the first the marker
        named last: files start from the end.
    */
    juce::StringArray putFilesToScanAloneFirst (const juce::StringArray& files) const;

    /** The file's stamp is as tracked, and a scan found plug-ins in it (the cache holds them)
        or found that it holds none, and no attempt on it is due.
    */
    bool isUnchangedAndKnown (const juce::String& file, const std::unordered_set<juce::String>& knownFiles) const;

    const ScanLedger& ledger;
    LogFunction logFunction;

    /** The files a scan of given files scans; empty for a scan of folders. */
    juce::StringArray givenFiles;

    juce::FileSearchPath walkedPaths;
    std::vector<SearchFolderWalk> folderWalks;
    std::unordered_set<juce::String> candidateFiles;

    /** Files the previous scanner was loading when it died, in the marker's order, and the
        same files as a set, looked up for every file that starts.
    */
    juce::StringArray filesToScanAlone;
    std::unordered_set<juce::String> filesToScanAloneSet;
};
