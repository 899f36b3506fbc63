#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** The most a state file may hold. The largest real library seen (150,000 plug-ins) makes a
    cache of about 100 MB; a file past this bound is no file the scanner wrote, and reading it
    whole would only take the memory the scan needs.
*/
constexpr size_t maxStateFileBytes = size_t { 256 } << 20;

/** What readStateFileBytes() found. */
enum class StateFileBytesRead
{
    read,             ///< the bytes are in the block
    missing,          ///< nothing is there, or a folder of that name
    notARegularFile,  ///< a FIFO, a device, a socket: nothing a scanner writes (links are followed)
    tooLarge,         ///< more than the bound
    unreadable        ///< there, but it cannot be opened or read (permissions, an I/O error)
};

/** Reads a whole state file, which users edit and disks damage.

    Opens the path only as a regular file (after links) and without waiting: a FIFO left in
    its place would otherwise block the open for ever, and a link to a device that never ends
    would grow the block until the process dies. At most `limit` bytes are read; a file that
    holds more, or grows past it while being read, is tooLarge. On anything but `read` the
    block is empty.
*/
StateFileBytesRead readStateFileBytes (const juce::File& file, juce::MemoryBlock& bytes,
                                       size_t limit = maxStateFileBytes);

/** What readStateFileBytes() would find at the path, without reading the bytes: for a file
    that only has to be known readable before others are read.
*/
StateFileBytesRead checkStateFile (const juce::File& file, size_t limit = maxStateFileBytes);

/** Why a file could not be read, for a log line that goes on after the path
    ("is not a regular file", "is larger than 256 MB", "cannot be read"); empty for read and
    missing.
*/
juce::String describeStateFileProblem (StateFileBytesRead result);

/** "ERROR: The <what> <file> is not a regular file" (or another problem), for a file that is
    there but cannot be read; empty when it was read or is not there.
*/
juce::String describeUnreadableStateFile (const juce::String& what, const juce::File& file, StateFileBytesRead result);
