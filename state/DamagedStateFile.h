#pragma once

#include "state/LogFunction.h"

#include <juce_core/juce_core.h>

/** What a state file held when it was read. */
enum class StateFileRead
{
    read,    ///< its content was taken
    missing, ///< there is nothing to take: no file, a folder of that name, or an empty file
    damaged  ///< a file is there that cannot be read as what it should be; nothing was taken
};

/** Reads a state file's whole text, for a loader that goes on to parse it: missing when there
    is no file or only blanks (a file cut to nothing holds nothing to lose), damaged when it
    cannot be read as a file of ours (see readStateFileBytes in state/StateFileBytes.h: no
    regular file, too large, unreadable), otherwise read with the text in `text`.
*/
StateFileRead readStateFileText (const juce::File& file, juce::String& text);

/** The same for the file's bytes as they are. */
StateFileRead readStateFileContent (const juce::File& file, juce::MemoryBlock& bytes);

/** What moveDamagedFileAside() did. */
struct DamagedFileReport
{
    juce::String what;  ///< what the file is, as the log line names it ("plugin cache")
    juce::File file;    ///< the damaged file, where it was
    juce::File movedTo; ///< where it is now; the file itself when it could not be moved
    bool movedAside = false;
    juce::String message; ///< the line that was logged
};

/** Takes a state file that cannot be read out of the way, so that a process can go on from
    an empty state without writing over what the file held: renames it to
    "<name>.damaged-<yyyymmdd-hhmmss>" beside it (local time; "-2", "-3"... added when that
    name is taken) and logs "Damaged <what> moved aside: <file> -> <new file>". When it cannot
    be moved it stays where it is and "ERROR: Damaged <what> could not be moved aside: <file>"
    is logged.

    Only for a process that holds the data folder's lock; any other leaves the file as it is
    and says so (see describeDamagedFileLeftInPlace).
*/
DamagedFileReport moveDamagedFileAside (const juce::File& file, const juce::String& what, const LogFunction& log,
                                        juce::Time now = juce::Time::getCurrentTime());

/** "Damaged <what> not read: <file>", for a process that only reports a damaged file. */
juce::String describeDamagedFileLeftInPlace (const juce::File& file, const juce::String& what);
