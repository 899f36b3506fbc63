#pragma once

// What a data folder holds after the scanner was killed or completed, read as the scanner
// reads it, and how it compares with what an uninterrupted scan left. Free of GoogleTest, so
// the benchmarks can use it too.

#include "state/ScanFileTracker.h"
#include "state/ScanRecords.h"

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace qvtest
{
    /** Every plug-in file the scanner's VST and VST3 walks find in the folders. */
    juce::StringArray findCandidateFiles (const juce::StringArray& folders);

    /** The state files of one data folder. */
    struct DataFolderContents
    {
        /** Each file's cached descriptions, each as its XML text without the time it was made
            (which differs between two scans of the same file), sorted.
        */
        std::map<juce::String, juce::StringArray> cache;

        ScanFileTracker::Entries tracker;

        /** The exclude list's entries (blank lines and comments left out), sorted. */
        juce::StringArray excluded;

        ScanRecords::Records records;

        /** The files the crash marker names; empty when there is none. */
        juce::StringArray marker;

        /** Files in the folder that are none of the scanner's state files (the temporary file
            of a save that never finished), by name.
        */
        juce::StringArray leftovers;

        /** Each way in which a state file is not what the scanner reads: damaged, holding an
            entry that names no candidate file, a line cut short where none may be.
        */
        juce::StringArray problems;
    };

    /** Reads the data folder's state files; a missing file reads as empty. */
    DataFolderContents readDataFolder (const juce::File& dataFolder, const juce::StringArray& candidateFiles);

    /** How the final state differs from what an uninterrupted scan left: the cached
        descriptions file by file, the exclude list and the records (a record as its line).
        Empty when they are equal.
    */
    juce::StringArray describeDifferences (const DataFolderContents& actual, const DataFolderContents& uninterrupted);

    /** What a killed scan left that the next scan would take for the truth although it is not:
        a file whose cached descriptions are not those that one of the given complete scans
        found in it (a result attributed to the wrong file, or part of one), and a file whose
        stamp on disk is its current one while its cached descriptions are not those of its
        current content (the next scan would pass it by and keep them). `current` is an
        uninterrupted scan of the files as they are now; `earlier` those of earlier contents.
    */
    juce::StringArray findFalseRecords (const DataFolderContents& killed, const DataFolderContents& current,
                                        const std::vector<const DataFolderContents*>& earlier = {});

    /** One line per file, for a failure message. */
    juce::String describe (const DataFolderContents& contents);
} // namespace qvtest
