#include "scanning/PluginFormats.h"

#include "scanning/FolderIdentity.h"

#include <vector>

namespace
{
    /** Folders that are whole plug-ins of some format. Their insides are that plug-in's own
        files: a VST3 bundle holds a .so that the VST format would otherwise try, fail on and
        exclude.
    */
    bool isPluginBundle (const juce::File& folder)
    {
        return folder.hasFileExtension (".vst3;.vst;.component;.lv2;.aaxplugin");
    }

    void walk (juce::AudioPluginFormat& format, const juce::File& folder, bool recursive,
               std::vector<FolderIdentity>& openFolders, juce::StringArray& results)
    {
        const auto identity = getFolderIdentity (folder);

        if (identity.has_value())
        {
            if (std::find (openFolders.begin(), openFolders.end(), *identity) != openFolders.end())
                return;

            openFolders.push_back (*identity);
        }

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        {
            const auto file = entry.getFile();
            const auto path = file.getFullPathName();

            if (format.fileMightContainThisPluginType (path))
                results.add (path);
            else if (recursive && file.isDirectory() && ! isPluginBundle (file))
                walk (format, file, true, openFolders, results);
        }

        if (identity.has_value())
            openFolders.pop_back();
    }
}

juce::StringArray findPluginFilesWithoutCycles (juce::AudioPluginFormat& format,
                                                const juce::FileSearchPath& folders,
                                                bool recursive)
{
    juce::StringArray results;
    std::vector<FolderIdentity> openFolders;

    for (int i = 0; i < folders.getNumPaths(); ++i)
        walk (format, folders[i], recursive, openFolders, results);

    return results;
}

void addScannerFormats (juce::AudioPluginFormatManager& manager)
{
    manager.addFormat (new CycleSafeVSTPluginFormat());
    manager.addFormat (new CycleSafeVST3PluginFormat());
}
