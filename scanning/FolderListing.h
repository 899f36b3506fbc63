#pragma once

#include <juce_core/juce_core.h>

/** One folder's entries, as the system names them. */
struct FolderListing
{
    /** The entries whose names are text the rest of the program can hold, in the system's order. */
    juce::Array<juce::File> entries;

    /** The entries whose names are not valid UTF-8 (a file unpacked from a Latin-1 archive),
        as whole paths with each byte that is not part of a UTF-8 character written as \xNN.
        Such a name cannot be held in a juce::String, nor written to the cache or the tracker,
        which are UTF-8 text that hosts read; the scan leaves these out and says so.
    */
    struct NameNotUtf8
    {
        juce::String escapedPath;
        bool isFolder = false;
    };

    std::vector<NameNotUtf8> namesNotUtf8;
};

/** Lists the folder's entries (hidden ones too, not "." and ".."); empty for a folder that
    cannot be read.
*/
FolderListing listFolder (const juce::File& folder);
