#pragma once

#include "state/ExcludeList.h"
#include "state/LogFunction.h"
#include "state/ScanRecords.h"

#include <juce_core/juce_core.h>

/** The paths whose records still say that the scanner excluded them (see
    ScanRecord::isExcludedByScanner) where that no longer speaks for the exclude list: each of
    the files the user has just put on the list or taken off it, whose line is then the user's
    or gone, and each file the list holds no line of. A scanner's claim on a line the user wrote
    would let a later scan take that line off once the file changes.

    `listed` is the exclude list as it is now, or nullptr when its file cannot be read: its
    lines are then unknown, and only the chosen files' claims lapse. Paths are compared as
    isSamePluginPath does. In the records' order.
*/
juce::StringArray findLapsedExclusionClaims (const ScanRecords::Records& records, const ExcludeList* listed,
                                             const juce::StringArray& chosenByUser);

/** Clears the exclusion of the records findLapsedExclusionClaims() names, in the records file
    of the data folder, with one write. For a command that holds the data folder's lock and has
    just taken the user's files off the exclude list, or is about to put them on it (clear
    first: a process killed in between then leaves no claim on a line of the user's).

    A records file that cannot be read at all is left for the next scan, which moves it aside.
    Returns false, having logged "ERROR: Failed to save scan records: <file>", when the records
    could not be written.
*/
bool releaseLapsedExclusionClaims (const juce::File& dataFolder, const juce::StringArray& chosenByUser,
                                   const LogFunction& log);
