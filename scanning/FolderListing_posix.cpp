/*
 * Walks a folder with opendir and readdir and sorts each entry by whether the raw bytes of its
 * name are valid UTF-8: valid names become files, the others escaped paths with a folder flag. A
 * folder that cannot be opened gives an empty listing.
 */
#include "scanning/FolderListing.h"

#include "state/EscapedBytes.h"
#include "state/Utf8.h"

#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

#include <memory>

namespace
{
    struct DirectoryCloser
    {
        void operator() (DIR* directory) const noexcept { ::closedir (directory); }
    };
}

FolderListing listFolder (const juce::File& folder)
{
    FolderListing listing;
    const auto folderPath = folder.getFullPathName();
    std::unique_ptr<DIR, DirectoryCloser> directory (::opendir (folderPath.toRawUTF8()));

    if (directory == nullptr)
        return listing;

    while (const auto* entry = ::readdir (directory.get()))
    {
        // Points into readdir's own storage, so whatever is kept of it is copied before the next
        // call.
        const char* name = entry->d_name;

        if (std::strcmp (name, ".") == 0 || std::strcmp (name, "..") == 0)
            continue;

        if (isValidUtf8 (name, std::strlen (name)))
        {
            listing.entries.add (folder.getChildFile (juce::String::fromUTF8 (name)));
            continue;
        }

        // Asked through the raw bytes: no juce::File can name this entry.
        const auto rawPath = std::string (folderPath.toRawUTF8()) + "/" + name;
        struct stat info;
        // stat follows links, so a link to a folder counts as one; a dangling link counts as no
        // folder.
        const bool isFolder = ::stat (rawPath.c_str(), &info) == 0 && S_ISDIR (info.st_mode);

        listing.namesNotUtf8.push_back ({ escapeBytesThatAreNotUtf8 (rawPath.data(), rawPath.size()), isFolder });
    }

    return listing;
}
