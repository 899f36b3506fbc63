#include "scanning/FolderListing.h"

FolderListing listFolder (const juce::File& folder)
{
    // Windows names files in UTF-16, which JUCE holds whole.
    FolderListing listing;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        listing.entries.add (entry.getFile());

    return listing;
}
