#include "scanning/SearchFolderWalk.h"

#include "scanning/FolderIdentity.h"
#include "scanning/FolderListing.h"

#include <unordered_set>
#include <vector>

namespace
{
    /** Folders that are whole plug-ins of some format, to the walk of the given format. Their
        insides are that plug-in's own files: a VST3 bundle holds a .so that the VST format
        would otherwise try, fail on and exclude.

        A ".vst" folder is a plug-in only on macOS, where the VST format takes it as one before
        the walk gets this far. On Linux, packages install VST plug-ins inside folders named so
        (Debian's dpf-plugins-vst: /usr/lib/vst/ProM.vst/ProM.so), so to the VST walk it is an
        ordinary folder.

        A ".vst3" folder reaches this point in the VST3 walk only where the VST3 format does not
        take the folder itself as the plug-in: on Windows, where JUCE names a bundle's plug-in
        by the module inside it (Name.vst3/Contents/x86_64-win/Name.vst3) and its own search
        walks into the folder to find it. So does ours.
    */
    bool isPluginBundle (const juce::AudioPluginFormat& format, const juce::File& folder)
    {
        if (folder.hasFileExtension (".vst"))
            return format.getName() != juce::VSTPluginFormat::getFormatName();

        if (folder.hasFileExtension (".vst3"))
            return format.getName() != juce::VST3PluginFormat::getFormatName();

        return folder.hasFileExtension (".vst3;.component;.lv2;.aaxplugin");
    }

    struct IdentityHash
    {
        size_t operator() (const FolderIdentity& id) const noexcept
        {
            return std::hash<juce::uint64>() (id.device * 0x9e3779b97f4a7c15ull ^ id.inode);
        }
    };

    using WalkedFolders = std::unordered_set<FolderIdentity, IdentityHash>;

    /** A name left out of the walk that the user may have meant as a plug-in: a folder, or a
        file with a plug-in's extension. Anything else is not worth a line in the log.
    */
    bool mightBeOrHoldAPlugin (const FolderListing::NameNotUtf8& name)
    {
        for (auto* extension : { ".so", ".dll", ".vst", ".vst3" })
            if (name.escapedPath.endsWithIgnoreCase (extension))
                return true;

        return name.isFolder;
    }

    /** Walks the folder unless it was walked before; returns false when it was. */
    bool walk (juce::AudioPluginFormat& format, const juce::File& folder, bool recursive,
               WalkedFolders& walked, juce::StringArray& results, juce::StringArray& namesNotUtf8)
    {
        if (const auto identity = getFolderIdentity (folder))
            if (! walked.insert (*identity).second)
                return false;

        const auto listing = listFolder (folder);

        for (const auto& file : listing.entries)
        {
            const auto path = file.getFullPathName();

            if (format.fileMightContainThisPluginType (path))
                results.add (path);
            else if (recursive && file.isDirectory() && ! isPluginBundle (format, file))
                walk (format, file, true, walked, results, namesNotUtf8);
        }

        for (const auto& name : listing.namesNotUtf8)
            if (mightBeOrHoldAPlugin (name))
                namesNotUtf8.add (name.escapedPath);

        return true;
    }
}

juce::StringArray findPluginFilesWithoutCycles (juce::AudioPluginFormat& format,
                                                const juce::FileSearchPath& folders,
                                                bool recursive,
                                                std::vector<SearchFolderWalk>* perFolder)
{
    juce::StringArray results;
    WalkedFolders walked;

    for (int i = 0; i < folders.getNumPaths(); ++i)
    {
        const auto before = results.size();
        SearchFolderWalk folderWalk;
        folderWalk.reachedBefore = ! walk (format, folders[i], recursive, walked, results, folderWalk.namesNotUtf8);
        folderWalk.numCandidates = results.size() - before;

        if (perFolder != nullptr)
            perFolder->push_back (folderWalk);
    }

    return results;
}
