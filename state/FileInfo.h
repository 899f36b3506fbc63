#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** What the file system keeps about one file or folder. */
struct FileInfo
{
    bool isDirectory = false;
    juce::int64 modTimeNs = 0; ///< last modification, in nanoseconds since 1970 UTC, as fine as the system keeps it
    juce::int64 size = 0;      ///< size in bytes; 0 for a folder
};

/** What is at the path, links followed; nothing when nothing can be reached there. */
std::optional<FileInfo> getFileInfo (const juce::File& file);

/** True only when the system says that nothing is at the path (links followed): not when it
    cannot tell, for instance for lack of permission to look.
*/
bool isMissing (const juce::File& file);

/** Gives the destination the access permissions of the source (and its owner, where this
    process may change owners). Returns false when the permissions could not be set.
*/
bool copyFilePermissions (const juce::File& source, const juce::File& destination);
