#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** What makes two paths the same folder on disk, whatever links lead to it. */
struct FolderIdentity
{
    juce::uint64 device = 0, inode = 0;

    bool operator== (const FolderIdentity& other) const noexcept
    {
        return device == other.device && inode == other.inode;
    }
};

/** The identity of the folder a path leads to (following links), or nothing when the
    path does not lead to a readable folder.
*/
std::optional<FolderIdentity> getFolderIdentity (const juce::File& folder);
