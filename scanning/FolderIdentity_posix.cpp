/*
 * Identifies a folder by the device and inode that stat() reports after following links, so
 * differently spelled paths compare equal.
 */
#include "scanning/FolderIdentity.h"

#include <sys/stat.h>

std::optional<FolderIdentity> getFolderIdentity (const juce::File& folder)
{
    struct stat info;

    if (::stat (folder.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode))
        return std::nullopt;

    return FolderIdentity { static_cast<juce::uint64> (info.st_dev), static_cast<juce::uint64> (info.st_ino) };
}
